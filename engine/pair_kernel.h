#pragma once
// The pair kernel of surface shots: for one shooting point and a run of receiving points, the
// disk form factor of every pair (or, when the shooter carries its sample cell, the exact form
// factor of the cell) and, where the path is known to be free, the
// energy each point catches with its update, several pairs at a time.
//
// Two variants do the same operations: four lanes of SSE2 and eight lanes of AVX2 with fused
// multiply-add, chosen when the program starts by what the processor offers. Each is compiled
// in a file of its own with its own instruction-set flags, so this header holds only plain
// data and declarations (no inline code that another file could take with those flags).
// The four-lane variant rounds exactly like the scalar form in shooting.h; the eight-lane one
// rounds the sums of products of the disk form factor once instead of twice (the distance and
// direction, which make the visibility ray, round alike in both). The exact form factor of a
// cell rounds alike in both variants: the value of a pair differs only where the disk
// factor's f0, which decides which pairs are taken at all, lies at a threshold. Every pair is
// computed alone in its lane,
// so a point's result never depends on where a run starts or how many threads share a shot.
#include <cstdint>

namespace kiv {

// Entries every point array must have readable (and harmless) after its last point: a run's
// last block reads a whole vector.
inline constexpr int kPairPad = 8;

// The receiving points of a shot, one array per quantity, indexed like the vertex array.
struct PairPoints {
    const float *qx, *qy, *qz;  // receiving point
    const float *nx, *ny, *nz;  // unit normal
    const float* inside;        // inside value (exactly 1 inside the polygon)
};

// The shooting point of a surface shot.
struct PairShooter {
    float P[3];   // shooting point
    float A;      // its area
    float ns[3];  // unit normal of the shooting surface
    float U[3];   // unshot energy
    // With cellCorners = 4, the form factor is the exact one of the point's sample cell, the
    // quadrilateral cell[0..3] (a loop in its surface's plane), towards the receiving point,
    // times cellScale (A over the cell's area, so that the point shoots the energy of its
    // area A). With 0, the disk form factor.
    int cellCorners = 0;
    float cell[4][3] = {};
    float cellScale = 1.0f;
};

// What the free runs write. The update arrays are null when the points are not updated with
// the pairs (see PairKernel::freeRun).
struct PairEnergies {
    float *cr, *cg, *cb;  // current
    unsigned char* flags;
    float *rr, *rg, *rb;        // received
    float *ur, *ug, *ub;        // unshot
    float *ir, *ig, *ib;        // indirect; null for shots at the ordinary sample points
    const float *Rr, *Rg, *Rb;  // reflectance after colour bleeding
};

// Per-pair values of a run, for the path that judges visibility pair by pair.
inline constexpr int kPairBlock = 256;
struct alignas(32) PairValues {
    float dist[kPairBlock];  // distance from the shooting point
    float ux[kPairBlock];    // unit direction from the shooting point to the receiving point
    float uy[kPairBlock];
    float uz[kPairBlock];
    float f0[kPairBlock];  // unoccluded point form factor
    float F[kPairBlock];   // form factor (times pi): the disk's or the exact one of the cell
};

// A surface that may be in the way of a run's visibility rays, as the surface test sees it:
// the plane n . X = h, the box test (the hit point within [lo, hi] on two axes) and the
// polygon test (corners projected on the axes u and v, edge vectors du, dv).
struct PairOccluder {
    float n[3];
    float h;
    int axis0, axis1;
    float lo0, hi0, lo1, hi1;
    int u, v;
    int corners;
    float pu[4], pv[4], du[4], dv[4];
};

struct PairKernel {
    const char* name;
    int lanes;
    // The values of the pairs with points k0 .. k0 + n - 1, n <= kPairBlock, at v[0 .. n).
    void (*values)(const PairPoints& p, const PairShooter& s, int k0, int n, PairValues& v);
    // The pairs with points from .. to - 1 whose paths are all known to be free (nothing can
    // be in the way, or visibility is not judged): every point's flags and current energy as
    // the pair leaves them, and, when e.rr is not null, the update of every point whose
    // inside value is exactly 1 right away (received and unshot gain the current energy, the
    // current energy becomes zero). Answers the number of visibility queries the pairs stand
    // for (lit pairs with a positive inside value).
    std::uint64_t (*freeRun)(const PairPoints& p, const PairShooter& s, const PairEnergies& e,
                             float closeLength, int from, int to);
    // As freeRun for as long as no visibility ray of a block of lanes hits one of the given
    // surfaces (then every query of the block answers free whatever the shadow cache holds).
    // At the first block where one may, stops before it: `stop` is its first point (`to`
    // when the run was finished) and bit i of hitLanes is set when the ray of point stop + i
    // may meet one.
    std::uint64_t (*guardedRun)(const PairPoints& p, const PairShooter& s, const PairEnergies& e,
                                float closeLength, const PairOccluder* occ, int occCount,
                                int from, int to, int& stop, unsigned& hitLanes);
    // The update of the points among from .. to - 1 whose inside value is exactly 1, with
    // the current energy their pairs left: received (and, when e.ir is not null, indirect)
    // gains it, unshot gains it times the reflectance over pi, and it becomes zero. For runs
    // judged pair by pair, whose points are updated after the run. e.rr must not be null.
    void (*insideUpdate)(const PairPoints& p, const PairEnergies& e, int from, int to);
    // out[i] = atan2(y[i], x[i]) for y[i] >= 0, i < n, by the arc tangent of the exact form
    // factor (for tests).
    void (*arcTangents)(const float* y, const float* x, float* out, int n);
};

enum class PairIsa { kSse2, kAvx2 };

// The kernel surface shots use: the widest the processor offers unless a test chose another.
const PairKernel& pairKernel();
bool pairIsaAvailable(PairIsa isa);
// Makes surface shots use the given variant (when available); for tests and measurements.
void selectPairKernel(PairIsa isa);
PairIsa selectedPairIsa();

// The horizon part of the form factor with the arc functions, for the rare pairs whose disk
// the receiver's horizon cuts (a = f0 / pi, G = f0 / (1 + a)); cr is already clamped to
// [-1, 1].
float pairArcFactor(float a, float G, float cr);

// The exact form factor (times pi) of the shooter's sample cell seen from the receiving point
// q with unit normal n: the contour integral over the cell's edges after clipping the cell to
// the receiver's horizon, 0 for a receiver not in front of the shooting surface; times
// s.cellScale. Computed in double precision on its own, so it does not hang on the variant.
// The kernels use it for the cells the receiver's horizon cuts; whole cells above the horizon
// take the same sum on all lanes at once in single precision.
float pairExactFactor(const PairShooter& s, float qx, float qy, float qz, float nx, float ny,
                      float nz);

// The variants, one per file.
extern const PairKernel kPairKernelSse2;
extern const PairKernel kPairKernelAvx2;

}  // namespace kiv
