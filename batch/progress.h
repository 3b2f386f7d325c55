#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace kiv::batch {

// Shows the solver's phase and progress on one line, rewritten in place after every shot and
// while the long environment passes run: the phase, its percentage, the shots made, the time
// since the solution started and an estimate of the time the phase still needs.
class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressDisplay(std::FILE* out) : out_(out) {}
    // Installs the display as the scene's Iteration and pass-progress callbacks.
    void attach();
    // Ends the progress line.
    void finish();

    // The text of the line for a phase (status), its fraction done (0..1, negative when not
    // known), the shots made, the seconds since the solution started and the seconds the phase
    // has run. The estimate of what is left follows from the last two and the fraction.
    static std::string format(const char* status, float fraction, int shots, double elapsed,
                              double phaseElapsed);
    // Minutes and seconds ("1:05"), hours when needed ("2:03:09").
    static std::string clockText(double seconds);

private:
    static void onIteration(void* self);
    static void onPassProgress(void* self, float fraction);
    void update(float passFraction, bool force);
    // The fraction of the running phase that is done, from the engine's progress and shots.
    float phaseFraction(const char* status, float progress, int shots) const;

    std::FILE* out_;
    bool shown_ = false;
    int lastWidth_ = 0;
    Clock::time_point start_{};
    Clock::time_point phaseStart_{};
    Clock::time_point lastDraw_{};
    std::string phase_;
    int phaseShots_ = 0;  // shots made when the phase began
};

}  // namespace kiv::batch
