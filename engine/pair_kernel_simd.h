#pragma once
// The pair kernel written once over a vector type V (see pair_kernel_sse2.cpp and
// pair_kernel_avx2.cpp). Included by exactly those files, inside an unnamed namespace of each,
// so that every function here is compiled with the including file's instruction set and
// never shared with another file.
//
// V offers: W (lanes), type R, load/store (unaligned), set1, zero, add, sub, mul, div, sqrt,
// min, max (the second operand for NaN), the comparisons ge, le, lt, gt, eq, neq (all false for NaN except neq), bitwise and, andnot
// (first operand negated), or, xor, select(mask, a, b) (a where the mask is set), mask (one
// bit per lane) and dot3, the sum of three products in the variant's rounding (used for the
// form factor only).

// The flag bytes of four points by their lit bits (low four) and close bits (high four).
struct FlagWords {
    std::uint32_t w[256];
};
constexpr FlagWords makeFlagWords() {
    FlagWords t{};
    for (unsigned idx = 0; idx < 256; ++idx) {
        std::uint32_t word = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned v = (idx >> i) & 1u, c = (idx >> (4 + i)) & 1u;
            const unsigned byte = v ? (c ? 6u : 2u) : 1u;
            word |= static_cast<std::uint32_t>(byte) << (8 * i);
        }
        t.w[idx] = word;
    }
    return t;
}
constexpr FlagWords kFlagWords = makeFlagWords();

// atan2(y, x) for y >= 0 (NaN where both are zero): the angle of the smaller of |x| and y over
// the larger, a in [0, 1], is a P(a^2) with P the minimax polynomial of degree 8 for the
// relative error of atan(a) (1.6e-8 before rounding), then folded into [0, pi].
template <class V>
inline typename V::R arcTangent2(typename V::R y, typename V::R x) {
    using R = typename V::R;
    const R ax = V::andnotm(V::set1(-0.0f), x);
    const R a = V::div(V::min(ax, y), V::max(ax, y));
    const R s = V::mul(a, a);
    R p = V::set1(2.849889739e-03f);
    p = V::add(V::mul(p, s), V::set1(-1.606862943e-02f));
    p = V::add(V::mul(p, s), V::set1(4.269152003e-02f));
    p = V::add(V::mul(p, s), V::set1(-7.504294603e-02f));
    p = V::add(V::mul(p, s), V::set1(1.064093405e-01f));
    p = V::add(V::mul(p, s), V::set1(-1.420364447e-01f));
    p = V::add(V::mul(p, s), V::set1(1.999261939e-01f));
    p = V::add(V::mul(p, s), V::set1(-3.333307335e-01f));
    p = V::add(V::mul(p, s), V::set1(9.999999848e-01f));
    R t = V::mul(a, p);
    t = V::select(V::gt(y, ax), V::sub(V::set1(1.5707964f), t), t);
    return V::select(V::lt(x, V::zero()), V::sub(V::set1(3.1415927f), t), t);
}

// The angle between two vectors over the length of their cross product, from the squared
// length L2 of the cross product and the dot product x: atan2(sqrt(L2), x) / sqrt(L2), the
// weight of an edge in the exact form factor. Angles up to atan(1/2) (x > 0 and 4 L2 <= x^2,
// every edge of a cell a few cell sizes away) take Q(L2 / x^2) / x, Q(s) = atan(sqrt(s)) /
// sqrt(s) by its minimax polynomial of degree 5 on [0, 1/4] (relative error 4.8e-9 before
// rounding), with no square root and one division; wider angles take arcTangent2. Which form
// a lane takes depends on its own values only; `wanted` says which lanes count (when all of
// them take the first form the second is not computed). Only plain products and sums,
// rounded one by one, so every variant gives the same bits. Times sqrt(L2), measured against
// atan2 in double precision over the whole domain (L2 a normal number): at most 2.6e-7
// relative, about two units in the last place.
template <class V>
inline typename V::R angleOverLength(typename V::R L2, typename V::R x, typename V::R wanted) {
    using R = typename V::R;
    const R narrow =
        V::andm(V::gt(x, V::zero()), V::le(V::mul(L2, V::set1(4.0f)), V::mul(x, x)));
    const R inv = V::div(V::set1(1.0f), x);
    const R s = V::mul(V::mul(L2, inv), inv);
    R q = V::set1(-5.080382927e-02f);
    q = V::add(V::mul(q, s), V::set1(1.012440282e-01f));
    q = V::add(V::mul(q, s), V::set1(-1.416620816e-01f));
    q = V::add(V::mul(q, s), V::set1(1.999328071e-01f));
    q = V::add(V::mul(q, s), V::set1(-3.333319338e-01f));
    q = V::add(V::mul(q, s), V::set1(9.999999952e-01f));
    const R near = V::mul(q, inv);
    if (V::mask(V::andnotm(narrow, wanted)) == 0) return near;
    const R len = V::sqrt(L2);
    const R wide = V::andm(V::gt(len, V::zero()), V::div(arcTangent2<V>(len, x), len));
    return V::select(narrow, near, wide);
}

// Stores the first n lanes of x at dst + k (all of them when n is the lane count): the points
// after a run may belong to another thread.
template <class V>
__attribute__((always_inline)) inline void storeFirst(float* dst, int k, int n, typename V::R x) {
    if (n == V::W) {
        V::store(dst + k, x);
    } else {
        alignas(32) float tmp[V::W];
        V::store(tmp, x);
        for (int i = 0; i < n; ++i) dst[k + i] = tmp[i];
    }
}

// The update of the first n points from k on where in1 is set, with the current energies
// cr, cg, cb the pairs left them: received (and indirect, when e.ir is not null) gains the
// energy, unshot gains it times the reflectance over pi, and the energy becomes zero there.
template <class V>
__attribute__((always_inline)) inline void updateInsideLanes(const kiv::PairEnergies& e, int k,
                                                             int n, typename V::R in1,
                                                             typename V::R& cr,
                                                             typename V::R& cg,
                                                             typename V::R& cb) {
    using R = typename V::R;
    const R invPi = V::set1(0.31830987f);
    const R rr = V::load(e.rr + k), rg = V::load(e.rg + k), rb = V::load(e.rb + k);
    storeFirst<V>(e.rr, k, n, V::select(in1, V::add(rr, cr), rr));
    storeFirst<V>(e.rg, k, n, V::select(in1, V::add(rg, cg), rg));
    storeFirst<V>(e.rb, k, n, V::select(in1, V::add(rb, cb), rb));
    const R ur = V::load(e.ur + k), ug = V::load(e.ug + k), ub = V::load(e.ub + k);
    const R Rr = V::load(e.Rr + k), Rg = V::load(e.Rg + k), Rb = V::load(e.Rb + k);
    storeFirst<V>(e.ur, k, n, V::select(in1, V::add(ur, V::mul(V::mul(cr, Rr), invPi)), ur));
    storeFirst<V>(e.ug, k, n, V::select(in1, V::add(ug, V::mul(V::mul(cg, Rg), invPi)), ug));
    storeFirst<V>(e.ub, k, n, V::select(in1, V::add(ub, V::mul(V::mul(cb, Rb), invPi)), ub));
    if (e.ir != nullptr) {
        const R ir = V::load(e.ir + k), ig = V::load(e.ig + k), ib = V::load(e.ib + k);
        storeFirst<V>(e.ir, k, n, V::select(in1, V::add(ir, cr), ir));
        storeFirst<V>(e.ig, k, n, V::select(in1, V::add(ig, cg), ig));
        storeFirst<V>(e.ib, k, n, V::select(in1, V::add(ib, cb), ib));
    }
    cr = V::select(in1, V::zero(), cr);
    cg = V::select(in1, V::zero(), cg);
    cb = V::select(in1, V::zero(), cb);
}

// The update of the points inside their polygon among from .. to - 1: see
// PairKernel::insideUpdate.
template <class V>
void pairInsideUpdate(const kiv::PairPoints& p, const kiv::PairEnergies& e, int from, int to) {
    using R = typename V::R;
    const R one = V::set1(1.0f);
    int k = from;
    for (; k + V::W <= to; k += V::W) {
        const R in1 = V::eq(V::load(p.inside + k), one);
        if (V::mask(in1) == 0) continue;
        R cr = V::load(e.cr + k), cg = V::load(e.cg + k), cb = V::load(e.cb + k);
        updateInsideLanes<V>(e, k, V::W, in1, cr, cg, cb);
        V::store(e.cr + k, cr);
        V::store(e.cg + k, cg);
        V::store(e.cb + k, cb);
    }
    // The last points one by one (cheaper than a partial block of a dozen arrays), with the
    // same operations.
    for (; k < to; ++k) {
        if (p.inside[k] != 1.0f) continue;
        const float cr = e.cr[k], cg = e.cg[k], cb = e.cb[k];
        e.rr[k] = e.rr[k] + cr;
        e.rg[k] = e.rg[k] + cg;
        e.rb[k] = e.rb[k] + cb;
        e.ur[k] = e.ur[k] + cr * e.Rr[k] * 0.31830987f;
        e.ug[k] = e.ug[k] + cg * e.Rg[k] * 0.31830987f;
        e.ub[k] = e.ub[k] + cb * e.Rb[k] * 0.31830987f;
        if (e.ir != nullptr) {
            e.ir[k] = e.ir[k] + cr;
            e.ig[k] = e.ig[k] + cg;
            e.ib[k] = e.ib[k] + cb;
        }
        e.cr[k] = e.cg[k] = e.cb[k] = 0.0f;
    }
}

template <class V>
void pairArcTangents(const float* y, const float* x, float* out, int n) {
    alignas(32) float yv[V::W], xv[V::W], ov[V::W];
    for (int i = 0; i < n; i += V::W) {
        const int m = n - i < V::W ? n - i : V::W;
        for (int j = 0; j < V::W; ++j) {
            yv[j] = j < m ? y[i + j] : 1.0f;
            xv[j] = j < m ? x[i + j] : 1.0f;
        }
        const typename V::R yy = V::load(yv);
        const typename V::R all = V::eq(yy, yy);
        V::store(ov, V::mul(yy, angleOverLength<V>(V::mul(yy, yy), V::load(xv), all)));
        for (int j = 0; j < m; ++j) out[i + j] = ov[j];
    }
}

// The exact form factor (times pi) of the shooter's sample cell seen from the receiving points
// k .. k + W - 1, for the lanes in `reach`; 0 in the others. The edge sum of the cell seen from
// a differential area, F = 1/2 |sum over edges of angle_i (n . c_i) / |c_i||| with c_i the
// cross product of the corners of edge i relative to the receiving point, is taken on all
// lanes at once when the whole cell is above the receiver's horizon; cells cut by the horizon
// (few: they lie next to the receiver's plane) take the scalar form, which clips the cell
// first. Plain products and sums as in arcTangent2, so every variant gives the same bits.
template <class V>
inline typename V::R exactCellFactor(const kiv::PairPoints& p, const kiv::PairShooter& s, int k,
                                     const typename V::R d[3], typename V::R reach) {
    using R = typename V::R;
    const R zero = V::zero();
    const R nx = V::load(p.nx + k), ny = V::load(p.ny + k), nz = V::load(p.nz + k);
    // Only the front side of the shooting surface shoots.
    const R h = V::add(V::add(V::mul(d[0], V::set1(s.ns[0])), V::mul(d[1], V::set1(s.ns[1]))),
                       V::mul(d[2], V::set1(s.ns[2])));
    const R front = V::andm(reach, V::gt(h, zero));
    // The corners relative to the receiving point, from the receiving point relative to the
    // shooting point (d = q - P): their rounding then scales with the distance, not with the
    // coordinates.
    R r[4][3];
    R all = front, any = zero;
    for (int i = 0; i < 4; ++i) {
        for (int a = 0; a < 3; ++a) r[i][a] = V::sub(V::set1(s.cell[i][a] - s.P[a]), d[a]);
        const R up = V::ge(
            V::add(V::add(V::mul(nx, r[i][0]), V::mul(ny, r[i][1])), V::mul(nz, r[i][2])), zero);
        all = V::andm(all, up);
        any = V::orm(any, up);
    }
    R F = zero;
    if (V::mask(all) != 0) {
        R sum = zero;
        for (int i = 0; i < 4; ++i) {
            const R* a = r[i];
            const R* b = r[(i + 1) & 3];
            const R cx = V::sub(V::mul(a[1], b[2]), V::mul(a[2], b[1]));
            const R cy = V::sub(V::mul(a[2], b[0]), V::mul(a[0], b[2]));
            const R cz = V::sub(V::mul(a[0], b[1]), V::mul(a[1], b[0]));
            const R L2 = V::add(V::add(V::mul(cx, cx), V::mul(cy, cy)), V::mul(cz, cz));
            const R dot =
                V::add(V::add(V::mul(a[0], b[0]), V::mul(a[1], b[1])), V::mul(a[2], b[2]));
            const R nc = V::add(V::add(V::mul(nx, cx), V::mul(ny, cy)), V::mul(nz, cz));
            sum = V::add(sum, V::mul(angleOverLength<V>(L2, dot, all), nc));
        }
        F = V::mul(V::mul(V::set1(0.5f), V::andnotm(V::set1(-0.0f), sum)), V::set1(s.cellScale));
        // Only the whole cells above the horizon, and only finite values.
        F = V::andm(V::andm(all, V::le(F, V::set1(3.4028235e38f))), F);
    }
    const unsigned cut = V::mask(V::andnotm(all, V::andm(front, any)));
    if (cut != 0) {
        alignas(32) float fv[V::W];
        V::store(fv, F);
        for (int i = 0; i < V::W; ++i)
            if ((cut >> i) & 1u)
                fv[i] = kiv::pairExactFactor(s, p.qx[k + i], p.qy[k + i], p.qz[k + i],
                                             p.nx[k + i], p.ny[k + i], p.nz[k + i]);
        F = V::load(fv);
    }
    return F;
}

template <class V>
struct PairBlockValues {
    typename V::R dist, ux, uy, uz, f0, F;
};

// The values of the pairs with points k .. k + W - 1, every lane on its own.
template <class V>
inline PairBlockValues<V> pairBlock(const kiv::PairPoints& p, const kiv::PairShooter& s, int k) {
    using R = typename V::R;
    const R zero = V::zero(), one = V::set1(1.0f);
    const R dx = V::sub(V::load(p.qx + k), V::set1(s.P[0]));
    const R dy = V::sub(V::load(p.qy + k), V::set1(s.P[1]));
    const R dz = V::sub(V::load(p.qz + k), V::set1(s.P[2]));
    // The distance and direction round alike in every variant: they make the visibility ray
    // and the close test, whose answers must not hang on the instruction set.
    const R dist = V::sqrt(V::add(V::add(V::mul(dx, dx), V::mul(dy, dy)), V::mul(dz, dz)));
    // Zero direction for a zero distance (a NaN distance keeps its NaN direction).
    const R nonzero = V::neq(dist, zero);
    const R inv = V::div(one, dist);
    const R ux = V::andm(nonzero, V::mul(dx, inv));
    const R uy = V::andm(nonzero, V::mul(dy, inv));
    const R uz = V::andm(nonzero, V::mul(dz, inv));
    const R c = V::dot3(ux, V::set1(s.ns[0]), uy, V::set1(s.ns[1]), uz, V::set1(s.ns[2]));
    // clamp to [0, 1]: 1 when c >= 1, else 0 when c <= 0, else c (NaN stays).
    const R cs = V::select(V::ge(c, one), one, V::select(V::le(c, zero), zero, c));
    const R f0 = V::div(V::mul(cs, V::set1(s.A)), V::mul(dist, dist));
    if (s.cellCorners == 4) {
        // The exact form factor of the sample cell for every pair the shooter can reach; the
        // others get none, as from the disk.
        const R reach = V::gt(f0, zero);
        const R d[3] = {dx, dy, dz};
        const R F = V::mask(reach) != 0 ? exactCellFactor<V>(p, s, k, d, reach) : zero;
        return {dist, ux, uy, uz, f0, F};
    }
    const R sign = V::set1(-0.0f);
    const R cr = V::dot3(V::xorm(ux, sign), V::load(p.nx + k), V::xorm(uy, sign),
                         V::load(p.ny + k), V::xorm(uz, sign), V::load(p.nz + k));
    // a = tan^2 of the disk's half angle, G = f0 / (1 + a); the closed forms of shooting.h.
    const R a = V::mul(f0, V::set1(0.31830987f));
    const R a1 = V::add(a, one);
    const R G = V::div(f0, a1);
    // clamp to [-1, 1] as above.
    const R minusOne = V::set1(-1.0f);
    const R crc = V::select(V::ge(cr, one), one, V::select(V::le(cr, minusOne), minusOne, cr));
    // Wholly above the horizon: cr G; wholly below: 0; cut by it: the arc functions.
    const R clear = V::ge(V::mul(V::mul(crc, crc), a1), a);
    const R above = V::andm(clear, V::ge(crc, zero));
    const R below = V::andm(clear, V::le(crc, zero));
    R F = V::andm(above, V::mul(crc, G));
    const unsigned cut = V::mask(V::andnotm(V::orm(above, below), V::ge(f0, V::set1(1e-10f))));
    if (cut != 0) {
        alignas(32) float av[V::W], gv[V::W], cv[V::W], fv[V::W];
        V::store(av, a);
        V::store(gv, G);
        V::store(cv, crc);
        V::store(fv, F);
        for (int i = 0; i < V::W; ++i)
            if ((cut >> i) & 1u) fv[i] = kiv::pairArcFactor(av[i], gv[i], cv[i]);
        F = V::load(fv);
    }
    return {dist, ux, uy, uz, f0, F};
}

template <class V>
void pairValues(const kiv::PairPoints& p, const kiv::PairShooter& s, int k0, int n,
                kiv::PairValues& v) {
    for (int i = 0; i < n; i += V::W) {
        const PairBlockValues<V> b = pairBlock<V>(p, s, k0 + i);
        V::store(v.dist + i, b.dist);
        V::store(v.ux + i, b.ux);
        V::store(v.uy + i, b.uy);
        V::store(v.uz + i, b.uz);
        V::store(v.f0 + i, b.f0);
        V::store(v.F + i, b.F);
    }
}

// The lanes whose visibility ray (from the receiving point q against the direction u, up to
// tMax) hits one of the surfaces: the surface test of the visibility queries with the same
// operations in the same order, so the same answers.
template <class V>
inline unsigned rayHits(const kiv::PairOccluder* occ, int count, const typename V::R q[3],
                        const typename V::R d[3], typename V::R tMax) {
    using R = typename V::R;
    const R lowDen = V::set1(-0.001f), highDen = V::set1(0.001f);
    const R tMin = V::set1(0.002f), zero = V::zero();
    unsigned hit = 0;
    for (int c = 0; c < count; ++c) {
        const kiv::PairOccluder& o = occ[c];
        const R n0 = V::set1(o.n[0]), n1 = V::set1(o.n[1]), n2 = V::set1(o.n[2]);
        const R den = V::add(V::add(V::mul(n0, d[0]), V::mul(n1, d[1])), V::mul(n2, d[2]));
        const R parallel = V::andm(V::lt(lowDen, den), V::lt(den, highDen));
        const R np = V::add(V::add(V::mul(n0, q[0]), V::mul(n1, q[1])), V::mul(n2, q[2]));
        const R t = V::div(V::sub(V::set1(o.h), np), den);
        R ok = V::andnotm(parallel, V::andm(V::ge(t, tMin), V::le(t, tMax)));
        if (V::mask(ok) == 0) continue;
        const R at[3] = {V::add(q[0], V::mul(t, d[0])), V::add(q[1], V::mul(t, d[1])),
                         V::add(q[2], V::mul(t, d[2]))};
        const R c0 = at[o.axis0], c1 = at[o.axis1];
        ok = V::andm(ok, V::andm(V::andm(V::le(V::set1(o.lo0), c0), V::le(c0, V::set1(o.hi0))),
                                 V::andm(V::le(V::set1(o.lo1), c1), V::le(c1, V::set1(o.hi1)))));
        if (V::mask(ok) == 0) continue;
        const R uh = at[o.u], vh = at[o.v];
        R allPositive = ok, allOther = ok;
        for (int i = 0; i < o.corners; ++i) {
            const R edge = V::sub(V::mul(V::set1(o.du[i]), V::sub(vh, V::set1(o.pv[i]))),
                                  V::mul(V::set1(o.dv[i]), V::sub(uh, V::set1(o.pu[i]))));
            allPositive = V::andm(allPositive, V::gt(edge, zero));
            allOther = V::andm(allOther, V::le(edge, zero));
        }
        hit |= V::mask(V::orm(allPositive, allOther));
    }
    return hit;
}

template <class V>
std::uint64_t pairGuardedRun(const kiv::PairPoints& p, const kiv::PairShooter& s,
                             const kiv::PairEnergies& e, float closeLength,
                             const kiv::PairOccluder* occ, int occCount, int from, int to,
                             int& stop, unsigned& hitLanes) {
    using R = typename V::R;
    const R eps = V::set1(1e-10f), zero = V::zero(), one = V::set1(1.0f);
    const R Ur = V::set1(s.U[0]), Ug = V::set1(s.U[1]), Ub = V::set1(s.U[2]);
    const R close = V::set1(closeLength);
    const bool update = e.rr != nullptr;
    std::uint64_t queries = 0;
    for (int k = from; k < to; k += V::W) {
        const int n = to - k < V::W ? to - k : V::W;
        const unsigned valid = n == V::W ? (1u << V::W) - 1u : (1u << n) - 1u;
        const PairBlockValues<V> b = pairBlock<V>(p, s, k);
        const R f0ok = V::ge(b.f0, eps);
        const R lit = V::ge(b.F, eps);
        const R inside = V::load(p.inside + k);
        const unsigned vis = V::mask(V::andm(lit, V::gt(inside, zero))) & valid;
        if (occCount > 0 && vis != 0) {
            const R sign = V::set1(-0.0f);
            const R q[3] = {V::load(p.qx + k), V::load(p.qy + k), V::load(p.qz + k)};
            const R d[3] = {V::xorm(b.ux, sign), V::xorm(b.uy, sign), V::xorm(b.uz, sign)};
            const R tMax = V::sub(b.dist, V::set1(0.001f));
            const unsigned hits = rayHits<V>(occ, occCount, q, d, tMax) & vis;
            if (hits != 0) {
                // Something may be in the way: the caller judges this block pair by pair.
                stop = k;
                hitLanes = hits;
                return queries;
            }
        }
        const unsigned near = V::mask(V::lt(b.dist, close)) & vis;
        queries += static_cast<std::uint64_t>(__builtin_popcount(vis));
        // Skipped pairs keep the current energy; dark ones get zero; lit ones F U.
        R cr = V::select(f0ok, V::andm(lit, V::mul(b.F, Ur)), V::load(e.cr + k));
        R cg = V::select(f0ok, V::andm(lit, V::mul(b.F, Ug)), V::load(e.cg + k));
        R cb = V::select(f0ok, V::andm(lit, V::mul(b.F, Ub)), V::load(e.cb + k));
        // Only this run's points are written: the points after it may belong to another
        // thread.
        if (update) updateInsideLanes<V>(e, k, n, V::eq(inside, one), cr, cg, cb);
        storeFirst<V>(e.cr, k, n, cr);
        storeFirst<V>(e.cg, k, n, cg);
        storeFirst<V>(e.cb, k, n, cb);
        // Flags of four points at a time from a table: 1 reached but dark, 2 lit, 6 lit and
        // close.
        if (n == V::W) {
            for (int g = 0; g < V::W; g += 4) {
                const unsigned idx = ((vis >> g) & 15u) | (((near >> g) & 15u) << 4);
                __builtin_memcpy(e.flags + k + g, &kFlagWords.w[idx], 4);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const unsigned v = (vis >> i) & 1u, c = (near >> i) & 1u;
                e.flags[k + i] = static_cast<unsigned char>(1u + v * (1u + 4u * c));
            }
        }
    }
    stop = to;
    return queries;
}

template <class V>
std::uint64_t pairFreeRun(const kiv::PairPoints& p, const kiv::PairShooter& s,
                          const kiv::PairEnergies& e, float closeLength, int from, int to) {
    int stop = to;
    unsigned hitLanes = 0;
    return pairGuardedRun<V>(p, s, e, closeLength, nullptr, 0, from, to, stop, hitLanes);
}
