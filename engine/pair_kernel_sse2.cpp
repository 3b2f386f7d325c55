// The pair kernel on four lanes of SSE2, rounding exactly like the scalar form.
#include <emmintrin.h>

#include <cstdint>

#include "engine/pair_kernel.h"

namespace {

// The vector type the included kernel templates are instantiated with. Each member wraps a single
// SSE2 intrinsic, except select, which uses three. Comparisons return lanes that are all ones or
// all zeros, and andm, select and mask consume them.
struct V {
    static constexpr int W = 4;
    using R = __m128;
    static R load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, R x) { _mm_storeu_ps(p, x); }
    static R set1(float x) { return _mm_set1_ps(x); }
    static R zero() { return _mm_setzero_ps(); }
    static R add(R a, R b) { return _mm_add_ps(a, b); }
    static R sub(R a, R b) { return _mm_sub_ps(a, b); }
    static R mul(R a, R b) { return _mm_mul_ps(a, b); }
    static R div(R a, R b) { return _mm_div_ps(a, b); }
    static R sqrt(R a) { return _mm_sqrt_ps(a); }
    // _mm_min_ps and _mm_max_ps return their second operand when either operand is NaN, which is
    // the behaviour the kernel's interface asks of min and max.
    static R min(R a, R b) { return _mm_min_ps(a, b); }
    static R max(R a, R b) { return _mm_max_ps(a, b); }
    static R ge(R a, R b) { return _mm_cmpge_ps(a, b); }
    static R le(R a, R b) { return _mm_cmple_ps(a, b); }
    static R lt(R a, R b) { return _mm_cmplt_ps(a, b); }
    static R gt(R a, R b) { return _mm_cmpgt_ps(a, b); }
    static R eq(R a, R b) { return _mm_cmpeq_ps(a, b); }
    static R neq(R a, R b) { return _mm_cmpneq_ps(a, b); }
    static R andm(R a, R b) { return _mm_and_ps(a, b); }
    // The first operand is the one negated, so andnotm(set1(-0.0f), x) clears the sign bit and
    // gives |x|.
    static R andnotm(R a, R b) { return _mm_andnot_ps(a, b); }
    static R orm(R a, R b) { return _mm_or_ps(a, b); }
    static R xorm(R a, R b) { return _mm_xor_ps(a, b); }
    // A bitwise blend, so each mask lane must be all ones or all zeros, as the comparisons give;
    // any other pattern would mix the bits of a and b.
    static R select(R m, R a, R b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    // Bit i is the sign bit of lane i, so a comparison gives 0..15; for example, lanes 0 and 2 set
    // give 5.
    static unsigned mask(R m) { return static_cast<unsigned>(_mm_movemask_ps(m)); }
    // (a0 b0 + a1 b1) + a2 b2, each product and sum rounded.
    static R dot3(R a0, R b0, R a1, R b1, R a2, R b2) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, b0), _mm_mul_ps(a1, b1)), _mm_mul_ps(a2, b2));
    }
};

#include "engine/pair_kernel_simd.h"

}  // namespace

namespace kiv {
// The name, the lane count and this file's instantiations of the kernel entry points, in the order
// the PairKernel initialiser takes them.
const PairKernel kPairKernelSse2 = {"sse2", V::W, pairValues<V>, pairFreeRun<V>,
                                     pairGuardedRun<V>, pairInsideUpdate<V>,
                                     pairArcTangents<V>};
}  // namespace kiv
