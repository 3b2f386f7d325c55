// Choice of the pair kernel variant, and the part of the form factor that needs the arc
// functions.
#include "engine/pair_kernel.h"

#include <atomic>
#include <cmath>

#include "engine/shooting.h"

namespace kiv {

namespace {

bool hasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

PairIsa widestIsa() { return hasAvx2() ? PairIsa::kAvx2 : PairIsa::kSse2; }

std::atomic<const PairKernel*>& chosen() {
    static std::atomic<const PairKernel*> k{widestIsa() == PairIsa::kAvx2 ? &kPairKernelAvx2
                                                                        : &kPairKernelSse2};
    return k;
}

}  // namespace

const PairKernel& pairKernel() { return *chosen().load(std::memory_order_relaxed); }

bool pairIsaAvailable(PairIsa isa) { return isa == PairIsa::kSse2 || hasAvx2(); }

void selectPairKernel(PairIsa isa) {
    if (!pairIsaAvailable(isa)) return;
    chosen().store(isa == PairIsa::kAvx2 ? &kPairKernelAvx2 : &kPairKernelSse2,
                   std::memory_order_relaxed);
}

PairIsa selectedPairIsa() {
    return &pairKernel() == &kPairKernelAvx2 ? PairIsa::kAvx2 : PairIsa::kSse2;
}

float pairExactFactor(const PairShooter& s, float qx, float qy, float qz, float nx, float ny,
                      float nz) {
    const double q[3] = {qx, qy, qz}, n[3] = {nx, ny, nz};
    // Only the front side of the shooting surface shoots.
    const double h = (q[0] - s.P[0]) * s.ns[0] + (q[1] - s.P[1]) * s.ns[1] +
                     (q[2] - s.P[2]) * s.ns[2];
    if (!(h > 0.0)) return 0.0f;
    // The cell's corners relative to the receiving point, clipped to n . R >= 0 (one plane
    // cuts a quadrilateral into at most five corners).
    double in[4][3], out[5][3];
    double side[4];
    int inside = 0;
    for (int i = 0; i < 4; ++i) {
        for (int a = 0; a < 3; ++a) in[i][a] = static_cast<double>(s.cell[i][a]) - q[a];
        side[i] = n[0] * in[i][0] + n[1] * in[i][1] + n[2] * in[i][2];
        if (side[i] >= 0.0) ++inside;
    }
    if (inside == 0) return 0.0f;
    int m = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        if (side[i] >= 0.0) {
            for (int a = 0; a < 3; ++a) out[m][a] = in[i][a];
            ++m;
        }
        if ((side[i] >= 0.0) != (side[j] >= 0.0)) {
            const double t = side[i] / (side[i] - side[j]);
            for (int a = 0; a < 3; ++a) out[m][a] = in[i][a] + t * (in[j][a] - in[i][a]);
            ++m;
        }
    }
    // F = 1/(2 pi) sum of the angle each edge subtends times the cosine between the receiver's
    // normal and the normal of the edge's plane through q; the sum's sign follows the loop's
    // direction, which the receiver in front of the cell makes irrelevant.
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        const double* a = out[i];
        const double* b = out[(i + 1) % m];
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (!(len > 0.0)) continue;
        const double angle = std::atan2(len, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
        sum += angle * (n[0] * c[0] + n[1] * c[1] + n[2] * c[2]) / len;
    }
    const double F = 0.5 * std::fabs(sum) * s.cellScale;
    return std::isfinite(F) ? static_cast<float>(F) : 0.0f;
}

float pairArcFactor(float a, float G, float cr) {
    return diskFormFactorArc(std::sqrt(a), G, cr);
}

}  // namespace kiv
