#pragma once
// Shooting: one shooter (a light or a surface's sample points) sends its unshot energy to the
// sample points of the scene; an update pass turns what each point caught into received and
// new unshot energy. The shooting state also carries the arc-cosine tables offered to the
// light classes.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "engine/intersection.h"
#include "engine/kiv_types.h"
#include "engine/worker_pool.h"

class KivScene;
class KivParentSurface;
class KivVertex;
class KivLight;

namespace kiv {

// Values of the shoot type.
inline constexpr char kShootNone = 0;
inline constexpr char kShootLight = 1;
inline constexpr char kShootSurface = 2;
inline constexpr char kShootSurvey = 3;
inline constexpr char kShootIndirect = 4;

inline constexpr float kShootPi = 3.1415927f;
inline constexpr float kShootInvPi = 0.31830987f;

// The shooting work lists of the environment passes.
struct ShootWorkLists {
    std::vector<std::int32_t> hdriLights;  // HDRI lights shot in the current environment pass
    std::vector<KivPoint> hdriPositions;   // their positions, parallel to hdriLights
    std::vector<std::int32_t> pointLight;  // per sample point: the HDRI light of its largest shot
    void clear() {
        std::vector<std::int32_t>().swap(hdriLights);
        std::vector<KivPoint>().swap(hdriPositions);
        std::vector<std::int32_t>().swap(pointLight);
    }
};

// Packed copies of the sample points a surface shot works on, indexed like the vertex array.
// A surface shot reads positions and normals many times and accumulates energies over every
// shooting point, so it works on these compact arrays (one per quantity, for the pair
// kernel) and writes the energies back once.
// Allocates on cache-line boundaries (64 bytes), so that an index that is a multiple of 16
// floats starts a line in every array of a shot.
template <class T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
    template <class U>
    bool operator==(const LineAllocator<U>&) const {
        return true;
    }
};
// A shot's per-point array.
using ShotArray = std::vector<float, LineAllocator<float>>;

struct ShotScratch {
    struct Geometry {
        float q[3];    // receiving point
        float n[3];    // unit normal
        float inside;  // inside value
        float pad;
    };
    std::vector<Geometry> geometry;
    ShotArray qx, qy, qz, nx, ny, nz, inside;  // receiving point, unit normal, inside
    ShotArray reflR, reflG, reflB;             // reflectance after colour bleeding
    ShotArray cr, cg, cb;                      // current
    ShotArray rr, rg, rb;                      // received
    ShotArray ur, ug, ub;                      // unshot
    ShotArray ir, ig, ib;                      // indirect (indirect shots only)
    std::vector<unsigned char, LineAllocator<unsigned char>> flags;
    std::vector<std::int32_t> outsidePoints;  // points outside their polygon, by index
    std::vector<ShotArray*> arrays() {
        return {&qx, &qy, &qz, &nx, &ny, &nz, &inside, &reflR, &reflG, &reflB, &cr, &cg, &cb,
                &rr, &rg, &rb, &ur, &ug, &ub, &ir, &ig, &ib};
    }
    void release();
    // Bytes held.
    std::size_t bytes() const;
};

// The state a shot works with. The visibility queries read the shooter and the receiver
// through the QueryState part, so what the shooting code writes here is what they see.
struct ShootingState : QueryState {
    KivColor shooterUnshot{0.0f, 0.0f, 0.0f, 1.0f};
    // Plane normal of the last surface that shot; zero until one has.
    KivVector shooterNormal{0.0f, 0.0f, 0.0f, 1.0f};
    float falloffStart = 0.0f;
    float falloffEnd = 0.0f;
    float beamCos = 0.0f;
    float fieldCos = 0.0f;
    float sourceSpotCoefficient = 0.0f;
    KivMatrix worldToLight;
    std::int32_t lightDataIndex = -1;
    KivVector receiverNormal{0.0f, 0.0f, 0.0f, 1.0f};
    KivColor receiverDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t receiverWidth = 0;
    std::int32_t receiverHeight = 0;
    std::int32_t receiverFirst = 0;
    float closeLengthThreshold = 0.0f;

    // Arc-cosine tables: table 1 over [0, 0.9995) with 40000 entries per unit, table 2 over
    // [0.9995, 1] with 4e7 entries per unit.
    static constexpr int kAcosSize1 = 40003;
    static constexpr int kAcosSize2 = 20003;
    static constexpr double kAcosScale1 = 40000.0;
    static constexpr double kAcosScale2 = 4e7;
    std::vector<float> acosTable1;
    std::vector<float> acosTable2;

    ShotScratch scratch;
    // The threads of surface shots, kept from shot to shot.
    std::unique_ptr<WorkerPool> pool;
    // Shooter-receiver pairs examined by surface shots (for measurements only).
    std::uint64_t pairCount = 0;
    // Queries of a threaded surface shot whose answer needed the shadow cache left by pairs of
    // another thread, found by replaying those pairs (for measurements only).
    std::uint64_t replayCount = 0;
    // Per surface: the work of a point of it per shooting point in the last surface shot it
    // received (for sharing the work of a shot between threads; 0 before any).
    std::vector<float> pointCost;
    // Points of threaded light shots shot again because a thread had assumed another shadow
    // cache than the points before its share left (for measurements only).
    std::uint64_t lightShotRedone = 0;
    // The same for the points of the threaded environment passes.
    std::uint64_t environmentRedone = 0;
    // Tests set this to replay the earlier pairs whenever a thread does not know the shadow
    // cache, even where the walk alone would answer, so that the replay is checked against
    // the sequential result.
    bool alwaysReplay = false;

    void initializeAcosTable();
    // Arc cosine by the tables (built on first use if they have been released).
    float interpolateAcos(double x);
    // Releases the tables and the scratch buffers.
    void end();
};

struct LightShotLane;

// The receiving surfaces of a light shot in the order they are shot, each with its run of
// sample points in the vertex array (count 0 for a surface whose grid does not lie in it).
struct LightShotRun {
    int surface;
    int first, count;
};
std::vector<LightShotRun> lightShotRuns(const KivScene& scene, char shooterType);
// How the points of a light shot (its runs one after another) are cut into `parts` contiguous
// shares: share i holds positions cuts[i] .. cuts[i + 1] - 1.
std::vector<std::int64_t> splitLightShot(std::int64_t points, int parts);

// The direct update pass split in two, for a shot whose points are worked on several threads
// (the sky samples of the environment pass). A point wholly inside its polygon reads only its
// own values in the pass, so its update can follow its shot without waiting for the other
// points (Shooter::updateShotPoint); the points outside their polygon read their neighbours'
// flags and wait, with the points the shot does not reach, until every point has been shot
// (Shooter::updateRest). The two parts leave what updateReceiveUnshot leaves.
struct SplitUpdate {
    float bleeding = 0.0f;
    bool hdri = false;
    // The factors of the pass at a point: reflectance R after colour bleeding, the
    // received-energy factor inv and the unshot factor k.
    struct Factors {
        KivColor R, inv;
        float k;
    };
    // Per point of the vertex array: 1 when its update follows its shot.
    std::vector<unsigned char> fused;
    // Per point of the vertex array: its factors, taken from its reflectance when the pass is
    // split (set for the fused points only).
    std::vector<Factors> factors;
    // The other points of the pass in its order, each with its place in its surface's grid.
    struct Rest {
        std::int32_t first, width, height;  // the grid
        std::int32_t i, j;                  // the point's column and row
    };
    std::vector<Rest> rest;
    // What the pass leaves in the shooting state: the grid, normal and diffuse colour of the
    // last surface it works on (none when it works on no surface).
    bool anySurface = false;
    std::int32_t lastFirst = 0, lastWidth = 0, lastHeight = 0;
    KivVector lastNormal;
    KivColor lastDiffuse;
};

// The shooting operations on a scene. Holds no state of its own: everything lives in the
// scene's shooting state, so a Shooter can be made wherever one is needed.
class Shooter {
  public:
    explicit Shooter(KivScene& scene) : s_(scene) {}

    // Shoot type, shooter type and index to 0, ray numbering restarted.
    void initialize();
    // Loads the shooter parameters for the current shoot type and shooter index.
    void setShooterParam();

    // The current light shoots at one sample point, at one surface, at every eligible surface.
    KivColor radiosityToVertex(int point);
    KivLong radiosityToSurface(int surface);
    void radiosity();
    void directLightWithIndex(int index);

    // A surface's sample points shoot (shoot type 2): every shooting point with energy shoots
    // at every receiving point, followed by the update pass; then the shooter is cleared and
    // tone reproduction runs.
    void surfaceShot();
    // The same from a surface's sample points (or its indirect ones, shoot type 4) to the
    // indirect sample points, with the indirect update pass.
    void indirectSurfaceShot();

    void updateReceiveUnshot();
    void indirectUpdatePass();
    // Splits updateReceiveUnshot for the current shoot type and shooter and a shot of the
    // points `shot` (indices into the vertex array). False where it cannot be split: after a
    // sky light (whose pass fills the outside points of a row from its inside points), or
    // where a point belongs to two grids or is shot twice. The points' reflectance and the
    // colour bleeding are read here: they must not change while the split is used.
    bool splitUpdatePass(const std::vector<std::int32_t>& shot, SplitUpdate& split);
    // The update of point `point`, which split.fused marks, once it has been shot.
    void updateShotPoint(const SplitUpdate& split, int point);
    // The rest of the pass, once every point of the shot has been shot.
    void updateRest(const SplitUpdate& split);
    // The same point by point: the update of split.rest[index], with the flags of its
    // neighbours given by litFlag(point) (an index into the vertex array) where the vertex
    // array does not hold them; then, once, what the pass leaves in the shooting state.
    void updateRestPoint(const SplitUpdate& split, std::size_t index,
                         const std::function<bool(int)>* litFlag = nullptr);
    void finishSplitUpdate(const SplitUpdate& split);
    // A light is marked shot; a surface's (indirect, for shoot type 4) points lose their
    // unshot energy.
    void clearShooter();

    // Next shooter: a light of the requested type (0: by the priority rule) while lights
    // shoot, otherwise the surface with the most unshot energy. -1 when none is left.
    int chooseNextLight(int requestedType);
    int chooseNextSurface();
    int chooseNext(int requestedType);

    // Appends the shooting state to a text file; false when it cannot be opened.
    bool outputPrivate(const char* path);

  private:
    template <bool kIndirect>
    void shootFromSurface();
    // The light shot on the solver's threads (false when it is not worth them: nothing is
    // done then).
    bool radiosityOnThreads();
    KivColor laneRadiosityToVertex(LightShotLane& lane, KivLight& light, int point);
    template <class Vertex>
    void updatePass(Vertex* points, int pointCount, bool indirectPass);

    KivScene& s_;
};

// Reflectance with colour bleeding b: 1 keeps the colour, 0 greys it at its brightest
// component.
inline KivColor bleedReflectance(const KivColor& rho, float b) {
    float m = rho.r;
    if (rho.g > m) m = rho.g;
    if (rho.b > m) m = rho.b;
    return KivColor::make((rho.r - m) * b + m, (rho.g - m) * b + m, (rho.b - m) * b + m);
}

// Form factor of the disk of area `area` around a shooting point towards a receiving point,
// with the part below the receiver's horizon removed, times pi. d is the unit direction from
// shooter to receiver, nr the receiver's unit normal, f0 the unoccluded point form factor
// (cosine at the shooter times area over squared distance).
inline float diskFormFactor(float f0, float crIn);
// The two halves of diskFormFactor, for callers that compute the first half of many pairs at
// once. With t = tan alpha the disk's half angle, a = t^2 = f0 / pi and G = pi t^2 / (1 + t^2)
// = f0 / (1 + a).
inline void diskFormFactorSize(float f0, float& a, float& G) {
    a = f0 * kShootInvPi;
    G = f0 / (a + 1.0f);
}
// The horizon part with the arc functions: alpha = atan t, beta = acos cr the receiver's tilt;
// w / alpha is the share of the disk above the horizon.
inline float diskFormFactorArc(float t, float G, float cr) {
    const float alpha = std::atan(t);
    const float beta = std::acos(cr);
    constexpr float kHalfPi = kShootPi * 0.5f;
    const float lo = clampf(beta - alpha, -kHalfPi, kHalfPi);
    const float hi = clampf(beta + alpha, -kHalfPi, kHalfPi);
    const float w = (hi - lo) / 2.0f;
    return std::cos(beta - (alpha - w)) * (w / alpha) * G;
}
// The horizon part. sin alpha = t / sqrt(1 + t^2), so cr >= sin alpha, that is cr >= 0 and
// cr^2 (1 + a) >= a, means beta + alpha <= pi/2: the disk lies wholly above the receiver's
// horizon, w = alpha and the factor is cos(beta) G = cr G. With cr <= -sin alpha it lies
// wholly below (beta - alpha >= pi/2, w = 0) and the factor is 0. Only a disk cut by the
// horizon needs the arc functions.
inline float diskFormFactorHorizon(float a, float G, float crIn) {
    const float cr = clampf(crIn, -1.0f, 1.0f);
    const bool clear = cr * cr * (a + 1.0f) >= a;
    if (clear && cr >= 0.0f) return cr * G;
    if (clear && cr <= 0.0f) return 0.0f;
    return diskFormFactorArc(std::sqrt(a), G, cr);
}
inline float diskFormFactor(float f0, float crIn) {
    float a, G;
    diskFormFactorSize(f0, a, G);
    return diskFormFactorHorizon(a, G, crIn);
}

}  // namespace kiv
