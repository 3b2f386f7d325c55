/*
 * Turns the energy each sample point received into lightmap bytes. setDisplay copies display
 * parameters into the scene's ToneState, clamps the white and black balance and derives the
 * exponent coefficient2 and the scale coefficient1. toneReproduction can replace the reference
 * energy with the scene's own, recomputes coefficient1, and maps the direct points and then the
 * indirect points. Each point goes through the curve that reproduce picks, then contrastBrightness
 * and the balance clamp, and toByte writes it into its texel. mapJobs spreads the points over the
 * scene's worker pool when there are many and no two surfaces share points.
 */
#include "engine/tone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "engine/scene.h"
#include "engine/worker_pool.h"

namespace kiv {
namespace {
constexpr float kInvPi = 0.31830987f;
constexpr float kOneLevel = 0.0039216f;     // 1/255
constexpr float kTopBlack = 0.9960784f;     // 254/255

// Returns one HSL channel for hue h in degrees: a ramp from m1 to m2 over 0 to 60, m2 up to 180, a
// ramp back to m1 by 240, and m1 beyond. The hue is wrapped once, which covers the H + 120 and H -
// 120 that function1 passes for H in [0, 360). Example: m1 = 0.2, m2 = 0.8, h = 30 is halfway up
// the first ramp and gives 0.5.
float hslValue(float m1, float m2, float h) {
    if (h > 360.0f)
        h -= 360.0f;
    else if (h < 0.0f)
        h += 360.0f;
    if (h < 60.0f) return m1 + (m2 - m1) * h * 0.016666668f;
    if (h < 180.0f) return m2;
    if (h < 240.0f) return m1 + (m2 - m1) * (240.0f - h) * 0.016666668f;
    return m1;
}

// Truncates toward zero. Undefined coefficients (a zero reference energy or total area) can
// leave NaN after the clamps; such a texel shows black instead of an undefined conversion.
bool pointsInArray(int first, int count, std::size_t size) {
    // Sums in size_t after rejecting negatives, so first + count cannot overflow int; an empty run
    // at first == size is accepted.
    return first >= 0 && count >= 0 &&
           static_cast<std::size_t>(first) + static_cast<std::size_t>(count) <= size;
}

unsigned char toByte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    // Example: c = 0.5 gives 127.5, truncated to byte 127.
    return static_cast<unsigned char>(static_cast<int>(c * 255.0f));
}
}  // namespace

void ToneState::setDisplay(const DisplayInput& d) {
    // White is kept in [kOneLevel, 1] and black in [0, kTopBlack] before the two are compared per
    // channel.
    whiteBalance = clamp(d.whiteBalance, kOneLevel, 1.0f);
    blackBalance = clamp(d.blackBalance, 0.0f, kTopBlack);
    float* w[3] = {&whiteBalance.r, &whiteBalance.g, &whiteBalance.b};
    const float b[3] = {blackBalance.r, blackBalance.g, blackBalance.b};
    // Each white channel is lifted to one level above its black channel when needed, so
    // mapSurface's clamp range is never empty. Example: black.r = 0.5, white.r = 0.3 gives white.r
    // = 0.5 + kOneLevel.
    for (int i = 0; i < 3; ++i) *w[i] = std::min(std::max(*w[i], b[i] + kOneLevel), 1.0f);
    coefficientColor = KivColor::make(d.coefficient.r, d.coefficient.g, d.coefficient.b);
    contrast = d.contrast;
    brightness = d.brightness;
    autoReferenceEnergy = d.autoReferenceEnergy;
    referenceEnergyCoef = d.referenceEnergyCoef;
    referenceEnergy = d.referenceEnergy;
    // coefficient2 is the curve's exponent; coefficient1 scales the curve so an energy of
    // referenceEnergy * referenceEnergyCoef maps to 0.5. Example: gamma 2, reference 4, coef 1
    // give coefficient2 = 0.5 and coefficient1 = 0.25, and energy 4 maps to 0.25 * 2 = 0.5.
    coefficient2 = 1.0f / d.gamma;
    coefficient1 = 0.5f / std::pow(referenceEnergy * referenceEnergyCoef, coefficient2);
    setReproductFunction(d.reproductFunction);
}

// Tone-maps only the lightness: the colour goes to HSL, L goes through the power curve, and
// hslValue converts back, so the hue is kept.
KivColor ToneState::function1(const KivColor& e) const {
    const float r = e.r, g = e.g, b = e.b;
    const float mx = std::max(std::max(r, g), b);
    const float mn = std::min(std::min(r, g), b);
    float L = (mx + mn) * 0.5f;
    const float d = mx - mn;
    float S, H;
    if (d >= 0.00001f) {
        S = d / (mx + mn);
        float h = 0.0f;
        // The tests run in order, so when channels tie for the maximum the last match sets the
        // hue: blue over green over red.
        if (r == mx) h = (g - b) / d;
        if (g == mx) h = (b - r) / d + 2.0f;
        if (b == mx) h = (r - g) / d + 4.0f;
        H = h * 60.0f;
        if (H < 0.0f) H += 360.0f;
    } else {
        S = 0.0f;
        // A spread under 0.00001 counts as grey; kKivInfinity marks the hue as undefined so the
        // grey branch below is taken.
        H = kKivInfinity;
    }
    // Only positive lightness goes through pow; zero or negative L is kept as it is.
    if (L > 0.0f) L = std::pow(L, coefficient2) * coefficient1;
    L = std::min(L, 1.0f);
    // m2 = L(1 + S) and m1 = L(1 - S) are the HSL bounds for the mapped lightness.
    const float m2 = (S + 1.0f) * L;
    const float m1 = 2.0f * L - m2;
    if (S == 0.0f && H == kKivInfinity) {
        const float v = contrastBrightness(L);
        return KivColor::make(v, v, v);
    }
    return KivColor::make(contrastBrightness(hslValue(m1, m2, H + 120.0f)),
                          contrastBrightness(hslValue(m1, m2, H)),
                          contrastBrightness(hslValue(m1, m2, H - 120.0f)));
}

// Scales all channels by the one factor the curve gives their maximum, so channel ratios survive.
// Example: e = (2, 1, 0), coefficient1 = 0.25, coefficient2 = 0.5 give s ≈ 0.354 and c ≈ (0.354,
// 0.177, 0). A maximum at or below kKivEnergyEpsilon gives black instead of a division by it.
KivColor ToneState::function2(const KivColor& e) const {
    const float m = std::max(std::max(e.r, e.g), e.b);
    const float s = coefficient1 * std::pow(m, coefficient2);
    KivColor c;
    if (m > kKivEnergyEpsilon) {
        const float inv = 1.0f / m;
        c = KivColor::make(e.r * s * inv, e.g * s * inv, e.b * s * inv);
    } else {
        c = KivColor::make(0.0f, 0.0f, 0.0f);
    }
    return KivColor::make(contrastBrightness(c.r), contrastBrightness(c.g), contrastBrightness(c.b));
}

// Applies the curve to each channel on its own, which can shift the hue; a colour whose largest
// channel is below kKivEnergyEpsilon stays black.
KivColor ToneState::function3(const KivColor& e) const {
    KivColor c = KivColor::make(0.0f, 0.0f, 0.0f);
    if (std::max(std::max(e.r, e.g), e.b) >= kKivEnergyEpsilon) {
        c = KivColor::make(coefficient1 * std::pow(e.r, coefficient2),
                           coefficient1 * std::pow(e.g, coefficient2),
                           coefficient1 * std::pow(e.b, coefficient2));
    }
    return KivColor::make(contrastBrightness(c.r), contrastBrightness(c.g), contrastBrightness(c.b));
}

KivColor ToneState::reproduce(const KivColor& e) const {
    // Values 2 and 3 pick those curves; any other value uses function1.
    switch (reproductFunction) {
        case 2: return function2(e);
        case 3: return function3(e);
        default: return function1(e);
    }
}

// The derived clamps and coefficients in scene.tone only follow a change to displayParameters
// after this runs.
void applyDisplay(KivScene& scene) {
    const KivDisplayParameters& p = scene.displayParameters;
    DisplayInput d;
    d.gamma = p.gamma;
    d.contrast = p.contrast;
    d.brightness = p.brightness;
    d.coefficient = p.coefficient;
    d.referenceEnergy = p.referenceEnergy;
    d.referenceEnergyCoef = p.referenceEnergyCoef;
    d.autoReferenceEnergy = p.autoReferenceEnergy;
    d.whiteBalance = p.whiteBalance;
    d.blackBalance = p.blackBalance;
    d.reproductFunction = p.reproductFunction;
    scene.tone.setDisplay(d);
}

// Each surface adds the mean received energy of its fully inside points times its area, weighted
// per channel by coefficientColor, and the three channel sums are added. Surfaces whose point run
// lies outside the direct array are skipped.
float calcTotalReceiveEnergy(KivScene& scene) {
    const ToneState& tone = scene.tone;
    KivColor sum = KivColor::make(0.0f, 0.0f, 0.0f);
    KivVertex* verts = scene.vertices.direct.data();
    const std::size_t size = scene.vertices.direct.size();
    for (const KivParentSurface& s : scene.surfaces.records) {
        const float inv = 1.0f / static_cast<float>(s.getVertInnerCount());
        const KivColor w = tone.coefficientColor * s.getArea() * inv;
        const int first = s.getVertArrayIndex();
        const int n = s.getVertTotalCount();
        if (!pointsInArray(first, n, size)) continue;
        for (int k = 0; k < n; ++k) {
            const KivVertex& v = verts[first + k];
            // Points with any other inside() value, such as 0.5, are left out.
            if (v.inside() != 1.0f) continue;
            sum.r += v.received.r * w.r;
            sum.g += v.received.g * w.g;
            sum.b += v.received.b * w.b;
        }
    }
    return sum.r + sum.g + sum.b;
}

float calcReferenceEnergy(KivScene& scene) {
    // Mean received energy per unit of the solution's total area; a nonzero shooterType raises it
    // by half.
    float e = calcTotalReceiveEnergy(scene) / scene.solution.totalArea;
    if (scene.shooting.shooterType != 0) e *= 1.5f;
    return e;
}

namespace {
// A surface's points mapped only when they all lie in the array (a surface added after the
// points were made has none there).
template <class Vertex>
void mapSurface(const ToneState& tone, std::vector<Vertex>& verts, int first, int count,
                bool white, int components) {
    if (!pointsInArray(first, count, verts.size())) return;
    // A texel holds red, green and blue, or as many of them as it has bytes, and with four
    // bytes a fourth of 255.
    const int colours = std::clamp(components, 0, 3);
    for (int k = 0; k < count; ++k) {
        Vertex& v = verts[static_cast<std::size_t>(first + k)];
        unsigned char* t = v.lightmapTexel;
        if (t == nullptr) continue;
        unsigned char bytes[3] = {255, 255, 255};
        // White surfaces, which toneReproduction marks by kSurfaceNotCounted, get 255 in each
        // colour with no tone mapping.
        if (!white) {
            // Energy is scaled by kInvPi, the factor toneReproduction also puts on the automatic
            // reference energy, so both sit on one scale.
            const KivColor e = KivColor::make(v.received.r * kInvPi, v.received.g * kInvPi,
                                              v.received.b * kInvPi);
            const KivColor c = tone.reproduce(e);
            // The black and white balance bound each channel, so they set the darkest and
            // brightest byte written.
            bytes[0] = toByte(clampf(c.r, tone.blackBalance.r, tone.whiteBalance.r));
            bytes[1] = toByte(clampf(c.g, tone.blackBalance.g, tone.whiteBalance.g));
            bytes[2] = toByte(clampf(c.b, tone.blackBalance.b, tone.whiteBalance.b));
        }
        for (int b = 0; b < colours; ++b) t[b] = bytes[b];
        if (components == 4) t[3] = 255;
    }
}
}  // namespace

namespace {

// One surface's run of points to map.
struct ToneJob {
    // first and count index the vertex array handed to mapJobs; white makes mapSurface write full
    // white.
    int first, count;
    bool white;
};

// Maps the jobs' points, on the solver's threads when there are enough of them. Every point
// is mapped alone, so the texels are the same whatever the number of threads; jobs whose
// points overlap (surfaces sharing sample points) are mapped in order on one thread.
template <class Vertex>
void mapJobs(KivScene& scene, const ToneState& tone, std::vector<Vertex>& verts,
             std::vector<ToneJob>& jobs, int components) {
    long long total = 0;
    bool overlap = false;
    {
        std::vector<std::pair<int, int>> spans;
        for (const ToneJob& j : jobs) {
            total += j.count;
            spans.push_back({j.first, j.count});
        }
        // Sorted by start, spans overlap when one ends past the next one's start. Example: (0, 10)
        // and (8, 4) overlap because 0 + 10 > 8.
        std::sort(spans.begin(), spans.end());
        for (std::size_t k = 1; k < spans.size(); ++k)
            if (spans[k - 1].first + spans[k - 1].second > spans[k].first) overlap = true;
    }
    const int lanes = solverThreadCount();
    constexpr long long kPointsPerLane = 4096;
    // One lane, an overlap or fewer than 2 * kPointsPerLane points keep the work on this thread,
    // in job order.
    if (lanes <= 1 || overlap || total < 2 * kPointsPerLane) {
        for (const ToneJob& j : jobs) mapSurface(tone, verts, j.first, j.count, j.white, components);
        return;
    }
    ShootingState& st = scene.shooting;
    // The pool lives in scene.shooting and is rebuilt only when missing or sized for another lane
    // count.
    if (!st.pool || st.pool->lanes() != lanes) st.pool = std::make_unique<WorkerPool>(lanes);
    st.pool->run([&](int lane) {
        // This lane's share: points [begin, end) of the jobs taken in order.
        const long long begin = total * lane / lanes, end = total * (lane + 1) / lanes;
        long long at = 0;
        for (const ToneJob& j : jobs) {
            // Intersects the lane's range with the job's [at, at + count) and maps just that part.
            // Example: 10000 points on 3 lanes give lane 1 the range [3333, 6666); a job at 3000
            // with 1000 points maps its last 667, from offset 333.
            const long long from = std::max(begin, at), to = std::min(end, at + j.count);
            if (from < to)
                mapSurface(tone, verts, j.first + static_cast<int>(from - at),
                           static_cast<int>(to - from), j.white, components);
            at += j.count;
        }
    });
}

}  // namespace

void toneReproduction(KivScene& scene) {
    ToneState& tone = scene.tone;
    // Auto mode takes the reference energy from the scene, scaled by kInvPi to match mapSurface's
    // scaling of each point.
    if (tone.autoReferenceEnergy != 0) tone.referenceEnergy = calcReferenceEnergy(scene) * kInvPi;
    // coefficient1 is recomputed because the reference energy may have changed; coefficient2 still
    // comes from setDisplay.
    tone.coefficient1 =
        0.5f / std::pow(tone.referenceEnergy * tone.referenceEnergyCoef, tone.coefficient2);

    // One job per surface with a direct lightmap and a valid point run; the list is then rebuilt
    // for the indirect points with their own indices and component count.
    std::vector<ToneJob> jobs;
    for (const KivParentSurface& s : scene.surfaces.records) {
        if (s.getLightmap() == nullptr) continue;
        if (!pointsInArray(s.getVertArrayIndex(), s.getVertTotalCount(), scene.vertices.direct.size()))
            continue;
        jobs.push_back({s.getVertArrayIndex(), s.getVertTotalCount(),
                        (s.getFlags() & kSurfaceNotCounted) != 0});
    }
    mapJobs(scene, tone, scene.vertices.direct, jobs, scene.lightmaps.components);
    jobs.clear();
    for (const KivParentSurface& s : scene.surfaces.records) {
        if (s.getLightmapIndirect() == nullptr) continue;
        if (!pointsInArray(s.getIndirectVertArrayIndex(), s.getIndirectVertTotalCount(),
                           scene.vertices.indirect.size()))
            continue;
        jobs.push_back({s.getIndirectVertArrayIndex(), s.getIndirectVertTotalCount(),
                        (s.getFlags() & kSurfaceNotCounted) != 0});
    }
    mapJobs(scene, tone, scene.vertices.indirect, jobs, scene.indirectLightmaps.components);
}

}  // namespace kiv
