#include "engine/survey.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/filter_func.h"
#include "engine/hdri.h"
#include "engine/intersection.h"
#include "engine/light.h"
#include "engine/point_lanes.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/solution.h"
#include "engine/tone.h"

namespace kiv {

namespace {

constexpr float kFourPi = 12.566371f;
constexpr float kDegrees = 57.29578f;
constexpr unsigned char kSurveyMask = static_cast<unsigned char>(kSurfaceSurvey);

bool carriesEnergy(const KivColor& c) {
    return c.r >= kKivEnergyEpsilon || c.g >= kKivEnergyEpsilon || c.b >= kKivEnergyEpsilon;
}

// Energy operations touch r, g and b only: the fourth component of `received` is the
// inside flag.
void zeroRgb(KivColor& c) { c.r = c.g = c.b = 0.0f; }
void addRgb(KivColor& d, const KivColor& e) {
    d.r = d.r + e.r;
    d.g = d.g + e.g;
    d.b = d.b + e.b;
}

bool isSurvey(const KivParentSurface& f) { return (f.getFlags() & kSurfaceSurvey) != 0; }

// The sample points of a surface as an index range of the vertex array; false when the
// surface's fields do not lie within the array (such a surface is left alone).
bool pointRange(const KivParentSurface& f, std::size_t n, int& first, int& count) {
    first = f.getVertArrayIndex();
    count = f.getVertTotalCount();
    return first >= 0 && count >= 0 &&
           static_cast<unsigned long long>(first) + static_cast<unsigned long long>(count) <= n;
}

// Quotient of one component clamped to [0, 1]; a quotient that is not below 1, or undefined
// because the divisor is 0, is 1.
float unitQuotient(float num, float den) {
    const float q = num / den;
    if (!(q < 1.0f)) return 1.0f;
    return q < 0.0f ? 0.0f : q;
}

// One component of the survey ratio. A point the environment did not reach in this component
// (current below the energy threshold) has no ratio to give; it keeps the neutral 1, as a
// point without reflectance does, so that the ratio stays finite.
float ratioComponent(float received, float reflectance, float current) {
    if (!(current >= kKivEnergyEpsilon)) return 1.0f;
    const float r = received * reflectance / current;
    return std::isfinite(r) ? r : 1.0f;
}

// Fraction of a gather over the surfaces done at point k of surface A's count points.
float gatherFraction(int A, int k, int count, int surfaceCount) {
    return (static_cast<float>(A) + static_cast<float>(k) / static_cast<float>(count)) /
           static_cast<float>(surfaceCount);
}

int elapsed(long long t0) { return static_cast<int>(processorMilliseconds() - t0); }

// A sample point of a pass: its surface and its index in the vertex array.
struct PassPoint {
    int surface;
    int point;
};

// The sample points of the survey surfaces (survey true) or of the counted ordinary surfaces
// (survey false), surfaces by index and their points in index order.
std::vector<PassPoint> passPoints(const KivScene& s, bool survey) {
    std::vector<PassPoint> out;
    const auto& surfaces = s.surfaces.records;
    const int surfaceCount = surfaces.instanceCount();
    for (int fi = 0; fi < surfaceCount; ++fi) {
        const KivParentSurface& f = surfaces[fi];
        if (survey ? !isSurvey(f) : (f.getFlags() & (kSurfaceSurvey | kSurfaceNotCounted)) != 0)
            continue;
        int first, count;
        if (!pointRange(f, s.vertices.direct.size(), first, count)) continue;
        for (int i = first; i < first + count; ++i) out.push_back({fi, i});
    }
    return out;
}

// Answers of the two survey queries of a pair: blocked by the survey surfaces, passing only
// them, or passing every surface.
constexpr unsigned char kPairBlocked = 0;
constexpr unsigned char kPairReceived = 1;
constexpr unsigned char kPairUnshot = 2;

// The two queries: the survey surfaces only, then (when they let the pair through) every
// other surface; one walk answers both.
unsigned char judgeSurveyPair(KivScene& s, const KivPoint& Q, int B, const KivPoint& P, int A) {
    static_assert(kPairBlocked == kSplitFirstBlocked && kPairReceived == kSplitSecondBlocked &&
                  kPairUnshot == kSplitPassed);
    return static_cast<unsigned char>(judgeSplitPair(s, Q, B, P, A, kSurveyMask));
}

// The survey gather of point ia of survey surface A (which carries energy): visit(b, E, Q, B,
// P) for every point b of the other survey surfaces that the point's energy E reaches before
// the visibility queries, in order.
template <class Visit>
void surveyPairs(KivScene& s, int A, int ia, const KivVector& nA, Visit&& visit) {
    auto& points = s.vertices.direct;
    const std::size_t pointCount = points.size();
    auto& surfaces = s.surfaces.records;
    const int surfaceCount = surfaces.instanceCount();
    const KivVertex& a = points[static_cast<std::size_t>(ia)];
    const KivPoint P = a.shootPoint;
    for (int B = 0; B < surfaceCount; ++B) {
        const KivParentSurface& fb = surfaces[B];
        if (B == A || !isSurvey(fb)) continue;
        int firstB, countB;
        if (!pointRange(fb, pointCount, firstB, countB)) continue;
        for (int ib = firstB; ib < firstB + countB; ++ib) {
            KivVertex& b = points[static_cast<std::size_t>(ib)];
            if (!carriesEnergy(b.current) || b.inside() == 0.0f) continue;
            const KivPoint Q = b.receivePoint;
            const KivVector v = vectorBetween(P, Q);
            const float dist = length(v);
            if (dist == 0.0f) continue;
            const KivVector u = v / dist;
            const float cs = clampf(dot(u, nA), 0.0f, 1.0f);
            const float f0 = cs * a.area / (dist * dist);
            if (!(f0 >= kKivEnergyEpsilon)) continue;
            const float F = diskFormFactor(f0, dot(-u, normalise(b.normal)));
            if (!(F >= kKivEnergyEpsilon)) continue;
            visit(b, a.current * F, Q, B, P);
        }
    }
}

void addPair(KivVertex& b, const KivColor& E, unsigned char answer) {
    if (answer == kPairBlocked) return;
    addRgb(b.received, E);
    if (answer == kPairUnshot) addRgb(b.unshot, E);
}

// The survey sky gather of point a (index ia of surface A): the sky samples of the light
// that gave it its largest shot, added to what it received and, where they pass every
// surface, to its unshot energy.
void surveySkyGather(KivScene& s, int A, int ia) {
    KivVertex& a = s.vertices.direct[static_cast<std::size_t>(ia)];
    if (!carriesEnergy(a.current) || a.inside() == 0.0f) return;
    const auto& pointLight = s.workLists.pointLight;
    const std::size_t slot = static_cast<std::size_t>(ia);
    if (slot >= pointLight.size() || pointLight[slot] == -1) return;
    SkySampler sky(s);
    if (!sky.load(pointLight[slot])) return;
    const KivPoint Q = a.receivePoint;
    const KivVector n = a.normal;
    const int N = sky.sampleCount();
    const float weight = kFourPi / static_cast<float>(N);
    for (int k = 0; k < N; ++k) {
        const KivVector& D = sky.direction(k);
        const float c = clampf(dot(D, n), 0.0f, 1.0f);
        float w = weight * c;
        if (w > kShootPi) w = kShootPi;
        if (!(w >= kKivEnergyEpsilon)) continue;
        // The survey surfaces only, then (when they let the sample through) every other
        // surface; one walk answers both.
        const int answer = judgeSplitDirectional(s, Q, A, -D, kSurveyMask);
        if (answer == kSplitFirstBlocked) continue;
        const KivColor E = sky.colour(k, Q) * w;
        addRgb(a.received, E);
        if (answer == kSplitPassed) addRgb(a.unshot, E);
    }
}

// Sky sample D (travelling against D) at point r (of surface fi) of a sky-sample shot: its
// energy into `current` and, where the sample sets them, its flags into `flags`. Written
// through references so that the one-thread pass writes the point itself and the threads of
// SampleBlocks their records.
void skySample(KivScene& s, SkySampler& sky, int k, float weight, int fi, const KivVertex& r,
               KivColor& current, unsigned char& flags) {
    const KivVector D = sky.direction(k);
    const KivPoint Q = r.receivePoint;
    const float c = clampf(dot(D, r.normal), 0.0f, 1.0f);
    float w = weight * c;
    if (!(w >= kKivEnergyEpsilon)) {
        flags = kShotReachedDark;
        current = KivColor::make(0.0f, 0.0f, 0.0f);
        return;
    }
    if (w > kShootPi) w = kShootPi;
    float seen = kRayFree;
    if (r.inside() > 0.0f) {
        // Mask 0: the ordinary query, in which (the shooter being a surface) every surface
        // can occlude.
        seen = judgeDirectionalIntersection(s, Q, fi, -D);
        if (seen == kRayBlocked) {
            // The sample's colour (which only reads) is not needed.
            flags = kShotReachedDark;
            current = KivColor::make(0.0f, 0.0f, 0.0f);
            return;
        }
        flags = kShotLit;
    }
    KivColor G = sky.colour(k, Q) * w;
    if (seen == kRayTransmitted) G *= queryTransparency(s);
    current = G;
}

void skySampleToPoint(KivScene& s, SkySampler& sky, int k, float weight, int fi, int i) {
    KivVertex& r = s.vertices.direct[static_cast<std::size_t>(i)];
    skySample(s, sky, k, weight, fi, r, r.current, r.shotFlags);
}

// A record's flags where the sample kept the point's (a value no shot writes).
constexpr unsigned char kFlagsKept = 0xff;

// The sky samples of one light on the solver's threads, a block of samples at a time: each
// thread shoots whole samples of the block and records what each leaves at each point; the
// update passes of a block's samples are then made from the records, point by point in
// sample order, by the threads of the next block before they take its samples (the shot
// reads no energy, so the two do not meet), and for the last block at the end. A redone
// point overwrites its records, so nothing is undone. Needs the update pass split (see
// Shooter::splitUpdatePass).
class SampleBlocks {
  public:
    SampleBlocks(KivScene& s, SkySampler& sky, float weight, const std::vector<PassPoint>& targets,
                 const SplitUpdate& split)
        : s_(s), sky_(sky), shooter_(s), weight_(weight), targets_(targets), split_(split) {
        const std::size_t n = targets.size();
        // Up to 16 samples a block (fewer starts of the threads), as many as the records of
        // one block keep within 4 MB.
        const std::size_t fit =
            (std::size_t{4} << 20) / (std::max<std::size_t>(n, 1) * sizeof(Record));
        samples_ = static_cast<int>(std::clamp<std::size_t>(fit, 1, 16));
        for (std::vector<Record>& r : records_) r.resize(n * static_cast<std::size_t>(samples_));
        position_.assign(s.vertices.direct.size(), -1);
        restOf_.assign(n, -1);
        for (std::size_t p = 0; p < n; ++p)
            position_[static_cast<std::size_t>(targets[p].point)] = static_cast<std::int32_t>(p);
        for (std::size_t k = 0; k < split.rest.size(); ++k) {
            const SplitUpdate::Rest& r = split.rest[k];
            const std::int32_t p =
                position_[static_cast<std::size_t>(r.first + r.i + r.j * r.width)];
            if (p >= 0)
                restOf_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(k);
            else
                unshotRest_.push_back(k);
        }
    }

    // Samples a block holds at most.
    int samples() const { return samples_; }

    // Shoots samples first..first+count-1 (count at most samples()) on the threads, making
    // the update passes of the block before; false, having done nothing, where the threads
    // are not used.
    bool shoot(int first, int count) {
        const int buffer = 1 - pendingBuffer_;
        std::vector<Record>& out = records_[static_cast<std::size_t>(buffer)];
        const std::size_t n = targets_.size();
        auto shootPoint = [&](int r, std::int64_t p) {
            const PassPoint& pp = targets_[static_cast<std::size_t>(p)];
            const KivVertex& v = s_.vertices.direct[static_cast<std::size_t>(pp.point)];
            Record& rec = out[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(p)];
            rec.flags = kFlagsKept;
            skySample(s_, sky_, first + r, weight_, pp.surface, v, rec.current, rec.flags);
        };
        // The update passes of the block before in parts, one per task.
        const int parts = pendingCount_ > 0 ? 4 * solverThreadCount() : 0;
        auto updatePart = [&](int i) {
            const std::int64_t total = static_cast<std::int64_t>(n);
            update(total * i / parts, total * (i + 1) / parts);
        };
        if (!workRoundsOnLanes(s_, count, static_cast<std::int64_t>(n), shootPoint, nullptr,
                               parts, updatePart, &s_.shooting.environmentRedone))
            return false;
        updateUnshot();
        pendingBuffer_ = buffer;
        pendingCount_ = count;
        return true;
    }

    // The update passes still to make.
    void finish() {
        update(0, static_cast<std::int64_t>(targets_.size()));
        updateUnshot();
    }

  private:
    struct Record {
        KivColor current;
        unsigned char flags;
    };

    // The update passes of the pending block at target positions from..to-1.
    void update(std::int64_t from, std::int64_t to) {
        if (pendingCount_ == 0) return;
        const std::vector<Record>& in = records_[static_cast<std::size_t>(pendingBuffer_)];
        const std::size_t n = targets_.size();
        auto& points = s_.vertices.direct;
        // For the points outside their polygon: their neighbours' flags in the sample whose
        // records start at `row`.
        std::size_t row = 0;
        const std::function<bool(int)> lit = [&](int q) { return litIn(in, row, q); };
        for (std::int64_t p = from; p < to; ++p) {
            const std::size_t at = static_cast<std::size_t>(p);
            const int point = targets_[at].point;
            KivVertex& v = points[static_cast<std::size_t>(point)];
            const bool fused = split_.fused[static_cast<std::size_t>(point)] != 0;
            const std::int32_t rest = restOf_[at];
            for (int r = 0; r < pendingCount_; ++r) {
                row = static_cast<std::size_t>(r) * n;
                const Record& rec = in[row + at];
                if (rec.flags != kFlagsKept) v.shotFlags = rec.flags;
                v.current = rec.current;
                if (fused)
                    shooter_.updateShotPoint(split_, point);
                else if (rest >= 0)
                    shooter_.updateRestPoint(split_, static_cast<std::size_t>(rest), &lit);
            }
        }
    }

    // The points of the update passes that no sample reaches, once per sample of the pending
    // block, and what the passes leave in the shooting state.
    void updateUnshot() {
        const std::vector<Record>& in = records_[static_cast<std::size_t>(pendingBuffer_)];
        std::size_t row = 0;
        const std::function<bool(int)> lit = [&](int q) { return litIn(in, row, q); };
        for (int r = 0; r < pendingCount_; ++r) {
            row = static_cast<std::size_t>(r) * targets_.size();
            for (const std::size_t k : unshotRest_) shooter_.updateRestPoint(split_, k, &lit);
        }
        shooter_.finishSplitUpdate(split_);
        pendingCount_ = 0;
    }

    // Whether point q (an index into the vertex array) was lit in the sample of the pending
    // block whose records start at `row`: its recorded flags, or, for a point no sample
    // reaches, its own. A point whose flags the sample kept is outside its polygon and never
    // counts as lit.
    bool litIn(const std::vector<Record>& in, std::size_t row, int q) const {
        const std::int32_t pq = position_[static_cast<std::size_t>(q)];
        if (pq < 0)
            return (s_.vertices.direct[static_cast<std::size_t>(q)].shotFlags & kShotLit) != 0;
        const unsigned char f = in[row + static_cast<std::size_t>(pq)].flags;
        return f != kFlagsKept && (f & kShotLit) != 0;
    }

    KivScene& s_;
    SkySampler& sky_;
    Shooter shooter_;
    const float weight_;
    const std::vector<PassPoint>& targets_;
    const SplitUpdate& split_;
    int samples_ = 1;
    std::vector<Record> records_[2];  // a block's records while the one before is updated
    int pendingBuffer_ = 0, pendingCount_ = 0;
    std::vector<std::int32_t> position_;   // per vertex: its target position, -1 for none
    std::vector<std::int32_t> restOf_;     // per target: its index in split.rest, -1 for none
    std::vector<std::size_t> unshotRest_;  // split.rest indices of the points no sample reaches
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sky samples

bool SkySampler::load(int index) {
    light_ = s_.lights.at(index);
    sampleCount_ = 0;
    directions_ = nullptr;
    emissions_ = nullptr;
    if (light_ == nullptr) return false;
    const KivLong n = light_->getSampleNum();
    const KivVector* d = light_->getDirectionList();
    const KivColor* e = light_->getEmissionList();
    if (n <= 0 || d == nullptr || e == nullptr) {
        light_ = nullptr;
        return false;
    }
    sampleCount_ = n;
    directions_ = d;
    emissions_ = e;
    fromImage_ = (light_->getSkylightType() & 2) != 0;
    position_ = light_->getPosition();
    worldToLight_ = light_->getWorldToLight();
    upIndex_ = light_->getUpIndex();
    hatIndex_ = light_->getHatIndex();
    dirIndex_ = light_->getDirIndex();
    return true;
}

bool SkySampler::imageColour(const KivVector& d, KivColor& out) {
    if (light_ == nullptr) return false;
    const KivHDRI* image = light_->getHDRI();
    // A light without an image, or with axis indices outside the six axis codes, keeps the
    // sample's emission.
    if (image == nullptr || image->data == nullptr) return false;
    if (upIndex_ < 0 || upIndex_ > 5 || hatIndex_ < 0 || hatIndex_ > 5 || dirIndex_ < 0 ||
        dirIndex_ > 5)
        return false;

    // Into the light's frame: a row vector times the upper-left 3 x 3 block.
    const float* m = worldToLight_.m;
    const KivVector l = normalise(KivVector::make(d.x * m[0] + d.y * m[4] + d.z * m[8],
                                                  d.x * m[1] + d.y * m[5] + d.z * m[9],
                                                  d.x * m[2] + d.y * m[6] + d.z * m[10]));
    const float s[6] = {l.x, l.y, l.z, -l.x, -l.y, -l.z};
    const float a = s[hatIndex_], b = -s[dirIndex_], c = s[upIndex_];

    ShootingState& st = s_.shooting;
    const float ac = st.interpolateAcos(static_cast<double>(std::fabs(c)));
    const float theta = kDegrees * (c > 0.0f ? kShootPi - ac : ac);
    float phi = 0.0f;
    const float r = std::sqrt(a * a + b * b);
    if (!(r < kKivEnergyEpsilon)) {
        const float f = kDegrees * st.interpolateAcos(static_cast<double>(std::fabs(b) / r));
        if (b >= 0.0f)
            phi = a >= 0.0f ? 180.0f - f : 180.0f + f;
        else
            phi = a < 0.0f ? 360.0f - f : f;
    }

    // The texture lookup without interpolation and without filter, on a filter of our own so
    // that the light's image is only read.
    KivFilterFunc filter;
    filter.setData(image->width, image->height, image->components, image->data,
                   KivFilterFunc::kFloatData);
    KivColor texel = KivColor::make(0.0f, 0.0f, 0.0f);
    filter.doFilter(phi * 0.0027777778f, 1.0f - theta * 0.0055555557f, texel, 0, 0, 0);
    out = KivColor::make(kShootPi * texel.r, kShootPi * texel.g, kShootPi * texel.b);
    return true;
}

KivColor SkySampler::colour(int k, const KivPoint& q) {
    const KivColor& emission = emissions_[k];
    KivColor e = KivColor::make(emission.r, emission.g, emission.b);
    if (!fromImage_) return e;
    const KivVector& D = directions_[k];

    // Where the sample's ray leaves the scene box: the first of the six inward faces it meets.
    KivVector d = D;
    for (const KivParentSurface& face : s_.voxels.faces) {
        const KivVector n = face.getPlaneNormal();
        const float nd = dot(n, D);
        if (std::fabs(nd) < 0.001f) continue;
        const float t = (face.getPlaneHeight() - dot(n, q)) / nd;
        if (!(t >= 0.002f)) continue;
        const KivPoint x = q + D * t;
        if (insideBoundaryBox(face, x) && insidePolygon(face, x)) {
            d = vectorBetween(position_, x);
            break;
        }
    }
    imageColour(normalise(d), e);
    return e;
}

// ---------------------------------------------------------------------------------------------
// Survey modify pass

void surveyModifyPass(KivScene& s, SolutionDriver& driver) {
    ShootingState& st = s.shooting;
    auto& points = s.vertices.direct;
    const std::size_t pointCount = points.size();
    auto& surfaces = s.surfaces.records;
    const int surfaceCount = surfaces.instanceCount();

    driver.log("Survey Modify Log\n\n");
    const char savedShooterType = st.shooterType;
    st.shooterType = kKivSurfaceShooter;
    for (KivVertex& v : points) {
        zeroRgb(v.unshot);
        zeroRgb(v.received);
    }
    driver.log("\tClear All Receive And Unshot.\n\n");

    // Survey gather: every survey point with energy sends it to the points of the other
    // survey surfaces. What passes the survey surfaces is received; what also passes every
    // other surface is unshot energy. On several threads the queries of each point's pairs
    // are answered first (a point's queries start with an empty shadow cache and write
    // nothing), and the energy is then added in the one-thread order.
    long long totalTime = 0;
    const std::vector<PassPoint> surveyPoints = passPoints(s, true);
    const std::int64_t surveyTotal = static_cast<std::int64_t>(surveyPoints.size());
    std::vector<std::vector<unsigned char>> answers;
    {
        const long long t0 = processorMilliseconds();
        answers.resize(surveyPoints.size());
        auto judgePoint = [&](std::int64_t p) {
            const PassPoint& pp = surveyPoints[static_cast<std::size_t>(p)];
            const KivVertex& a = points[static_cast<std::size_t>(pp.point)];
            if (!carriesEnergy(a.current) || a.inside() == 0.0f) return;
            resetQueryShadow(s);
            std::vector<unsigned char>& out = answers[static_cast<std::size_t>(p)];
            const KivVector nA = normalise(surfaces[pp.surface].getPlaneNormal());
            surveyPairs(s, pp.surface, pp.point, nA,
                        [&](KivVertex&, const KivColor&, const KivPoint& Q, int B,
                            const KivPoint& P) {
                            out.push_back(judgeSurveyPair(s, Q, B, P, pp.surface));
                        });
        };
        auto forget = [&](std::int64_t p) { answers[static_cast<std::size_t>(p)].clear(); };
        if (!workPointsOnLanes(s, surveyTotal, judgePoint, forget, &st.environmentRedone))
            std::vector<std::vector<unsigned char>>().swap(answers);
        else
            totalTime += elapsed(t0);
    }
    bool answered = !answers.empty();
    std::size_t position = 0;
    for (int A = 0; A < surfaceCount; ++A) {
        const KivParentSurface& fa = surfaces[A];
        if (!isSurvey(fa)) continue;
        driver.log("\tSurvey Gather Start ...");
        const long long t0 = processorMilliseconds();
        const KivVector nA = normalise(fa.getPlaneNormal());
        int firstA, countA;
        if (pointRange(fa, pointCount, firstA, countA)) {
            for (int ia = firstA; ia < firstA + countA; ++ia, ++position) {
                driver.passProgress(0.25f * gatherFraction(A, ia - firstA, countA, surfaceCount));
                const KivVertex& a = points[static_cast<std::size_t>(ia)];
                if (!carriesEnergy(a.current) || a.inside() == 0.0f) continue;
                if (answered) {
                    const std::vector<unsigned char>& given = answers[position];
                    std::size_t next = 0;
                    surveyPairs(s, A, ia, nA,
                                [&](KivVertex& b, const KivColor& E, const KivPoint&, int,
                                    const KivPoint&) { addPair(b, E, given[next++]); });
                    continue;
                }
                s.intersection.resetShadowSurfaceIndex();
                surveyPairs(s, A, ia, nA,
                            [&](KivVertex& b, const KivColor& E, const KivPoint& Q, int B,
                                const KivPoint& P) {
                                addPair(b, E, judgeSurveyPair(s, Q, B, P, A));
                            });
            }
        }
        const int ms = elapsed(t0);
        totalTime += ms;
        driver.log(" End\t");
        driver.log("TIME: %d mili sec.\n", ms);
    }
    std::vector<std::vector<unsigned char>>().swap(answers);
    driver.log("\t\tTOTAL TIME: %f sec\n", static_cast<float>(totalTime) * 0.001f);
    driver.log("\n\n");

    // Survey sky gather: every survey point with energy gathers the sky samples of the light
    // that gave it its largest shot. A point writes only its own values, so on several
    // threads the points are shared out (see workPointsOnLanes) before the log's rounds.
    totalTime = 0;
    {
        const long long t0 = processorMilliseconds();
        std::vector<KivColor> saved(surveyPoints.size() * 2);
        for (std::size_t p = 0; p < surveyPoints.size(); ++p) {
            const KivVertex& v = points[static_cast<std::size_t>(surveyPoints[p].point)];
            saved[2 * p] = v.received;
            saved[2 * p + 1] = v.unshot;
        }
        auto gather = [&](std::int64_t p) {
            const PassPoint& pp = surveyPoints[static_cast<std::size_t>(p)];
            surveySkyGather(s, pp.surface, pp.point);
        };
        auto restore = [&](std::int64_t p) {
            const std::size_t k = static_cast<std::size_t>(p);
            KivVertex& v = points[static_cast<std::size_t>(surveyPoints[k].point)];
            v.received = saved[2 * k];
            v.unshot = saved[2 * k + 1];
        };
        answered = workPointsOnLanes(s, surveyTotal, gather, restore, &st.environmentRedone);
        if (answered) totalTime += elapsed(t0);
    }
    for (int A = 0; A < surfaceCount; ++A) {
        const KivParentSurface& fa = surfaces[A];
        if (!isSurvey(fa)) continue;
        driver.log("\tSurvey Gather SkyLight Start ...");
        const long long t0 = processorMilliseconds();
        int firstA, countA;
        if (pointRange(fa, pointCount, firstA, countA)) {
            for (int ia = firstA; ia < firstA + countA; ++ia) {
                driver.passProgress(0.25f +
                                    0.25f * gatherFraction(A, ia - firstA, countA, surfaceCount));
                if (!answered) surveySkyGather(s, A, ia);
            }
        }
        const int ms = elapsed(t0);
        totalTime += ms;
        driver.log(" End\t");
        driver.log("TIME: %d mili sec.\n", ms);
    }
    driver.log("\t\tTOTAL TIME: %f sec\n", static_cast<float>(totalTime) * 0.001f);

    st.shooterType = savedShooterType;
    driver.log("\n");
    driver.log("Survey Modify Start ...");

    // Modify: the survey points' reflectance becomes the part of what reached them that they
    // hold, and their current energy the part that passes the other surfaces.
    for (int A = 0; A < surfaceCount; ++A) {
        const KivParentSurface& fa = surfaces[A];
        if (!isSurvey(fa)) continue;
        int first, count;
        if (!pointRange(fa, pointCount, first, count)) continue;
        for (int i = first; i < first + count; ++i) {
            KivVertex& p = points[static_cast<std::size_t>(i)];
            const float keep = p.reflectance.a;
            if (!carriesEnergy(p.current) || p.inside() == 0.0f) {
                p.reflectance = KivColor(0.0f, 0.0f, 0.0f, keep);
            } else if (carriesEnergy(p.received)) {
                const KivColor c = p.current, r = p.received, u = p.unshot;
                p.reflectance = KivColor(unitQuotient(c.r, r.r), unitQuotient(c.g, r.g),
                                         unitQuotient(c.b, r.b), keep);
                p.current = KivColor(c.r * unitQuotient(u.r, r.r), c.g * unitQuotient(u.g, r.g),
                                     c.b * unitQuotient(u.b, r.b), c.a);
            } else {
                const KivColor c = p.current;
                float m = c.r;
                if (c.g > m) m = c.g;
                if (c.b > m) m = c.b;
                const float h = 0.5f / m;
                p.reflectance = KivColor(c.r * h, c.g * h, c.b * h, keep);
            }
        }
    }

    driver.log(" End\n\n");
    for (KivVertex& v : points) zeroRgb(v.unshot);
    for (KivVertex& v : points) zeroRgb(v.received);
    driver.log("\nClear All Receive And Unshot\n");
}

// ---------------------------------------------------------------------------------------------
// HDRI shoot

void hdriShoot(KivScene& s, SolutionDriver& driver) {
    ShootingState& st = s.shooting;
    const int surfaceCount = s.surfaces.records.instanceCount();
    Shooter shooter(s);

    driver.log("HDRI Shoot Count Log\n\n");

    // Sky samples straight to the ordinary sample points; every sample is one shot followed
    // by the update pass.
    long long totalTime = 0;
    SkySampler sky(s);
    const std::vector<std::int32_t>& lights = s.workLists.hdriLights;
    const float lightShare = lights.empty() ? 1.0f : 1.0f / static_cast<float>(lights.size());
    int lightsDone = -1;
    for (const std::int32_t L : lights) {
        ++lightsDone;
        if (L == -1 || !sky.load(L)) continue;
        driver.log("\t%d Hdri SkyLight Shoot Start ... ", L);
        const long long t0 = processorMilliseconds();
        const int N = sky.sampleCount();
        const float weight = kFourPi / static_cast<float>(N);
        // A point writes only its own energy and flags. On several threads, where the update
        // pass splits, the samples go in blocks (see SampleBlocks); otherwise the points of
        // each sample are shared out (see workPointsOnLanes) and the update pass follows.
        const std::vector<PassPoint> targets = passPoints(s, false);
        const std::int64_t targetCount = static_cast<std::int64_t>(targets.size());
        std::vector<std::int32_t> shotPoints;
        shotPoints.reserve(targets.size());
        for (const PassPoint& pp : targets) shotPoints.push_back(pp.point);
        SplitUpdate split;
        const bool splits = shooter.splitUpdatePass(shotPoints, split);
        // The environment pass reports its four parts as quarters: the two survey gathers,
        // the sky samples and the survey shots.
        auto progress = [&](int k) {
            driver.passProgress(0.5f + 0.25f * lightShare *
                                (static_cast<float>(lightsDone) +
                                 static_cast<float>(k + 1) / static_cast<float>(N)));
        };
        // Sample by sample on the threads, each lane starts with the cache it was given the
        // sample before: neighbouring samples mostly leave the same one at a lane's start.
        std::vector<std::int32_t> startCaches;
        int k = 0;
        if (splits && solverThreadCount() > 1) {
            SampleBlocks blocks(s, sky, weight, targets, split);
            while (k < N) {
                const int count = std::min(blocks.samples(), N - k);
                if (!blocks.shoot(k, count)) break;
                for (int i = 0; i < count; ++i) progress(k + i);
                k += count;
            }
            blocks.finish();
        }
        for (; k < N; ++k) {
            if (splits) {
                // Without the threads: the update of a point inside its polygon follows its
                // shot.
                for (const PassPoint& pp : targets) {
                    skySampleToPoint(s, sky, k, weight, pp.surface, pp.point);
                    if (split.fused[static_cast<std::size_t>(pp.point)] != 0)
                        shooter.updateShotPoint(split, pp.point);
                }
                shooter.updateRest(split);
            } else {
                auto shoot = [&](std::int64_t p) {
                    const PassPoint& pp = targets[static_cast<std::size_t>(p)];
                    skySampleToPoint(s, sky, k, weight, pp.surface, pp.point);
                };
                if (!workPointsOnLanes(s, targetCount, shoot, nullptr, &st.environmentRedone,
                                       &startCaches))
                    for (const PassPoint& pp : targets)
                        skySampleToPoint(s, sky, k, weight, pp.surface, pp.point);
                shooter.updateReceiveUnshot();
            }
            progress(k);
        }
        const int ms = elapsed(t0);
        totalTime += ms;
        driver.log(" End.\tTIME:%d mili second\n", ms);
    }

    toneReproduction(s);
    driver.log("\nTotalTime:\t%f sec\n", static_cast<float>(totalTime) * 0.001f);
    driver.log("\n\n");
    totalTime = 0;

    // The survey surfaces shoot what passed them into the scene, the strongest first. A
    // survey shot reaches no survey surface, so none gains unshot energy here and each shoots
    // at most once; the surface count bounds the loop all the same.
    int next = shooter.chooseNext(0);
    const bool anyShooter = next >= 0;
    for (int i = 1; next >= 0 && i <= surfaceCount; ++i) {
        driver.log("\t%d Shoot Start ... ", i);
        const long long t0 = processorMilliseconds();
        shooter.setShooterParam();
        shooter.surfaceShot();
        const int ms = elapsed(t0);
        totalTime += ms;
        driver.log(" End.\tTIME:%d mili second : %d\n", ms, st.shooterIndex);
        next = shooter.chooseNext(0);
        driver.passProgress(0.75f + 0.25f * static_cast<float>(i) /
                                        static_cast<float>(std::max(surfaceCount, 1)));
    }
    if (anyShooter) {
        driver.log("\nTotalTime:\t%f sec\n", static_cast<float>(totalTime) * 0.001f);
        driver.log("\nEnd HDRI Shoot Calculation\n\n\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Survey ratio

void surveyRatio(KivScene& s) {
    auto& points = s.vertices.direct;
    const std::size_t pointCount = points.size();
    auto& surfaces = s.surfaces.records;
    const int surfaceCount = surfaces.instanceCount();
    for (int fi = 0; fi < surfaceCount; ++fi) {
        const KivParentSurface& f = surfaces[fi];
        int first, count;
        if (!pointRange(f, pointCount, first, count)) continue;
        const bool survey = isSurvey(f);
        for (int i = first; i < first + count; ++i) {
            KivVertex& p = points[static_cast<std::size_t>(i)];
            if (!survey) {
                p.current = KivColor::make(0.0f, 0.0f, 0.0f);
                continue;
            }
            const KivColor rho = p.reflectance, c = p.current, r = p.received;
            KivColor ratio = KivColor::make(1.0f, 1.0f, 1.0f);
            if (!(rho.r <= kKivEnergyEpsilon || rho.g <= kKivEnergyEpsilon ||
                  rho.b <= kKivEnergyEpsilon))
                ratio =
                    KivColor::make(ratioComponent(r.r, rho.r, c.r), ratioComponent(r.g, rho.g, c.g),
                                   ratioComponent(r.b, rho.b, c.b));
            p.received.r = c.r * ratio.r;
            p.received.g = c.g * ratio.g;
            p.received.b = c.b * ratio.b;
            p.current = ratio;
        }
    }
}

}  // namespace kiv
