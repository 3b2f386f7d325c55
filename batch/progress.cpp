/*
 * Drives a one-line solver progress display from the engine's callbacks. attach() registers the
 * object as the engine's iteration and pass-progress callbacks and starts the clocks; each
 * callback then goes through update(). update() reads the engine's status, shot count and
 * progress, notices phase changes and keeps recent indirect-phase samples for
 * indirectSecondsLeft(). It also throttles output, sending a "progress" line to the machine
 * channel and redrawing the terminal line through format(). finish() ends the terminal line and
 * sends one "result" line per attach.
 */
#include "batch/progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/KivRadiosity.h"

namespace kiv::batch {
namespace {
// Redraws closer together than this are skipped (a pass may report thousands of times).
constexpr std::chrono::milliseconds kRedrawInterval(100);
// Lines on the machine channel come at most this often (besides phase changes).
constexpr std::chrono::milliseconds kChannelInterval(250);
// Below this fraction the estimate would be mostly noise.
constexpr float kEstimateFrom = 0.01f;

double secondsBetween(ProgressDisplay::Clock::time_point a, ProgressDisplay::Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}
}  // namespace

// Worked case: samples (10 shots, 0.5, 10 s) and (20, 0.75, 20 s) with target 0.9375 give 1 s per
// shot. The unshot share falls from 0.5 to 0.25, so rate = ln2/10. Reaching 0.0625 takes
// ceil(ln4/rate) = 20 shots, which is 20 s.
double ProgressDisplay::indirectSecondsLeft(const std::deque<Sample>& recent, float target,
                                            int shotsLeftByLimit) {
    if (recent.size() < 2) return -1.0;
    const Sample& a = recent.front();
    const Sample& b = recent.back();
    const int shots = b.shots - a.shots;
    if (shots <= 0 || !(b.seconds > a.seconds)) return -1.0;
    const double perShot = (b.seconds - a.seconds) / shots;
    // 1e30 means no shot limit; if the fit below cannot replace it, the result is -1.
    double left = shotsLeftByLimit > 0 ? double(shotsLeftByLimit) : 1e30;
    // The unshot share falls roughly geometrically with the shots: fit its rate.
    const double u0 = 1.0 - double(a.progress), u1 = 1.0 - double(b.progress);
    const double goal = 1.0 - double(target);
    // The unshot share is already at or below the goal, so nothing is left.
    if (u1 <= goal) return 0.0;
    // The rate is fitted only when the unshot share fell. With flat progress, only the limit
    // counts: 2 s per shot with 3 shots left gives 6 s.
    if (u0 > 0.0 && u1 > 0.0 && goal > 0.0 && u1 < u0) {
        const double rate = std::log(u0 / u1) / shots;
        left = std::min(left, std::ceil(std::log(u1 / goal) / rate));
    }
    if (left >= 1e29) return -1.0;
    return left * perShot;
}

void ProgressDisplay::attach() {
    attached_ = true;
    KivRadiosity_SetCallBack_Iteration(&ProgressDisplay::onIteration, this);
    KivRadiosity_SetCallBack_PassProgress(&ProgressDisplay::onPassProgress, this);
    // Both clocks start here, so elapsed time counts from attach rather than from the first
    // callback.
    start_ = phaseStart_ = Clock::now();
}

// A shot passes -1 (no pass fraction) and forces a draw; pass reports are throttled instead.
void ProgressDisplay::onIteration(void* self) { static_cast<ProgressDisplay*>(self)->update(-1.0f, true); }

void ProgressDisplay::onPassProgress(void* self, float fraction) {
    static_cast<ProgressDisplay*>(self)->update(fraction, false);
}

std::string ProgressDisplay::clockText(double seconds) {
    if (!(seconds >= 0.0)) seconds = 0.0;
    // Very large times are capped before rounding so llround stays within range.
    const long long s = std::llround(std::min(seconds, 359999.0 * 100));
    char buf[48];
    // For example, 3725 s gives "1:02:05" and 65 s gives "1:05".
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string ProgressDisplay::format(const char* status, float fraction, int shots, double elapsed,
                                    double phaseElapsed, double left) {
    char line[400];
    const bool known = fraction >= 0.0f;  // also false for NaN
    const float f = known ? std::min(fraction, 1.0f) : 0.0f;
    int n = std::snprintf(line, sizeof line, "%s: %5.1f%%  shots %d  elapsed %s",
                          status[0] ? status : "Solving", static_cast<double>(f * 100.0f), shots,
                          clockText(elapsed).c_str());
    // snprintf returns the length it wanted, or a negative value; clamping keeps the append offset
    // inside the buffer.
    n = std::clamp(n, 0, static_cast<int>(sizeof line) - 1);
    // Below -1.5 means the caller gave no estimate, so the phase's own rate is used. For example,
    // 25% after 20 s gives 20·0.75/0.25 = 60 s ("left ~1:00"). Below 1% or at 100%, no estimate is
    // shown.
    if (left < -1.5 && known && f >= kEstimateFrom && f < 1.0f) left = phaseElapsed * (1.0 - f) / f;
    if (left >= 0.0 && f < 1.0f)
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "  left ~%s",
                      clockText(left).c_str());
    return line;
}

float ProgressDisplay::phaseFraction(const char* status, float progress, int shots) const {
    if (!(progress >= 0.0f)) progress = 0.0f;  // also catches NaN
    progress = std::min(progress, 1.0f);
    if (std::strstr(status, "Indirect") == nullptr) return progress;
    // The indirect loop ends at the convergence target or at the shot limit, whichever comes
    // first.
    const float target = KivParameter_GetConvergence();
    // Progress is measured against the convergence target: 0.45 of a 0.9 target is 0.5. The share
    // of the shot limit used can raise it, since whichever end is nearer wins.
    float f = target > 0.0f ? progress / target : 1.0f;
    const int limit = KivParameter_GetMaxShootCount();
    if (limit > 0)
        f = std::max(f, static_cast<float>(shots - phaseShots_) / static_cast<float>(limit));
    return std::clamp(f, 0.0f, 1.0f);
}

void ProgressDisplay::update(float passFraction, bool force) {
    const Clock::time_point now = Clock::now();
    char status[256] = {};
    // The zeroed buffer and the size-1 bound keep the copy terminated however long the status is.
    std::strncpy(status, KivRadiosity_GetStatus(), sizeof status - 1);
    const int shots = KivRadiosity_GetIterationCount();
    bool phaseChanged = false;
    // A new status text starts a new phase: it resets the clock, the shot base and the samples,
    // and forces a draw.
    if (phase_ != status) {
        phase_ = status;
        phaseStart_ = now;
        phaseShots_ = shots;
        recent_.clear();
        force = phaseChanged = true;
    }
    const bool indirect = std::strstr(status, "Indirect") != nullptr;
    const float progress = KivRadiosity_GetProgress();
    const int limit = KivParameter_GetMaxShootCount();
    // Samples are taken only at shots of the indirect phase, at most one per shot count.
    if (indirect && passFraction < 0.0f) {
        indirectShots_ = shots - phaseShots_;
        indirectProgress_ = std::isfinite(progress) ? progress : 0.0f;
        if (recent_.empty() || recent_.back().shots != shots)
            recent_.push_back({shots, indirectProgress_, secondsBetween(start_, now)});
        // The recent shots tell the present rate better than the first, brightest ones.
        while (recent_.size() > 32) recent_.pop_front();
    }
    const bool drawn = shown_ || sent_;
    // Throttling applies only once something has been drawn, and forced updates always pass.
    if (!force && drawn && now - lastDraw_ < kRedrawInterval) return;
    // The channel gets a few lines a second; the terminal line is redrawn after every shot.
    const bool send = channel_ != nullptr &&
                      (phaseChanged || !sent_ || now - lastSent_ >= kChannelInterval);
    if (out_ == nullptr && !send) return;
    lastDraw_ = now;
    const float fraction =
        passFraction >= 0.0f ? passFraction : phaseFraction(status, progress, shots);
    // -2 asks for the phase-rate fallback below; a -1 from indirectSecondsLeft stays "unknown".
    double left = -2.0;  // the phase's own rate
    if (indirect && passFraction < 0.0f)
        left = indirectSecondsLeft(recent_, KivParameter_GetConvergence(),
                                   limit > 0 ? std::max(0, limit - indirectShots_) : 0);
    const double elapsed = secondsBetween(start_, now);
    const double phaseElapsed = secondsBetween(phaseStart_, now);
    if (left < -1.5) {
        const bool known = fraction >= 0.0f && fraction >= kEstimateFrom && fraction < 1.0f;
        // The estimate is computed here so that format() and the channel line show the same value.
        left = known ? phaseElapsed * (1.0 - fraction) / fraction : -1.0;
    }
    if (send) {
        lastSent_ = now;
        std::fprintf(channel_, "progress %.4f %d %.6f %.3f %.3f %s\n",
                     static_cast<double>(fraction >= 0.0f ? std::min(fraction, 1.0f) : -1.0f), shots,
                     static_cast<double>(indirectProgress_), elapsed, left,
                     status[0] ? status : "Solving");
        std::fflush(channel_);
        sent_ = true;
    }
    if (out_ == nullptr) return;
    const std::string line = format(status, fraction, shots, elapsed, phaseElapsed, left);
    const int n = static_cast<int>(line.size());
    // Blank out what is left of a longer previous line.
    const int pad = std::max(0, lastWidth_ - n);
    std::fprintf(out_, "\r%s%*s", line.c_str(), pad, "");
    std::fflush(out_);
    lastWidth_ = n;
    shown_ = true;
}

void ProgressDisplay::finish() {
    if (shown_ && out_ != nullptr) std::fputc('\n', out_);
    shown_ = false;
    // attached_ is cleared so that a second finish() sends no second result line.
    if (channel_ != nullptr && attached_) {
        std::fprintf(channel_, "result %d %d %.6f %.6f %d\n", KivRadiosity_GetIterationCount(),
                     indirectShots_, static_cast<double>(indirectProgress_),
                     static_cast<double>(KivParameter_GetConvergence()),
                     KivParameter_GetMaxShootCount());
        std::fflush(channel_);
        attached_ = false;
    }
}

}  // namespace kiv::batch
