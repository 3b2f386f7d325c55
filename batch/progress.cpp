#include "batch/progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/KivRadiosity.h"

namespace kiv::batch {
namespace {
// Redraws closer together than this are skipped (a pass may report thousands of times).
constexpr std::chrono::milliseconds kRedrawInterval(100);
// Below this fraction the estimate would be mostly noise.
constexpr float kEstimateFrom = 0.01f;

double secondsBetween(ProgressDisplay::Clock::time_point a, ProgressDisplay::Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}
}  // namespace

void ProgressDisplay::attach() {
    KivRadiosity_SetCallBack_Iteration(&ProgressDisplay::onIteration, this);
    KivRadiosity_SetCallBack_PassProgress(&ProgressDisplay::onPassProgress, this);
    start_ = phaseStart_ = Clock::now();
}

void ProgressDisplay::onIteration(void* self) { static_cast<ProgressDisplay*>(self)->update(-1.0f, true); }

void ProgressDisplay::onPassProgress(void* self, float fraction) {
    static_cast<ProgressDisplay*>(self)->update(fraction, false);
}

std::string ProgressDisplay::clockText(double seconds) {
    if (!(seconds >= 0.0)) seconds = 0.0;
    const long long s = std::llround(std::min(seconds, 359999.0 * 100));
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string ProgressDisplay::format(const char* status, float fraction, int shots, double elapsed,
                                    double phaseElapsed) {
    char line[400];
    const bool known = fraction >= 0.0f;  // also false for NaN
    const float f = known ? std::min(fraction, 1.0f) : 0.0f;
    int n = std::snprintf(line, sizeof line, "%s: %5.1f%%  shots %d  elapsed %s",
                          status[0] ? status : "Solving", static_cast<double>(f * 100.0f), shots,
                          clockText(elapsed).c_str());
    n = std::clamp(n, 0, static_cast<int>(sizeof line) - 1);
    if (known && f >= kEstimateFrom && f < 1.0f)
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "  left ~%s",
                      clockText(phaseElapsed * (1.0 - f) / f).c_str());
    return line;
}

float ProgressDisplay::phaseFraction(const char* status, float progress, int shots) const {
    if (!(progress >= 0.0f)) progress = 0.0f;  // also catches NaN
    progress = std::min(progress, 1.0f);
    if (std::strstr(status, "Indirect") == nullptr) return progress;
    // The indirect loop ends at the convergence target or at the shot limit, whichever comes
    // first.
    const float target = KivParameter_GetConvergence();
    float f = target > 0.0f ? progress / target : 1.0f;
    const int limit = KivParameter_GetMaxShootCount();
    if (limit > 0)
        f = std::max(f, static_cast<float>(shots - phaseShots_) / static_cast<float>(limit));
    return std::clamp(f, 0.0f, 1.0f);
}

void ProgressDisplay::update(float passFraction, bool force) {
    const Clock::time_point now = Clock::now();
    char status[256] = {};
    std::strncpy(status, KivRadiosity_GetStatus(), sizeof status - 1);
    const int shots = KivRadiosity_GetIterationCount();
    if (phase_ != status) {
        phase_ = status;
        phaseStart_ = now;
        phaseShots_ = shots;
        force = true;
    }
    if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const float fraction =
        passFraction >= 0.0f ? passFraction
                             : phaseFraction(status, KivRadiosity_GetProgress(), shots);
    const std::string line = format(status, fraction, shots, secondsBetween(start_, now),
                                    secondsBetween(phaseStart_, now));
    const int n = static_cast<int>(line.size());
    // Blank out what is left of a longer previous line.
    const int pad = std::max(0, lastWidth_ - n);
    std::fprintf(out_, "\r%s%*s", line.c_str(), pad, "");
    std::fflush(out_);
    lastWidth_ = n;
    shown_ = true;
}

void ProgressDisplay::finish() {
    if (shown_) std::fputc('\n', out_);
    shown_ = false;
}

}  // namespace kiv::batch
