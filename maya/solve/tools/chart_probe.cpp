// Measures what the reconstruction of solved float textures does to the light a viewer sees.
//
//   kiv_chart_probe KIVBATCH OUTDIR
//       Solves two floors made of many polygons (quads of several sizes, thin triangles, a
//       trapezoid) under one point light, the second with floating blockers, with the solve
//       command's own script writer and KivBatch. Each floor is drawn from above the way the
//       viewport shows the texture (linear filtering of the atlas) without and with the
//       reconstruction, and compared at every pixel with the exact irradiance
//       E = I cos(theta) / r^2 (zero where a blocker hides the light). Prints the errors and
//       writes PNG pictures of the floor, of the errors and of the atlas into OUTDIR.
//   kiv_chart_probe --result SCRIPT RESULT OUTDIR NAME
//       Writes the atlas of an existing solve before and after (NAME_atlas_*.png).
//   Either form may start with --sigma S (the width of the fit's weights, in samples).
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "maya/solve/float_textures.h"
#include "maya/solve/result_reader.h"
#include "maya/solve/script_writer.h"
#include "maya/solve/solver_process.h"

using namespace kiv::solve;
using Vec = std::array<double, 3>;

namespace {

struct Polygon {
    std::vector<Vec> corners;
    std::string material;
    int group = 0;
};

struct Scene {
    std::vector<Polygon> polygons;
    Vec light{};
    double power = 0.0;  // total power; intensity = power / (4 pi)
};

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A polygon of the plane y = h from (x, z) corners, wound to face +y or -y.
Polygon flat(std::vector<std::array<double, 2>> xz, double h, bool up, const std::string& material,
             int group) {
    Polygon p;
    for (auto& c : xz) p.corners.push_back({c[0], h, c[1]});
    const Vec n = cross(sub(p.corners[1], p.corners[0]), sub(p.corners.back(), p.corners[0]));
    if ((n[1] > 0) != up) std::reverse(p.corners.begin(), p.corners.end());
    p.material = material;
    p.group = group;
    return p;
}

Scene floorScene(bool blockers) {
    Scene s;
    auto floor = [&](std::vector<std::array<double, 2>> xz) {
        s.polygons.push_back(flat(std::move(xz), 0.0, true, "floor", 0));
    };
    // Quads of different sizes, so that neighbours have different sample spacings.
    floor({{0, 0}, {1.3, 0}, {1.3, 2}, {0, 2}});
    floor({{1.3, 0}, {2.5, 0}, {2.5, 2}, {1.3, 2}});
    floor({{2.5, 0}, {4, 0}, {4, 1.1}, {2.5, 1.1}});
    floor({{2.5, 1.1}, {4, 1.1}, {4, 2}, {2.5, 2}});
    // A strip cut along its diagonal: two long thin triangles.
    floor({{0, 2}, {4, 2}, {4, 2.5}});
    floor({{0, 2}, {4, 2.5}, {0, 2.5}});
    // Two triangles, a trapezoid and a triangle above them.
    floor({{0, 2.5}, {2, 2.5}, {2, 4}});
    floor({{0, 2.5}, {2, 4}, {0, 4}});
    floor({{2, 2.5}, {4, 2.5}, {4, 4}, {2.6, 4}});
    floor({{2, 2.5}, {2.6, 4}, {2, 4}});
    if (blockers) {
        // A slab and a thin rail floating above the floor, facing down.
        s.polygons.push_back(flat({{1.5, 0.6}, {2.3, 0.6}, {2.3, 1.0}, {1.5, 1.0}}, 0.6, false, "block", 1));
        s.polygons.push_back(flat({{0.3, 3.0}, {3.7, 3.0}, {3.7, 3.06}, {0.3, 3.06}}, 0.5, false, "block", 1));
    }
    s.light = {1.2, 1.2, 1.6};
    s.power = 4.0 * 3.14159265358979 * 1.0;
    return s;
}

void writeScript(const Scene& s, const std::string& path, const std::string& dir) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    ScriptWriter w(f);
    SolveArguments args;
    args.interval = 0.2f;
    args.surveyInterval = 0.2f;
    args.convergence = 0.95f;
    args.maxShootCount = 100;
    args.directLightShoot = 1;
    args.indirectLightShoot = 0;
    w.header(args);
    w.surfaceStack();
    for (const char* name : {"floor", "block"}) {
        MaterialRecord m;
        m.name = name;
        m.diffuse = {0.5f, 0.5f, 0.5f};
        w.material(m);
    }
    w.endMaterials();
    for (const Polygon& p : s.polygons) {
        PolygonRecord r;
        r.tag.name = p.material;
        r.groupId = p.group;
        r.vertexCount = int(p.corners.size());
        for (std::size_t k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                r.positions[k][c] = float(p.corners[std::min(k, p.corners.size() - 1)][std::size_t(c)]);
        r.interval = args.interval;
        w.polygon(r);
    }
    w.endSurfaces();
    ExportState state;
    const float e = float(s.power);
    w.pointLight({{e, e, e}, s.light}, state);
    w.instanceCounts();
    w.solveTail(state, dir + "/");
    std::fclose(f);
}

// The polygons of a script, read back from its surface lines.
std::vector<Polygon> readScriptPolygons(const std::string& path) {
    std::ifstream in(path);
    std::vector<Polygon> out;
    std::string line, material;
    int group = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name;
        int code = 0;
        ls >> name >> code;
        if (code == 62) ls >> material;
        if (code == 67) ls >> group;
        if (code != 55) continue;
        int a, b, c, n;
        ls >> a >> b >> c >> n;
        Polygon p;
        for (int k = 0; k < 4; ++k) {
            Vec v;
            ls >> v[0] >> v[1] >> v[2];
            if (k < n) p.corners.push_back(v);
        }
        p.material = material;
        p.group = group;
        out.push_back(p);
    }
    return out;
}

struct Atlas {
    int width = 0, height = 0;
    std::vector<float> texels;
    std::vector<Float2> coordinates;
    std::vector<int> sizes;                // per polygon in coordinate order
    std::vector<PolygonGeometry> geometry;  // per polygon in coordinate order
    std::vector<std::size_t> polygonOf;    // script polygon of each entry
};

Atlas readAtlas(const std::string& result, const std::vector<Polygon>& polygons) {
    std::ifstream in(result, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ResultData data;
    std::string error;
    if (!readResult(text.str(), data, error)) throw std::runtime_error("result: " + error);
    if (data.maps.empty()) throw std::runtime_error("result holds no atlas");
    Atlas a;
    a.width = data.maps[0].width;
    a.height = data.maps[0].height;
    a.texels.assign(data.texels.begin(),
                    data.texels.begin() + std::ptrdiff_t(std::size_t(a.width) * a.height * 3));
    a.coordinates = data.coordinates;
    // Coordinates come group after group (groups in order of first appearance), the polygons
    // of a group in script order; polygons the solver refused have none.
    std::vector<int> groups;
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        if (p < data.surfaceIndices.size() && data.surfaceIndices[p] < 0) continue;
        if (std::find(groups.begin(), groups.end(), polygons[p].group) == groups.end())
            groups.push_back(polygons[p].group);
    }
    std::map<std::string, int> materials;
    for (int g : groups)
        for (std::size_t p = 0; p < polygons.size(); ++p) {
            if (polygons[p].group != g) continue;
            if (p < data.surfaceIndices.size() && data.surfaceIndices[p] < 0) continue;
            a.sizes.push_back(int(polygons[p].corners.size()));
            PolygonGeometry geo;
            geo.corners = polygons[p].corners;
            geo.material = materials.emplace(polygons[p].material, int(materials.size())).first->second;
            a.geometry.push_back(geo);
            a.polygonOf.push_back(p);
        }
    return a;
}

// What linear filtering of the atlas shows at (u, v).
double displayed(const std::vector<float>& t, int w, int h, double u, double v) {
    const double x = u * w - 0.5, y = (1.0 - v) * h - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        i = std::clamp(i, 0, w - 1);
        j = std::clamp(j, 0, h - 1);
        return double(t[(std::size_t(j) * w + i) * 3]);
    };
    return (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) +
           (1 - fx) * fy * at(x0, y0 + 1) + fx * fy * at(x0 + 1, y0 + 1);
}

void writePng(const std::string& path, int w, int h, const std::vector<float>& rgb) {
    std::vector<unsigned char> bytes(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::lround(255.0 * std::clamp(double(rgb[i]), 0.0, 1.0)));
    auto out = OIIO::ImageOutput::create(path);
    if (!out) throw std::runtime_error("cannot create " + path);
    out->open(path, OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8));
    out->write_image(OIIO::TypeDesc::UINT8, bytes.data());
    out->close();
}

// The atlas, tone-mapped and enlarged with linear filtering.
void writeAtlas(const std::string& path, const std::vector<float>& t, int w, int h, double top) {
    const int k = std::max(1, 512 / std::max(w, h));
    std::vector<float> img(std::size_t(w * k) * (h * k) * 3);
    for (int j = 0; j < h * k; ++j)
        for (int i = 0; i < w * k; ++i) {
            const double u = (i + 0.5) / (w * k), v = 1.0 - (j + 0.5) / (h * k);
            for (int c = 0; c < 3; ++c) {
                const double x = u * w - 0.5, y = (1.0 - v) * h - 0.5;
                int x0 = int(std::floor(x)), y0 = int(std::floor(y));
                const double fx = x - x0, fy = y - y0;
                auto at = [&](int a, int b) {
                    a = std::clamp(a, 0, w - 1);
                    b = std::clamp(b, 0, h - 1);
                    return double(t[(std::size_t(b) * w + a) * 3 + c]);
                };
                const double val = (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) +
                                   (1 - fx) * fy * at(x0, y0 + 1) + fx * fy * at(x0 + 1, y0 + 1);
                img[(std::size_t(j) * w * k + i) * 3 + c] = float(std::pow(std::max(val / top, 0.0), 1 / 2.2));
            }
        }
    writePng(path, w * k, h * k, img);
}

bool hidden(const Vec& p, const Scene& s, const std::vector<Polygon>& blockers) {
    for (const Polygon& b : blockers) {
        const double h = b.corners[0][1];
        if ((p[1] - h) * (s.light[1] - h) >= 0) continue;
        const double t = (h - p[1]) / (s.light[1] - p[1]);
        const double x = p[0] + t * (s.light[0] - p[0]), z = p[2] + t * (s.light[2] - p[2]);
        double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
        for (const Vec& c : b.corners) {
            x0 = std::min(x0, c[0]), x1 = std::max(x1, c[0]);
            z0 = std::min(z0, c[2]), z1 = std::max(z1, c[2]);
        }
        if (x > x0 && x < x1 && z > z0 && z < z1) return true;
    }
    return false;
}

// Barycentric coordinates of (x, z) in triangle a b c of the plane y = const; false outside.
bool barycentric(const Vec& a, const Vec& b, const Vec& c, double x, double z, double w[3]) {
    const double d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
    if (std::fabs(d) < 1e-15) return false;
    w[0] = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d;
    w[1] = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d;
    w[2] = 1 - w[0] - w[1];
    return w[0] >= -1e-12 && w[1] >= -1e-12 && w[2] >= -1e-12;
}

struct Errors {
    double meanRel = 0, rmsRel = 0, p99Rel = 0, maxRel = 0, over5 = 0, rmsOfPeak = 0;
};

// Draws the floor (group 0) from above, N x N pixels over x, z in [0, 4], and compares.
Errors drawFloor(const Scene& s, const Atlas& a, const std::vector<float>& texels,
                 const std::string& picture, const std::string& errorPicture) {
    constexpr int N = 512;
    std::vector<Polygon> blockers;
    for (const Polygon& p : s.polygons)
        if (p.group != 0) blockers.push_back(p);
    const double intensity = s.power / (4.0 * 3.14159265358979);
    const double peak = intensity / (s.light[1] * s.light[1]);
    std::vector<float> img(std::size_t(N) * N * 3), err(std::size_t(N) * N * 3);
    std::vector<double> rel;
    double sumAbsPeak2 = 0;
    std::size_t offset = 0;
    std::vector<std::size_t> first;
    for (int size : a.sizes) first.push_back(offset), offset += std::size_t(size);
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
            const double x = 4.0 * (i + 0.5) / N, z = 4.0 * (1.0 - (j + 0.5) / N);
            double shown = -1;
            for (std::size_t q = 0; q < a.sizes.size() && shown < 0; ++q) {
                const Polygon& p = s.polygons[a.polygonOf[q]];
                if (p.group != 0) continue;
                for (std::size_t t = 1; t + 1 < p.corners.size(); ++t) {
                    double w[3];
                    if (!barycentric(p.corners[0], p.corners[t], p.corners[t + 1], x, z, w)) continue;
                    const Float2& c0 = a.coordinates[first[q]];
                    const Float2& c1 = a.coordinates[first[q] + t];
                    const Float2& c2 = a.coordinates[first[q] + t + 1];
                    const double u = w[0] * c0[0] + w[1] * c1[0] + w[2] * c2[0];
                    const double v = w[0] * c0[1] + w[1] * c1[1] + w[2] * c2[1];
                    shown = displayed(texels, a.width, a.height, u, v);
                    break;
                }
            }
            if (shown < 0) continue;
            const Vec pt{x, 0.0, z};
            const Vec d = sub(s.light, pt);
            const double r2 = dot(d, d);
            const double exact = hidden(pt, s, blockers) ? 0.0 : intensity * (d[1] / std::sqrt(r2)) / r2;
            const double e = shown - exact;
            sumAbsPeak2 += (e / peak) * (e / peak);
            if (exact > 0) rel.push_back(std::fabs(e) / exact);
            const std::size_t o = (std::size_t(j) * N + i) * 3;
            for (int c = 0; c < 3; ++c) img[o + c] = float(std::pow(std::max(shown / peak, 0.0), 1 / 2.2));
            // Red: shows too much, blue: too little; 10 % of the peak is full strength.
            const double m = std::min(std::fabs(e) / (0.1 * peak), 1.0);
            err[o + 0] = float(e > 0 ? m : 0);
            err[o + 2] = float(e < 0 ? m : 0);
            err[o + 1] = float(std::min(std::fabs(e) / (0.02 * peak), 1.0) * 0.25);
        }
    }
    writePng(picture, N, N, img);
    writePng(errorPicture, N, N, err);
    Errors out;
    if (rel.empty()) return out;
    std::sort(rel.begin(), rel.end());
    double sum = 0, sum2 = 0, over = 0;
    for (double r : rel) sum += r, sum2 += r * r, over += r > 0.05;
    out.meanRel = sum / rel.size();
    out.rmsRel = std::sqrt(sum2 / rel.size());
    out.p99Rel = rel[std::size_t(0.99 * (rel.size() - 1))];
    out.maxRel = rel.back();
    out.over5 = over / rel.size();
    out.rmsOfPeak = std::sqrt(sumAbsPeak2 / (double(N) * N));
    return out;
}

void print(const char* scene, const char* when, const Errors& e) {
    std::printf("%-8s %-6s  relative error: mean %.4f  rms %.4f  99%% %.4f  max %.3f  pixels over 5%%: %.2f%%"
                "  rms of peak E: %.4f\n",
                scene, when, e.meanRel, e.rmsRel, e.p99Rel, e.maxRel, 100 * e.over5, e.rmsOfPeak);
}

// Roughness of the atlas: over the texels whose four neighbours lie in the same chart block
// (all texels with a value), the mean of |texel - mean of the four| relative to the mean value.
double roughness(const std::vector<float>& t, int w, int h, const std::vector<float>& original) {
    double sum = 0, level = 0;
    std::size_t n = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            auto at = [&](int i, int j) { return double(t[(std::size_t(j) * w + i) * 3]); };
            auto was = [&](int i, int j) { return double(original[(std::size_t(j) * w + i) * 3]); };
            if (was(x, y) <= 0 || was(x - 1, y) <= 0 || was(x + 1, y) <= 0 || was(x, y - 1) <= 0 || was(x, y + 1) <= 0)
                continue;
            sum += std::fabs(at(x, y) - 0.25 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)));
            level += at(x, y);
            ++n;
        }
    return n > 0 && level > 0 ? sum / level : 0.0;
}

double topOf(const std::vector<float>& t) {
    std::vector<float> v(t);
    std::sort(v.begin(), v.end());
    return std::max(1e-12, double(v[std::size_t(0.995 * (v.size() - 1))]));
}

}  // namespace

int main(int argc, char** argv) try {
    // "--sigma S" first sets the width of the fit's weights (in sample spacings).
    kiv::charts::ReconstructionOptions chosen;
    if (argc > 2 && std::string(argv[1]) == "--sigma") {
        chosen.smoothingSigma = std::atof(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc == 6 && std::string(argv[1]) == "--result") {
        const std::string out = argv[4], name = argv[5];
        Atlas a = readAtlas(argv[3], readScriptPolygons(argv[2]));
        std::vector<float> before = a.texels, after = a.texels;
        const FinishReport rb = finishAtlas(before.data(), a.width, a.height, a.coordinates, a.sizes, a.geometry, false);
        const FinishReport ra = finishAtlas(after.data(), a.width, a.height, a.coordinates, a.sizes, a.geometry, true, chosen);
        std::printf("%s: roughness (mean |texel - mean of its 4 neighbours| / mean texel) before %.4f after %.4f; %zu dark border samples repaired\n",
                    name.c_str(), roughness(before, a.width, a.height, a.texels), roughness(after, a.width, a.height, a.texels),
                    ra.reconstruction.bordersRepaired);
        const double top = topOf(a.texels);
        writeAtlas(out + "/" + name + "_atlas_before.png", before, a.width, a.height, top);
        writeAtlas(out + "/" + name + "_atlas_after.png", after, a.width, a.height, top);
        std::printf("%s: atlas %d x %d, fill ratio %.3f; %zu charts, %zu outliers, %zu outside texels, %zu shared edges\n",
                    name.c_str(), a.width, a.height, rb.fillRatio, ra.reconstruction.chartsUsed,
                    ra.reconstruction.outliers, ra.reconstruction.outsideFilled, ra.reconstruction.edgesMatched);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiv_chart_probe KIVBATCH OUTDIR | --result SCRIPT RESULT OUTDIR NAME\n");
        return 2;
    }
    const std::string batch = argv[1], out = argv[2];
    for (bool blockers : {false, true}) {
        const char* name = blockers ? "shadow" : "plain";
        const Scene s = floorScene(blockers);
        const std::string script = out + "/" + name + ".kvb", result = out + "/" + name + ".kve";
        writeScript(s, script, out);
        const RunOutcome run = runProgram(batch, {batch, "--quiet", "--threads", "1", script, result});
        if (!run.ok) throw std::runtime_error("KivBatch: " + run.message);
        Atlas a = readAtlas(result, readScriptPolygons(script));
        std::vector<float> before = a.texels, after = a.texels;
        const FinishReport rb = finishAtlas(before.data(), a.width, a.height, a.coordinates, a.sizes, a.geometry, false);
        const FinishReport ra = finishAtlas(after.data(), a.width, a.height, a.coordinates, a.sizes, a.geometry, true, chosen);
        const Errors eb = drawFloor(s, a, before, out + "/" + name + "_before.png", out + "/" + name + "_error_before.png");
        const Errors ea = drawFloor(s, a, after, out + "/" + name + "_after.png", out + "/" + name + "_error_after.png");
        const double top = topOf(a.texels);
        writeAtlas(out + "/" + name + "_atlas_before.png", before, a.width, a.height, top);
        writeAtlas(out + "/" + name + "_atlas_after.png", after, a.width, a.height, top);
        std::printf("%s: atlas %d x %d, fill ratio %.3f; %zu charts, %zu outliers, %zu outside texels, %zu shared edges\n",
                    name, a.width, a.height, rb.fillRatio, ra.reconstruction.chartsUsed,
                    ra.reconstruction.outliers, ra.reconstruction.outsideFilled, ra.reconstruction.edgesMatched);
        print(name, "before", eb);
        print(name, "after", ea);
        // Each step left out in turn, to see what it brings.
        for (int step = 0; step < 4; ++step) {
            kiv::charts::ReconstructionOptions o;
            o.smoothingSigma = chosen.smoothingSigma;
            const char* label[] = {"-outl", "-fit", "-fill", "-edges"};
            (step == 0 ? o.despeckle : step == 1 ? o.smooth : step == 2 ? o.fillOutside : o.matchSharedEdges) = false;
            std::vector<float> variant = a.texels;
            finishAtlas(variant.data(), a.width, a.height, a.coordinates, a.sizes, a.geometry, true, o);
            print(name, label[step], drawFloor(s, a, variant, out + "/variant.png", out + "/variant_error.png"));
        }
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "kiv_chart_probe: %s\n", e.what());
    return 1;
}
