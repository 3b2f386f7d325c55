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

float pairArcFactor(float a, float G, float cr) {
    return diskFormFactorArc(std::sqrt(a), G, cr);
}

}  // namespace kiv
