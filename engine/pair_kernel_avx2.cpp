// The pair kernel on eight lanes of AVX2; the disk form factor's sums of products use fused
// multiply-add.
#include <immintrin.h>

#include <cstdint>

#include "engine/pair_kernel.h"

namespace {

// The eight-lane operations that the templated kernel functions of pair_kernel_simd.h, included
// below, are instantiated with.
struct V {
    static constexpr int W = 8;
    using R = __m256;
    static R load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, R x) { _mm256_storeu_ps(p, x); }
    static R set1(float x) { return _mm256_set1_ps(x); }
    static R zero() { return _mm256_setzero_ps(); }
    static R add(R a, R b) { return _mm256_add_ps(a, b); }
    static R sub(R a, R b) { return _mm256_sub_ps(a, b); }
    static R mul(R a, R b) { return _mm256_mul_ps(a, b); }
    static R div(R a, R b) { return _mm256_div_ps(a, b); }
    static R sqrt(R a) { return _mm256_sqrt_ps(a); }
    static R min(R a, R b) { return _mm256_min_ps(a, b); }
    static R max(R a, R b) { return _mm256_max_ps(a, b); }
    // The ordered comparisons (ge, le, lt, gt, eq) are false in a lane holding NaN, while neq
    // below is true there.
    static R ge(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static R le(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static R lt(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static R gt(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static R eq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static R neq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static R andm(R a, R b) { return _mm256_and_ps(a, b); }
    // Gives (not a) and b: it keeps b only in the lanes where a is clear.
    static R andnotm(R a, R b) { return _mm256_andnot_ps(a, b); }
    static R orm(R a, R b) { return _mm256_or_ps(a, b); }
    static R xorm(R a, R b) { return _mm256_xor_ps(a, b); }
    // blendv takes its second operand where the mask's sign bit is set, hence the swapped order: a
    // where m is set, else b.
    static R select(R m, R a, R b) { return _mm256_blendv_ps(b, a, m); }
    // Bit i is lane i's sign bit, so lanes 0 and 2 set give 5.
    static unsigned mask(R m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
    // a2 b2 + (a1 b1 + a0 b0) with two fused multiply-adds.
    static R dot3(R a0, R b0, R a1, R b1, R a2, R b2) {
        return _mm256_fmadd_ps(a2, b2, _mm256_fmadd_ps(a1, b1, _mm256_mul_ps(a0, b0)));
    }
};

#include "engine/pair_kernel_simd.h"

}  // namespace

namespace kiv {
// The order must follow PairKernel's fields; lanes is 8.
const PairKernel kPairKernelAvx2 = {"avx2", V::W, pairValues<V>, pairFreeRun<V>,
                                     pairGuardedRun<V>, pairInsideUpdate<V>,
                                     pairArcTangents<V>};
}  // namespace kiv
