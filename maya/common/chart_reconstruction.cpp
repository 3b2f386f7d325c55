#include "maya/common/chart_reconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kiv::charts {
namespace {

// Sample points closer than this (in texels) to the polygon's outline count as on it; the
// solver puts border sample points exactly on the outline.
constexpr double kOnOutline = 0.05;
// Texels whose centre lies within this distance inside the outline, or outside it, may be
// moved to make two charts agree along a shared edge.
constexpr double kEdgeBand = 0.25;

enum class Place : std::uint8_t { Outside, Border, Inside };

// The texels of one chart inside the atlas, with each texel's place against the polygon.
class ChartView {
  public:
    ChartView(float* texels, int atlasWidth, int components, const Chart& chart)
        : texels_(texels), atlasWidth_(atlasWidth), components_(components), chart_(chart),
          place_(static_cast<std::size_t>(chart.width) * chart.height, Place::Inside) {
        classify();
    }

    int width() const { return chart_.width; }
    int height() const { return chart_.height; }
    bool contains(int i, int j) const { return i >= 0 && j >= 0 && i < width() && j < height(); }
    Place place(int i, int j) const { return place_[index(i, j)]; }
    bool sampled(int i, int j) const { return contains(i, j) && place(i, j) != Place::Outside; }
    float* at(int i, int j) const {
        return texels_ + (static_cast<std::size_t>(chart_.y + j) * atlasWidth_ + chart_.x + i) *
                             components_;
    }
    int components() const { return components_; }
    int colourComponents() const { return std::min(components_, 3); }
    std::size_t index(int i, int j) const { return static_cast<std::size_t>(j) * width() + i; }
    const Chart& chart() const { return chart_; }

    // Displayed value at a texel-space point (linear filtering between texel centres, clamped
    // to the chart), and the four texels with their weights.
    struct Footprint {
        int i[4];
        int j[4];
        double w[4];
    };
    Footprint footprint(const TexelPoint& p) const {
        const double fx = p.x - 0.5 - chart_.x, fy = p.y - 0.5 - chart_.y;
        int i0 = static_cast<int>(std::floor(fx)), j0 = static_cast<int>(std::floor(fy));
        double ax = fx - i0, ay = fy - j0;
        auto clampAxis = [](int& a0, double& f, int n) {
            if (a0 < 0) {
                a0 = 0;
                f = 0.0;
            } else if (a0 >= n - 1) {
                a0 = std::max(n - 1, 0);
                f = 0.0;
            }
        };
        clampAxis(i0, ax, width());
        clampAxis(j0, ay, height());
        const int i1 = std::min(i0 + 1, width() - 1), j1 = std::min(j0 + 1, height() - 1);
        return {{i0, i1, i0, i1},
                {j0, j0, j1, j1},
                {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay}};
    }
    double displayed(const TexelPoint& p, int c) const {
        const Footprint f = footprint(p);
        double v = 0.0;
        for (int k = 0; k < 4; ++k) v += f.w[k] * at(f.i[k], f.j[k])[c];
        return v;
    }

    // Signed distance (texels, positive inside) of texel (i, j)'s centre from the outline.
    double depth(int i, int j) const { return depth_.empty() ? 1e9 : depth_[index(i, j)]; }

  private:
    void classify() {
        const std::vector<TexelPoint>& o = chart_.outline;
        double area = 0.0;
        for (std::size_t k = 0; k < o.size(); ++k) {
            const TexelPoint& a = o[k];
            const TexelPoint& b = o[(k + 1) % o.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // Without a usable outline every texel counts as a sample inside the polygon.
        if (o.size() < 3 || std::fabs(area) < 1e-9) return;
        const double orientation = area > 0 ? 1.0 : -1.0;
        depth_.assign(place_.size(), 0.0);
        for (int j = 0; j < height(); ++j) {
            for (int i = 0; i < width(); ++i) {
                const double px = chart_.x + i + 0.5, py = chart_.y + j + 0.5;
                double d = 1e9;
                for (std::size_t k = 0; k < o.size(); ++k) {
                    const TexelPoint& a = o[k];
                    const TexelPoint& b = o[(k + 1) % o.size()];
                    const double ex = b.x - a.x, ey = b.y - a.y;
                    const double len = std::hypot(ex, ey);
                    if (len < 1e-12) continue;
                    d = std::min(d, orientation * (ex * (py - a.y) - ey * (px - a.x)) / len);
                }
                depth_[index(i, j)] = d;
                place_[index(i, j)] = d < -kOnOutline ? Place::Outside
                                      : d <= kOnOutline ? Place::Border
                                                        : Place::Inside;
            }
        }
    }

    float* texels_;
    int atlasWidth_;
    int components_;
    const Chart& chart_;
    std::vector<Place> place_;
    std::vector<double> depth_;
};

double brightness(const float* t, int n) {
    double s = 0.0;
    for (int c = 0; c < n; ++c) s += t[c];
    return s;
}
double brightness3(const double* t, int n) {
    double s = 0.0;
    for (int c = 0; c < n; ++c) s += t[c];
    return s;
}

// Replaces samples that lie far beyond all their neighbouring samples with the neighbours'
// per-channel median. Decided on the values as they were before any replacement.
std::size_t removeOutliers(ChartView& view, double factor) {
    const int n = view.colourComponents();
    double top = 0.0;
    for (int j = 0; j < view.height(); ++j)
        for (int i = 0; i < view.width(); ++i)
            if (view.sampled(i, j)) top = std::max(top, brightness(view.at(i, j), n));
    const double floor = top * 1e-4;  // differences among near-black samples are no outliers
    struct Change {
        int i, j;
        float value[3];
    };
    std::vector<Change> changes;
    std::vector<float> channel[3];
    for (int j = 0; j < view.height(); ++j) {
        for (int i = 0; i < view.width(); ++i) {
            if (!view.sampled(i, j)) continue;
            double lo = 1e300, hi = -1e300;
            int count = 0;
            for (auto& ch : channel) ch.clear();
            for (int dj = -1; dj <= 1; ++dj) {
                for (int di = -1; di <= 1; ++di) {
                    if ((di == 0 && dj == 0) || !view.sampled(i + di, j + dj)) continue;
                    const float* t = view.at(i + di, j + dj);
                    const double b = brightness(t, n);
                    lo = std::min(lo, b);
                    hi = std::max(hi, b);
                    for (int c = 0; c < n; ++c) channel[c].push_back(t[c]);
                    ++count;
                }
            }
            if (count < 3) continue;
            const double b = brightness(view.at(i, j), n);
            const bool dark = b < lo / factor - floor;
            const bool bright = b > hi * factor + floor;
            if (!dark && !bright) continue;
            Change change{i, j, {0, 0, 0}};
            for (int c = 0; c < n; ++c) {
                auto mid = channel[c].begin() + channel[c].size() / 2;
                std::nth_element(channel[c].begin(), mid, channel[c].end());
                change.value[c] = *mid;
            }
            changes.push_back(change);
        }
    }
    for (const Change& change : changes)
        for (int c = 0; c < n; ++c) view.at(change.i, change.j)[c] = change.value[c];
    return changes.size();
}

// Solves the n x n system m x = b (b holds three right-hand sides, row-major n x 3) by
// elimination with partial pivoting. False when a pivot is too small relative to the
// diagonal's scale (the samples do not determine the fit).
bool solve(int n, double m[6][6], double b[6][3]) {
    double scale = 0.0;
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(m[i][i]));
    if (!(scale > 0.0)) return false;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-9 * scale) return false;
        if (pivot != col) {
            std::swap(m[pivot], m[col]);
            std::swap(b[pivot], b[col]);
        }
        for (int r = col + 1; r < n; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < n; ++k) m[r][k] -= f * m[col][k];
            for (int c = 0; c < 3; ++c) b[r][c] -= f * b[col][c];
        }
    }
    for (int r = n - 1; r >= 0; --r)
        for (int c = 0; c < 3; ++c) {
            double v = b[r][c];
            for (int k = r + 1; k < n; ++k) v -= m[r][k] * b[k][c];
            b[r][c] = v / m[r][r];
        }
    return true;
}

// Weighted least-squares fit of a quadratic in world distances to the samples around texel
// (i, j), evaluated at (i, j): the window reaches `radius` texels, growing up to `maxRadius`
// while it holds too few samples. With too few samples for a quadratic (or samples that do
// not determine one, such as two rows beside an edge) the fit is linear, then a weighted mean.
// `insideOnly` leaves out the samples on the polygon's outline; `minTerms` 3 refuses the mean.
// False when nothing fits.
// Near a shadow edge the fit's weights narrow across the edge and widen along it, so that the
// steps along the edge still even out but the edge itself is not spread over the samples
// beside it: the across sigma shrinks by up to kNarrowAcross, the along sigma grows by up to
// kWidenAlong, as far as the samples around show one clear direction of change
// (the coherence of their gradients) that is strong against the light's level (a change of
// kEdgeContrast of the level per sample counts half).
constexpr double kNarrowAcross = 0.6;
constexpr double kWidenAlong = 0.3;
constexpr double kEdgeContrast = 0.2;

// An orientation of the fit's weights: across (unit, in the fit's coordinates) is the
// direction of the strongest change, and `strength` (0 to 1) how much narrower the weights are
// across it than along it.
struct Orientation {
    double acrossX = 1.0, acrossY = 0.0, strength = 0.0;
};

bool fitAt(const ChartView& view, int i, int j, double sigma, bool insideOnly, int radius,
           int maxRadius, int minTerms, double result[3], const Orientation& orientation = {}) {
    const double sigmaAcross = sigma * (1.0 - kNarrowAcross * orientation.strength);
    const double sigmaAlong = sigma * (1.0 + kWidenAlong * orientation.strength);
    const int n = view.colourComponents();
    const Chart& chart = view.chart();
    const double sx = chart.spacingX > 0 ? chart.spacingX : 1.0;
    const double sy = chart.spacingY > 0 ? chart.spacingY : 1.0;
    const double mean = std::sqrt(sx * sy);
    for (int R = radius; R <= maxRadius; ++R) {
        // Terms: 1, x, y, x^2, x y, y^2 (quadratic), the first three (linear), the first.
        for (int terms : {6, 3, 1}) {
            // The mean only stands in for a fit where the window cannot grow further.
            if (terms < minTerms || (terms == 1 && R < maxRadius)) break;
            double m[6][6] = {}, b[6][3] = {};
            int used = 0;
            for (int dj = -R; dj <= R; ++dj) {
                for (int di = -R; di <= R; ++di) {
                    const int ni = i + di, nj = j + dj;
                    if (!view.sampled(ni, nj)) continue;
                    if (insideOnly && view.place(ni, nj) != Place::Inside) continue;
                    const double x = di * sx / mean, y = dj * sy / mean;
                    const double a = x * orientation.acrossX + y * orientation.acrossY;
                    const double t = y * orientation.acrossX - x * orientation.acrossY;
                    const double w = std::exp(-(a * a) / (2.0 * sigmaAcross * sigmaAcross) -
                                              (t * t) / (2.0 * sigmaAlong * sigmaAlong));
                    const double f[6] = {1.0, x, y, x * x, x * y, y * y};
                    for (int r = 0; r < terms; ++r) {
                        for (int k = 0; k < terms; ++k) m[r][k] += w * f[r] * f[k];
                        for (int c = 0; c < n; ++c) b[r][c] += w * f[r] * view.at(ni, nj)[c];
                    }
                    ++used;
                }
            }
            const int needed = terms == 6 ? 9 : terms == 3 ? 4 : 1;
            if (used < needed || !solve(terms, m, b)) continue;
            for (int c = 0; c < n; ++c) result[c] = std::max(0.0, b[0][c]);
            return true;
        }
    }
    return false;
}

// Samples on the polygon's outline have their receiving points so close to the neighbouring
// polygons (moved inwards by a fraction of a millimetre in a scene measured in millimetres)
// that the solver's rays towards the shooters often graze those polygons and count as hidden:
// the border samples where a wall meets the floor, or a block's faces meet, come out at a
// third to a half of the light just inside. Such a sample, darker than the light continued
// from the inside samples by more than kDarkBorder, takes the continued value instead.
constexpr double kDarkBorder = 0.7;

std::size_t repairBorders(ChartView& view, double sigma) {
    const int n = view.colourComponents();
    bool anyInside = false;
    for (int j = 0; j < view.height() && !anyInside; ++j)
        for (int i = 0; i < view.width() && !anyInside; ++i)
            anyInside = view.place(i, j) == Place::Inside;
    if (!anyInside) return 0;
    struct Change {
        int i, j;
        double value[3];
    };
    std::vector<Change> changes;
    for (int j = 0; j < view.height(); ++j) {
        for (int i = 0; i < view.width(); ++i) {
            if (!view.sampled(i, j) || view.place(i, j) != Place::Border) continue;
            // Only where the polygon has inside samples right behind the border (not at the
            // sharp tip of a thin triangle, where the continuation would be a guess).
            int behind = 0;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di)
                    behind += view.contains(i + di, j + dj) && view.place(i + di, j + dj) == Place::Inside;
            if (behind < 1) continue;
            Change change{i, j, {0, 0, 0}};
            if (!fitAt(view, i, j, sigma, true, 2, 2, 3, change.value)) continue;
            const double predicted = brightness3(change.value, n);
            if (brightness(view.at(i, j), n) >= kDarkBorder * predicted) continue;
            changes.push_back(change);
        }
    }
    for (const Change& change : changes)
        for (int c = 0; c < n; ++c) view.at(change.i, change.j)[c] = static_cast<float>(change.value[c]);
    return changes.size();
}

// Re-estimates every sample by the local quadratic fit over the 5 x 5 samples around it. Light
// that varies like a quadratic keeps its values; variations from one sample to the next (the
// lattice that shooting points close to a surface leave, noisy samples, the steps along a
// shadow edge) are evened out; across a clear edge the weights narrow (orientationAt), so a
// straight edge keeps its samples on both sides.
// The orientation of the light around sample (i, j), from the structure tensor of the
// brightness gradients of the 3 x 3 samples around it (in world distances).
Orientation orientationAt(const ChartView& view, int i, int j) {
    const int n = view.colourComponents();
    const Chart& chart = view.chart();
    const double sx = chart.spacingX > 0 ? chart.spacingX : 1.0;
    const double sy = chart.spacingY > 0 ? chart.spacingY : 1.0;
    const double mean = std::sqrt(sx * sy);
    auto b = [&](int a, int c) { return brightness(view.at(a, c), n); };
    double jxx = 0, jxy = 0, jyy = 0, level = 0;
    int count = 0;
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int ci = i + di, cj = j + dj;
            if (!view.sampled(ci, cj)) continue;
            level += b(ci, cj);
            ++count;
            double gx = 0, gy = 0;
            if (view.sampled(ci + 1, cj) && view.sampled(ci - 1, cj))
                gx = 0.5 * (b(ci + 1, cj) - b(ci - 1, cj));
            if (view.sampled(ci, cj + 1) && view.sampled(ci, cj - 1))
                gy = 0.5 * (b(ci, cj + 1) - b(ci, cj - 1));
            gx /= sx / mean;
            gy /= sy / mean;
            jxx += gx * gx;
            jxy += gx * gy;
            jyy += gy * gy;
        }
    Orientation o;
    if (count == 0) return o;
    level /= count;
    const double trace = jxx + jyy;
    if (!(trace > 0.0) || !(level > 0.0)) return o;
    const double diff = std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy);
    const double l1 = 0.5 * (trace + diff), l2 = 0.5 * (trace - diff);
    const double coherence = (l1 - l2) / (l1 + l2);
    // The eigenvector of the larger eigenvalue: the direction of the strongest change.
    double ex = jxy, ey = l1 - jxx;
    if (std::fabs(ex) + std::fabs(ey) < 1e-12 * trace) {
        ex = jxx >= jyy ? 1.0 : 0.0;
        ey = jxx >= jyy ? 0.0 : 1.0;
    }
    const double len = std::hypot(ex, ey);
    o.acrossX = ex / len;
    o.acrossY = ey / len;
    const double contrast = std::sqrt(l1 / count) / level;
    const double edge = contrast * contrast / (contrast * contrast + kEdgeContrast * kEdgeContrast);
    o.strength = coherence * coherence * edge;
    return o;
}

void fitSamples(ChartView& view, double sigma) {
    const int n = view.colourComponents();
    std::vector<float> out(static_cast<std::size_t>(view.width()) * view.height() * 3, 0.0f);
    for (int j = 0; j < view.height(); ++j) {
        for (int i = 0; i < view.width(); ++i) {
            if (!view.sampled(i, j)) continue;
            double result[3] = {0, 0, 0};
            for (int c = 0; c < n; ++c) result[c] = view.at(i, j)[c];
            fitAt(view, i, j, sigma, false, 2, 2, 1, result, orientationAt(view, i, j));
            for (int c = 0; c < n; ++c) out[view.index(i, j) * 3 + c] = static_cast<float>(result[c]);
        }
    }
    for (int j = 0; j < view.height(); ++j)
        for (int i = 0; i < view.width(); ++i)
            if (view.sampled(i, j))
                for (int c = 0; c < n; ++c) view.at(i, j)[c] = out[view.index(i, j) * 3 + c];
}

// Gives the texels outside the polygon values continued from the samples inside it, ring after
// ring: each texel takes the mean of its known edge neighbours (corner neighbours when it has
// none), each continued linearly by the step towards it when the texel beyond is known too.
constexpr double kKeepOutsideLow = 0.5;
constexpr double kKeepOutsideHigh = 1.25;

std::size_t fillOutside(ChartView& view) {
    const int n = view.colourComponents();
    std::vector<std::uint8_t> known(static_cast<std::size_t>(view.width()) * view.height(), 0);
    bool anyKnown = false;
    for (int j = 0; j < view.height(); ++j)
        for (int i = 0; i < view.width(); ++i)
            if (view.sampled(i, j)) known[view.index(i, j)] = 1, anyKnown = true;
    if (!anyKnown) return 0;
    auto isKnown = [&](int i, int j) { return view.contains(i, j) && known[view.index(i, j)]; };
    static constexpr int kEdge[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr int kCorner[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    std::size_t total = 0;
    struct Fill {
        int i, j;
        float value[3];
    };
    std::vector<Fill> ring;
    for (;;) {
        ring.clear();
        for (int j = 0; j < view.height(); ++j) {
            for (int i = 0; i < view.width(); ++i) {
                if (isKnown(i, j)) continue;
                // Continued values where the texel beyond the neighbour is known too, else
                // the neighbours' own values.
                double sum[3] = {0, 0, 0}, flat[3] = {0, 0, 0};
                int found = 0, continued = 0;
                for (const auto* offsets : {kEdge, kCorner}) {
                    for (int k = 0; k < 4; ++k) {
                        const int ni = i + offsets[k][0], nj = j + offsets[k][1];
                        if (!isKnown(ni, nj)) continue;
                        const int bi = ni + offsets[k][0], bj = nj + offsets[k][1];
                        const float* a = view.at(ni, nj);
                        if (isKnown(bi, bj)) {
                            const float* b = view.at(bi, bj);
                            for (int c = 0; c < n; ++c) {
                                const double near = a[c];
                                sum[c] += std::max(0.0, std::clamp(2.0 * near - b[c], 0.5 * near, 1.5 * near));
                            }
                            ++continued;
                        }
                        for (int c = 0; c < n; ++c) flat[c] += a[c];
                        ++found;
                    }
                    if (found > 0) break;
                }
                if (found == 0) continue;
                Fill f{i, j, {0, 0, 0}};
                for (int c = 0; c < n; ++c)
                    f.value[c] = static_cast<float>(continued > 0 ? sum[c] / continued : flat[c] / found);
                // The solver gives an outside point next to a lit inside one the light that
                // reaches it unhindered, which is right in open light but wrong behind an
                // occluder (bright streaks), and leaves the others black. A value close to the
                // continued one is kept; others are replaced.
                const double own = brightness(view.at(i, j), n), cont = brightness(f.value, n);
                if (own >= kKeepOutsideLow * cont && own <= kKeepOutsideHigh * cont)
                    for (int c = 0; c < n; ++c) f.value[c] = view.at(i, j)[c];
                ring.push_back(f);
            }
        }
        if (ring.empty()) break;
        for (const Fill& f : ring) {
            for (int c = 0; c < n; ++c) view.at(f.i, f.j)[c] = f.value[c];
            known[view.index(f.i, f.j)] = 1;
        }
        total += ring.size();
    }
    return total;
}

TexelPoint lerp(const TexelPoint& a, const TexelPoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Moves the texels of both charts along each shared edge (those on or outside the outline
// there) until each chart's displayed value along the edge is the mean of the two sides'
// values before matching.
std::size_t matchEdges(std::vector<ChartView>& views, const std::vector<int>& viewOf,
                       const std::vector<SharedEdge>& edges) {
    struct Target {
        int view;
        TexelPoint at;
        double value[3];
    };
    std::vector<Target> targets;
    std::size_t matched = 0;
    for (const SharedEdge& e : edges) {
        if (e.first < 0 || e.second < 0 || e.first >= static_cast<int>(viewOf.size()) ||
            e.second >= static_cast<int>(viewOf.size()) || e.first == e.second)
            continue;
        const int a = viewOf[static_cast<std::size_t>(e.first)];
        const int b = viewOf[static_cast<std::size_t>(e.second)];
        if (a < 0 || b < 0) continue;
        const ChartView& va = views[static_cast<std::size_t>(a)];
        const ChartView& vb = views[static_cast<std::size_t>(b)];
        const int n = va.colourComponents();
        const double length = std::max(std::hypot(e.firstTo.x - e.firstFrom.x, e.firstTo.y - e.firstFrom.y),
                                       std::hypot(e.secondTo.x - e.secondFrom.x, e.secondTo.y - e.secondFrom.y));
        if (!std::isfinite(length)) continue;
        const int samples = static_cast<int>(std::min(4096.0, std::ceil(length * 2.0))) + 1;
        for (int s = 0; s < samples; ++s) {
            const double t = samples > 1 ? static_cast<double>(s) / (samples - 1) : 0.5;
            const TexelPoint pa = lerp(e.firstFrom, e.firstTo, t);
            const TexelPoint pb = lerp(e.secondFrom, e.secondTo, t);
            Target ta{a, pa, {0, 0, 0}}, tb{b, pb, {0, 0, 0}};
            for (int c = 0; c < n; ++c) {
                const double mean = 0.5 * (va.displayed(pa, c) + vb.displayed(pb, c));
                ta.value[c] = tb.value[c] = mean;
            }
            targets.push_back(ta);
            targets.push_back(tb);
        }
        ++matched;
    }
    if (targets.empty()) return 0;
    // Each target asks the texels of its footprint that may move for the difference, in
    // proportion to their weights; a few sweeps settle texels that several targets share.
    constexpr int kSweeps = 8;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        for (const Target& t : targets) {
            ChartView& v = views[static_cast<std::size_t>(t.view)];
            const ChartView::Footprint f = v.footprint(t.at);
            double movable[4];
            double norm = 0.0;
            for (int k = 0; k < 4; ++k) {
                movable[k] = v.depth(f.i[k], f.j[k]) <= kEdgeBand ? f.w[k] : 0.0;
                norm += movable[k] * movable[k];
            }
            if (norm < 1e-12) continue;
            for (int c = 0; c < v.colourComponents(); ++c) {
                const double r = t.value[c] - v.displayed(t.at, c);
                for (int k = 0; k < 4; ++k) {
                    if (movable[k] == 0.0) continue;
                    float& texel = v.at(f.i[k], f.j[k])[c];
                    texel = static_cast<float>(std::max(0.0, texel + r * movable[k] / norm));
                }
            }
        }
    }
    return matched;
}

bool fits(const Chart& c, int width, int height) {
    return c.width > 0 && c.height > 0 && c.x >= 0 && c.y >= 0 && c.x <= width - c.width &&
           c.y <= height - c.height;
}

}  // namespace

ReconstructionReport reconstructCharts(float* texels, int width, int height, int components,
                                       const std::vector<Chart>& charts,
                                       const std::vector<SharedEdge>& edges,
                                       const ReconstructionOptions& options) {
    ReconstructionReport report;
    if (texels == nullptr || width <= 0 || height <= 0 || components <= 0) return report;
    std::vector<ChartView> views;
    std::vector<int> viewOf(charts.size(), -1);
    views.reserve(charts.size());
    for (std::size_t k = 0; k < charts.size(); ++k) {
        if (!fits(charts[k], width, height)) continue;
        viewOf[k] = static_cast<int>(views.size());
        views.emplace_back(texels, width, components, charts[k]);
    }
    report.chartsUsed = views.size();
    for (ChartView& view : views) {
        if (options.despeckle) {
            report.outliers += removeOutliers(view, options.outlierFactor);
            report.bordersRepaired += repairBorders(view, options.smoothingSigma);
        }
        if (options.smooth && options.smoothingSigma > 0.0)
            fitSamples(view, options.smoothingSigma);
        if (options.fillOutside) report.outsideFilled += fillOutside(view);
    }
    if (options.matchSharedEdges) report.edgesMatched = matchEdges(views, viewOf, edges);
    return report;
}

// ---- Building the plain data ----

namespace {

WorldPoint sub(const WorldPoint& a, const WorldPoint& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const WorldPoint& a, const WorldPoint& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const WorldPoint& a) { return std::sqrt(dot(a, a)); }

// Newell's normal of a polygon, unit length (zero for a degenerate one).
WorldPoint planeNormal(const std::vector<WorldPoint>& p) {
    WorldPoint n{0, 0, 0};
    for (std::size_t k = 0; k < p.size(); ++k) {
        const WorldPoint& a = p[k];
        const WorldPoint& b = p[(k + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double len = norm(n);
    if (!(len > 0.0) || !std::isfinite(len)) return {0, 0, 0};
    return {n[0] / len, n[1] / len, n[2] / len};
}

}  // namespace

bool chartOfPolygon(const PlacedPolygon& polygon, int width, int height, Chart& chart) {
    const std::size_t n = std::min({polygon.u.size(), polygon.v.size(), polygon.corners.size()});
    if (n < 3 || width <= 0 || height <= 0) return false;
    chart = Chart{};
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(polygon.u[k]) || !std::isfinite(polygon.v[k])) return false;
        const TexelPoint p{double(polygon.u[k]) * width, (1.0 - double(polygon.v[k])) * height};
        chart.outline.push_back(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The extreme coordinates sit on the centres of the block's outer texels.
    chart.x = static_cast<int>(std::lround(minX - 0.5));
    chart.y = static_cast<int>(std::lround(minY - 0.5));
    chart.width = static_cast<int>(std::lround(maxX - 0.5)) - chart.x + 1;
    chart.height = static_cast<int>(std::lround(maxY - 0.5)) - chart.y + 1;
    if (!fits(chart, width, height)) return false;

    // Texel space maps affinely onto the polygon's plane: from the corner triangle with the
    // largest area in texel space, the world steps of one texel along x and along y.
    double best = 0.0;
    std::size_t bi = 0, bj = 1, bk = 2;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                const TexelPoint &a = chart.outline[i], &b = chart.outline[j], &c = chart.outline[k];
                const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
                if (area > best) best = area, bi = i, bj = j, bk = k;
            }
    if (best > 1e-9) {
        const TexelPoint &a = chart.outline[bi], &b = chart.outline[bj], &c = chart.outline[bk];
        const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
        const double det = e1x * e2y - e2x * e1y;
        const WorldPoint d1 = sub(polygon.corners[bj], polygon.corners[bi]);
        const WorldPoint d2 = sub(polygon.corners[bk], polygon.corners[bi]);
        // [stepX stepY] = [d1 d2] * inverse([e1 e2]).
        WorldPoint stepX, stepY;
        for (int r = 0; r < 3; ++r) {
            stepX[r] = (d1[r] * e2y - d2[r] * e1y) / det;
            stepY[r] = (-d1[r] * e2x + d2[r] * e1x) / det;
        }
        const double sx = norm(stepX), sy = norm(stepY);
        if (std::isfinite(sx) && std::isfinite(sy) && sx > 0.0 && sy > 0.0) {
            chart.spacingX = sx;
            chart.spacingY = sy;
        }
    }
    return true;
}

std::vector<SharedEdge> findSharedEdges(const std::vector<PlacedPolygon>& polygons,
                                        const std::vector<int>& chartIndex,
                                        const std::vector<Chart>& charts) {
    struct Edge {
        std::size_t polygon;
        std::size_t from, to;  // corner indices
        WorldPoint mid;
        double length;
    };
    std::vector<Edge> list;
    std::vector<WorldPoint> normals(polygons.size(), WorldPoint{0, 0, 0});
    double longest = 0.0;
    for (std::size_t p = 0; p < polygons.size() && p < chartIndex.size(); ++p) {
        const int ci = chartIndex[p];
        if (ci < 0 || ci >= static_cast<int>(charts.size())) continue;
        const std::vector<WorldPoint>& c = polygons[p].corners;
        if (c.size() < 3 || charts[static_cast<std::size_t>(ci)].outline.size() != c.size()) continue;
        normals[p] = planeNormal(c);
        if (norm(normals[p]) == 0.0) continue;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const std::size_t k1 = (k + 1) % c.size();
            const double length = norm(sub(c[k1], c[k]));
            if (!(length > 0.0) || !std::isfinite(length)) continue;
            list.push_back({p, k, k1,
                            {(c[k][0] + c[k1][0]) / 2, (c[k][1] + c[k1][1]) / 2,
                             (c[k][2] + c[k1][2]) / 2},
                            length});
            longest = std::max(longest, length);
        }
    }
    std::sort(list.begin(), list.end(), [](const Edge& a, const Edge& b) { return a.mid[0] < b.mid[0]; });
    constexpr double kSame = 1e-3;  // of the edge's length: how close matching ends must be
    std::vector<SharedEdge> shared;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Edge& a = list[i];
        for (std::size_t j = i + 1; j < list.size() && list[j].mid[0] - a.mid[0] <= kSame * longest; ++j) {
            const Edge& b = list[j];
            if (a.polygon == b.polygon) continue;
            const PlacedPolygon& pa = polygons[a.polygon];
            const PlacedPolygon& pb = polygons[b.polygon];
            if (pa.material != pb.material) continue;
            const double tol = kSame * std::min(a.length, b.length);
            const WorldPoint &a0 = pa.corners[a.from], &a1 = pa.corners[a.to];
            const WorldPoint &b0 = pb.corners[b.from], &b1 = pb.corners[b.to];
            bool reversed;
            if (norm(sub(a0, b1)) <= tol && norm(sub(a1, b0)) <= tol)
                reversed = true;
            else if (norm(sub(a0, b0)) <= tol && norm(sub(a1, b1)) <= tol)
                reversed = false;
            else
                continue;
            // One plane: the same facing, and each polygon's corners on the other's plane.
            const WorldPoint& na = normals[a.polygon];
            const WorldPoint& nb = normals[b.polygon];
            if (dot(na, nb) < 0.9995) continue;
            bool flat = true;
            for (const WorldPoint& q : pb.corners)
                if (std::fabs(dot(sub(q, a0), na)) > tol) flat = false;
            if (!flat) continue;
            const Chart& ca = charts[static_cast<std::size_t>(chartIndex[a.polygon])];
            const Chart& cb = charts[static_cast<std::size_t>(chartIndex[b.polygon])];
            SharedEdge e;
            e.first = chartIndex[a.polygon];
            e.second = chartIndex[b.polygon];
            e.firstFrom = ca.outline[a.from];
            e.firstTo = ca.outline[a.to];
            e.secondFrom = cb.outline[reversed ? b.to : b.from];
            e.secondTo = cb.outline[reversed ? b.from : b.to];
            shared.push_back(e);
        }
    }
    return shared;
}

double fillRatio(int width, int height, const std::vector<Chart>& charts) {
    if (width <= 0 || height <= 0) return 0.0;
    std::vector<std::uint8_t> used(static_cast<std::size_t>(width) * height, 0);
    std::size_t count = 0;
    for (const Chart& c : charts) {
        if (!fits(c, width, height)) continue;
        for (int j = c.y; j < c.y + c.height; ++j)
            for (int i = c.x; i < c.x + c.width; ++i) {
                std::uint8_t& u = used[static_cast<std::size_t>(j) * width + i];
                count += u == 0;
                u = 1;
            }
    }
    return static_cast<double>(count) / (static_cast<double>(width) * height);
}

}  // namespace kiv::charts
