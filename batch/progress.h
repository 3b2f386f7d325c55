#pragma once
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

namespace kiv::batch {

// Shows the solver's phase and progress on one line, rewritten in place after every shot and
// while the long environment passes run: the phase, its percentage, the shots made, the time
// since the solution started and an estimate of the time the phase still needs.
class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;

    // `out` gets the line for people (null: none); `channel` gets machine-readable lines
    // (null: none), at most a few a second and at every phase change:
    //   "progress FRACTION SHOTS CONVERGENCE ELAPSED LEFT PHASE"
    // with the phase's fraction done (-1 when not known), the shots made, the share of the
    // indirect energy shot so far (0 before that phase), the seconds since the solution
    // started, the estimated seconds the phase still needs (-1 when not known) and the phase's
    // text; finish() adds
    //   "result SHOTS INDIRECT_SHOTS CONVERGENCE TARGET LIMIT"
    // with what the indirect phase reached against its target and its shot limit.
    explicit ProgressDisplay(std::FILE* out, std::FILE* channel = nullptr)
        : out_(out), channel_(channel) {}
    // Installs the display as the scene's Iteration and pass-progress callbacks.
    void attach();
    // Ends the progress line and sends the result line.
    void finish();

    // Seconds the indirect phase still needs, from the measured time per shot: the shots left
    // are those the unshot energy needs to fall to the target at the rate it fell over the
    // recent shots, but no more than the shot limit leaves. Negative when not known.
    // `recent` holds (shot count, progress, seconds) samples of the phase, oldest first.
    struct Sample {
        int shots;
        float progress;
        double seconds;
    };
    static double indirectSecondsLeft(const std::deque<Sample>& recent, float target,
                                      int shotsLeftByLimit);

    // The text of the line for a phase (status), its fraction done (0..1, negative when not
    // known), the shots made, the seconds since the solution started and the seconds the phase
    // has run. The estimate of what is left follows from the last two and the fraction.
    static std::string format(const char* status, float fraction, int shots, double elapsed,
                              double phaseElapsed, double left = -2.0);
    // Minutes and seconds ("1:05"), hours when needed ("2:03:09").
    static std::string clockText(double seconds);

private:
    static void onIteration(void* self);
    static void onPassProgress(void* self, float fraction);
    void update(float passFraction, bool force);
    // The fraction of the running phase that is done, from the engine's progress and shots.
    float phaseFraction(const char* status, float progress, int shots) const;

    std::FILE* out_;
    std::FILE* channel_;
    bool shown_ = false;
    bool attached_ = false;
    bool sent_ = false;  // a channel line was written
    std::deque<Sample> recent_;  // indirect-phase samples for the estimate
    int indirectShots_ = 0;      // shots of the indirect phase
    float indirectProgress_ = 0.0f;
    int lastWidth_ = 0;
    Clock::time_point start_{};
    Clock::time_point phaseStart_{};
    Clock::time_point lastDraw_{};
    Clock::time_point lastSent_{};
    std::string phase_;
    int phaseShots_ = 0;  // shots made when the phase began
};

}  // namespace kiv::batch
