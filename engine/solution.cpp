/*
 * Runs a radiosity solution over a KivScene. initialize lays the direct (and, in mode 0x02,
 * indirect) sample points, builds the voxel grid and seeds emitting surfaces with unshot energy.
 * unpreparedReason later checks that this preparation still matches the scene. doSolution then
 * runs, in order, an optional environment pass, the light loop and the emitter pass, then the
 * indirect phase (plain or interactive), then an optional survey pass. After each shot, progress
 * is derived from energy totals over lights and area-weighted point colours;
 * ShootingState::shootType selects which point set those totals read. The solution reports through
 * SolutionState's callbacks, its status text and a log file.
 */
#include "engine/solution.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/attribute.h"
#include "engine/light.h"
#include "engine/peer_group.h"
#include "engine/scene.h"
#include "engine/shooting.h"
#include "engine/shooting_internal.h"
#include "engine/tone.h"
#include "engine/voxel_grid.h"

namespace kiv {

namespace {
// Defaults installed by resetCallbacks: a quit request is never made, and the surface-iteration
// hook always answers 0.
KivLong quitNever(void*) { return 0; }
void doNothing(void*) {}
KivLong surfaceIterationNever(void*) { return 0; }

// appendDivergenceText only appends while the status is shorter than this; a longer status is left
// as it is.
constexpr std::size_t kStatusSignificant = 192;

// The exitance of a surface's material (energy leaving per unit area, per channel), with
// negative or non-finite components taken as 0; black for a surface without material.
KivColor exitanceOf(const KivParentSurface& f, AttributeRegistry& attributes) {
    KivColor m = KivColor::make(0.0f, 0.0f, 0.0f);
    const KivAttribute* a = attributes.find(f.getAttrIndex());
    if (a == nullptr) return m;
    const KivColor e = a->getEmission();
    // NaN, infinities, negatives and zero all become 0, so an emission of (2, -1, NaN) gives (2,
    // 0, 0).
    auto keep = [](float x) { return std::isfinite(x) && x > 0.0f ? x : 0.0f; };
    m.r = keep(e.r);
    m.g = keep(e.g);
    m.b = keep(e.b);
    return m;
}

// After exitanceOf's clamp, only a positive finite channel makes a surface count as emitting.
bool emits(const KivColor& m) { return m.r > 0.0f || m.g > 0.0f || m.b > 0.0f; }

}  // namespace

// i indexes s.surfaces.records directly, so the caller keeps it in range.
bool surfaceEmits(KivScene& s, int i) {
    return emits(exitanceOf(s.surfaces.records[i], s.attributes));
}

// Ascending surface indices from 0 to instanceCount() - 1. The list is rebuilt from the materials
// on every call.
std::vector<int> emittingSurfaces(KivScene& s) {
    std::vector<int> out;
    const int n = s.surfaces.instanceCount();
    for (int i = 0; i < n; ++i)
        if (surfaceEmits(s, i)) out.push_back(i);
    return out;
}

// Every hook returns to a harmless default. passProgress becomes null, which
// SolutionDriver::passProgress checks before calling.
void SolutionState::resetCallbacks() {
    quit = quitNever;
    quitData = nullptr;
    iteration = doNothing;
    iterationData = nullptr;
    end = doNothing;
    endData = nullptr;
    surfaceIteration = surfaceIterationNever;
    surfaceIterationData = nullptr;
    passProgress = nullptr;
    passProgressData = nullptr;
}

// The copy is cut to fit the fixed buffer and always terminated; a null text stores an empty
// status.
void SolutionState::setStatus(const char* text) {
    std::snprintf(status, sizeof status, "%s", text != nullptr ? text : "");
}

// Processor time from std::clock, in milliseconds. Multiplying before dividing keeps the fraction:
// 2500 ticks at 1000 per second give 2500.
long long processorMilliseconds() {
    return static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

// ---------------------------------------------------------------------------------------------

void SolutionDriver::log(const char* fmt, ...) {
    // Logging is silent while no file is open. The flush puts each message in the file as soon as
    // it is written.
    std::FILE* f = s_.logFile;
    if (f == nullptr) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(f, fmt, args);
    va_end(args);
    std::fflush(f);
}

void SolutionDriver::passProgress(float fraction) {
    const SolutionState& so = s_.solution;
    if (so.passProgress != nullptr) so.passProgress(so.passProgressData, fraction);
}

// A missing quit hook means no request; any non-zero answer stops the running loop at its next
// check.
bool SolutionDriver::quitRequested() {
    const SolutionState& so = s_.solution;
    return so.quit != nullptr && so.quit(so.quitData) != 0;
}

void SolutionDriver::iterationCallback() {
    const SolutionState& so = s_.solution;
    if (so.iteration != nullptr) so.iteration(so.iterationData);
}

void SolutionDriver::clearCurrent() {
    // Called after each direct or plain indirect shot, so that the next shot's current colours
    // start at black.
    for (KivVertex& v : s_.vertices.direct) v.current = KivColor::make(0.0f, 0.0f, 0.0f);
}

// A null directory leaves the stored one as it is. For example, "scenes" (6 characters) needs 7
// and is stored as "scenes/", while "scenes/" is stored unchanged.
void SolutionDriver::setCurrentDir(const char* dir) {
    if (dir == nullptr) return;
    const std::size_t n = std::strlen(dir);
    // An empty directory stays empty (the working directory) rather than becoming the root.
    const bool separator = n == 0 || dir[n - 1] == '\\' || dir[n - 1] == '/';
    const std::size_t needed = n + (separator ? 0 : 1);
    // A directory that does not fit leaves the stored one unchanged instead of being cut.
    if (needed >= sizeof s_.currentDir) return;
    std::memcpy(s_.currentDir, dir, n);
    if (!separator) s_.currentDir[n] = '/';
    s_.currentDir[needed] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Preparation

bool SolutionDriver::initialize() {
    KivScene& s = s_;
    SolutionState& so = s.solution;
    bool ok = true;

    // Sample points made before surfaces were added or removed do not cover them: made anew.
    if ((s.vertices.direct.empty() || !s.vertices.matchesDirect(s.surfaces)) &&
        s.vertices.createDirect(s.surfaces, s.lightmaps) < 0)
        ok = false;
    // Only valid direct points get the small-surface correction and a voxel grid. The display and
    // the diffuse colours below are applied even after a failure.
    if (ok) {
        s.vertices.applySmallSurfaceCorrection(s.surfaces);
        buildVoxelGrid(s);
    }
    applyDisplay(s);

    // Each surface's diffuse colour is replaced by what textureDiffuse gives for its attribute and
    // maps under the useTextureDiffuse setting.
    const KivLong useTexture = s.solverParameters.useTextureDiffuse;
    for (KivParentSurface& f : s.surfaces.records)
        f.setDiffuse(
            textureDiffuse(useTexture, f.getAttrIndex(), f.getDiffuse(), s.attributes, s.maps));

    // A surface with a non-zero pair index adds half its area, so a pair counts once: two paired
    // surfaces of area 4 add 2 + 2 = 4. kSurfaceNotCounted surfaces add nothing.
    float area = 0.0f;
    for (const KivParentSurface& f : s.surfaces.records) {
        if ((f.getFlags() & kSurfaceNotCounted) != 0) continue;
        area += f.getPairIndex() != 0 ? f.getArea() * 0.5f : f.getArea();
    }
    so.totalArea = area;

    // Seeding writes into the direct points, so it needs them to exist.
    if (ok) seedEmitters();

    // The shooter and the divergence list are reset, and the energy counters are cleared, even
    // when preparation failed.
    Shooter(s).initialize();
    so.divergence.clear();

    so.initialTotalEnergy = 0.0f;
    so.currentTotalEnergy = 0.0f;
    so.progress = 0.0f;
    so.solutionCount = 0;
    so.iterationCount = 0;
    so.setStatus("");

    // Under bit 0x02, the mode doSolution runs the interactive indirect phase in, indirect points
    // are reused or made the same way.
    if (ok && (s.currentMode & 0x02) != 0) {
        if ((s.vertices.indirect.empty() || !s.vertices.matchesIndirect(s.surfaces)) &&
            s.vertices.createIndirect(s.surfaces, s.indirectLightmaps) < 0)
            ok = false;
        else
            s.vertices.applySmallSurfaceCorrection(s.surfaces);
    }

    // The point generation and grid stamp let unpreparedReason notice later rebuilds. A failure
    // leaves the sample-limit status that unpreparedReason reports.
    so.prepared = ok;
    so.preparedVertices = s.vertices.generation;
    so.preparedGrid = s.voxels.stamp();
    if (!ok) so.setStatus(kStatusSampleLimit);
    return ok;
}

void SolutionDriver::seedEmitters() {
    // An emitting surface starts with its emission as unshot energy. The points hold what they
    // send on per unit area and per unit of the disk factor's pi (a reflecting point holds its
    // irradiance x reflectance / pi), so an exitance M makes M / pi; each point's area enters
    // when it shoots. The emission is not received light: the points' received energy stays.
    KivScene& s = s_;
    for (const int i : emittingSurfaces(s)) {
        const KivParentSurface& f = s.surfaces.records[i];
        const KivColor m = exitanceOf(f, s.attributes);
        const KivColor u = KivColor::make(m.r * kShootInvPi, m.g * kShootInvPi, m.b * kShootInvPi);
        shooting_detail::Grid g;
        // Surfaces whose point range directGrid rejects get no seed.
        if (!shooting_detail::directGrid(f, s.vertices.direct.size(), g)) continue;
        for (int k = 0; k < g.count; ++k) {
            KivVertex& v = s.vertices.direct[static_cast<std::size_t>(g.first + k)];
            // Only inside points take the seed; the other points of the surface keep their unshot
            // value.
            if (v.inside() == 1.0f) v.unshot = u;
        }
    }
}

// Checks run in order: flag, point generation, grid stamp, surface match. The first failing check
// gives the reason; null means doSolution may shoot. The status text separates a sample-limit
// failure from a preparation that never ran.
const char* SolutionDriver::unpreparedReason() const {
    const KivScene& s = s_;
    const SolutionState& so = s.solution;
    if (!so.prepared) {
        if (so.status[0] != '\0' && std::strcmp(so.status, kStatusSampleLimit) == 0)
            return kStatusSampleLimit;
        return "Solution Not Prepared: RadiosityInitialize has not run";
    }
    if (so.preparedVertices != s.vertices.generation)
        return "Solution Not Prepared: the sample points were made anew or released after "
               "RadiosityInitialize";
    if (so.preparedGrid != s.voxels.stamp())
        return "Solution Not Prepared: the voxel grid was released after RadiosityInitialize";
    if (!s.vertices.matchesDirect(s.surfaces) ||
        ((s.currentMode & 0x02) != 0 && !s.vertices.matchesIndirect(s.surfaces)))
        return "Solution Not Prepared: the surfaces changed after RadiosityInitialize";
    return nullptr;
}

// Releases the per-solution data of both point sets, the grid cells, the divergence list and the
// shooting state.
void SolutionDriver::end() {
    s_.vertices.initializeDirect();
    s_.vertices.initializeIndirect();
    s_.voxels.endCells();
    s_.solution.divergence.clear();
    s_.shooting.end();
}

// ---------------------------------------------------------------------------------------------
// Energy totals

namespace {

// The unshot channel sum scaled by a fixed factor per light type; spot lights are also scaled by
// getField(). General lights count as they are, HDRI lights only when countEnvironment is set, and
// other types count 0.
float lightEnergy(KivLight& L, bool countEnvironment) {
    const KivColor u = L.getUnshot();
    const float S = u.r + u.g + u.b;
    switch (L.getType()) {
        case kKivPointLight:
            return S * 12.566371f;
        case kKivSpotLight:
            return S * L.getField() * 0.034906585f * 0.15915494f * 12.566371f;
        case kKivGeneralLight:
            return S;
        case kKivHDRILight:
            return countEnvironment ? S : 0.0f;
        default:
            return 0.0f;
    }
}

// Area-weighted sum of (r + g + b) of a colour field over the inside points of a surface;
// 0 for a surface without inside points or without a valid grid.
template <class Vertex, class Field>
float surfaceSum(const KivParentSurface& f, const std::vector<Vertex>& points, bool indirect,
                 Field field) {
    const int first = indirect ? f.getIndirectVertArrayIndex() : f.getVertArrayIndex();
    const int count = indirect ? f.getIndirectVertTotalCount() : f.getVertTotalCount();
    const int inner = indirect ? f.getIndirectVertInnerCount() : f.getVertInnerCount();
    // A surface with no inner points, or with a point range that is negative or runs past the
    // array, contributes 0.
    if (inner <= 0 || first < 0 || count < 0 ||
        static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > points.size())
        return 0.0f;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) {
        const Vertex& v = points[static_cast<std::size_t>(first + k)];
        if (v.inside() != 1.0f) continue;
        const KivColor& c = field(v);
        sum += c.r + c.g + c.b;
    }
    // Inside points are summed, then averaged over the inner count and scaled by area. For
    // example, area 2 with 4 inner points each summing 1 gives 2 / 4 × 4 = 2.
    return f.getArea() / static_cast<float>(inner) * sum;
}

template <class Field>
float surfacesTotal(KivScene& s, bool indirect, bool skipNoShoot, Field field) {
    float total = 0.0f;
    for (const KivParentSurface& f : s.surfaces.records) {
        if (skipNoShoot && (f.getFlags() & kSurfaceNoShoot) != 0) continue;
        total += indirect ? surfaceSum(f, s.vertices.indirect, true, field)
                          : surfaceSum(f, s.vertices.direct, false, field);
    }
    return total;
}

}  // namespace

// With onlyUnshot, lights that have already shot are skipped and HDRI lights count; otherwise
// every light counts but HDRI lights do not.
float SolutionDriver::lightTerm(bool onlyUnshot) const {
    float total = 0.0f;
    const int n = s_.lights.endedCount();
    for (int i = 0; i < n; ++i) {
        KivLight* L = s_.lights.at(i);
        if (L == nullptr) continue;
        if (onlyUnshot) {
            if (L->alreadyShoot != 0) continue;
            total += lightEnergy(*L, true);
        } else {
            total += lightEnergy(*L, false);
        }
    }
    return total;
}

// The energy still to shoot. It reads the indirect points only while shootType is kShootIndirect.
float SolutionDriver::unshotTotal() const {
    const bool indirect = s_.shooting.shootType == kShootIndirect;
    return lightTerm(true) +
           surfacesTotal(s_, indirect, true,
                         [](const KivVertex& v) -> const KivColor& { return v.unshot; });
}

// Over the direct points only. Right after seedEmitters this equals the emitters' seeded energy.
float SolutionDriver::emitterTerm() const {
    float total = 0.0f;
    for (const int i : emittingSurfaces(s_)) {
        const KivParentSurface& f = s_.surfaces.records[i];
        if ((f.getFlags() & kSurfaceNoShoot) != 0) continue;
        total += surfaceSum(f, s_.vertices.direct, false,
                            [](const KivVertex& v) -> const KivColor& { return v.unshot; });
    }
    return total;
}

// Unlike unshotTotal, no-shoot surfaces are included, since what they received still counts.
float SolutionDriver::receivedTotal() const {
    const bool indirect = s_.shooting.shootType == kShootIndirect;
    return surfacesTotal(s_, indirect, false,
                         [](const KivVertex& v) -> const KivColor& { return v.received; });
}

// The reference that progress compares against. In the indirect-point stage it is all unshot
// energy of the indirect points; otherwise it is the lights' energy plus the emitters' seeds.
void SolutionDriver::setInitialTotalEnergy() {
    SolutionState& so = s_.solution;
    if (s_.shooting.shootType == kShootIndirect)
        so.initialTotalEnergy = surfacesTotal(
            s_, true, false, [](const KivVertex& v) -> const KivColor& { return v.unshot; });
    else if (emittingSurfaces(s_).empty())
        so.initialTotalEnergy = lightTerm(false);
    else
        so.initialTotalEnergy = lightTerm(false) + emitterTerm();
    so.progress = 0.0f;
}

// snprintf cuts the note to the space left in status.
void SolutionDriver::appendDivergenceText() {
    SolutionState& so = s_.solution;
    const std::size_t n = std::strlen(so.status);
    if (n < kStatusSignificant)
        std::snprintf(so.status + n, sizeof so.status - n, "%s", " Energy Divergence Occur!");
}

// Refreshes both totals and the progress after a shot; doSolution's phases rely on it.
void SolutionDriver::setCurrentTotalEnergy() {
    SolutionState& so = s_.solution;
    ShootingState& st = s_.shooting;
    so.unshotTotal = unshotTotal();
    so.receivedTotal = receivedTotal();
    const float previous = so.progress;
    // In the surface phases, progress is 1 - unshot / initial: an initial 10 with 4 left gives
    // 0.6.
    if (s_.solverParameters.indirectLightShoot != 0 && st.shootType != kShootLight) {
        so.currentTotalEnergy = so.unshotTotal;
        // With nothing to shoot at the start there is nothing left to do: complete.
        float p = 1.0f;
        if (so.initialTotalEnergy > 0.0f) p = 1.0f - so.currentTotalEnergy / so.initialTotalEnergy;
        if (!std::isfinite(p)) p = 1.0f;
        so.progress = p;
        if (so.progress < previous) {
            appendDivergenceText();
            // The surface whose shot set the progress back shoots no more in this solution.
            KivParentSurface* f = s_.surfaces.at(st.shooterIndex);
            if (f != nullptr && (f->getFlags() & kSurfaceNoShoot) == 0) {
                f->setFlags(kSurfaceNoShoot);
                so.divergence.push_back(st.shooterIndex);
            }
        }
    } else {
        // During light shots the unshot total becomes the reference for the later phase, and
        // progress counts lights: after the second of 4 lights, iterationCount 1 gives (1 + 1) / 4
        // = 0.5.
        so.currentTotalEnergy = 0.0f;
        so.initialTotalEnergy = so.unshotTotal;
        const int ended = s_.lights.endedCount();
        // Without lights the direct phase has nothing to do: complete.
        so.progress = ended > 0
                          ? static_cast<float>(so.iterationCount + 1) / static_cast<float>(ended)
                          : 1.0f;
        if (so.progress < previous) appendDivergenceText();
    }
}

// ---------------------------------------------------------------------------------------------
// The solution

void SolutionDriver::doSolution() {
    KivScene& s = s_;
    SolutionState& so = s.solution;
    ShootingState& st = s.shooting;

    // A log left open by an earlier run is closed first. The path buffer holds currentDir plus
    // room for the file name.
    if (s.logFile != nullptr) std::fclose(s.logFile);
    char path[sizeof s.currentDir + 32];
    std::snprintf(path, sizeof path, "%sKivRadiosity.log", s.currentDir);
    // Of the processes solving one scene together, only the first writes the log.
    s.logFile = isLeadProcess() ? std::fopen(path, "w") : nullptr;
    log("######## KivRadiosity Log File ########\n\n\n");
    // Counts every call, including one that stops as unprepared.
    so.solutionCount += 1;

    if (const char* why = unpreparedReason()) {
        // Shooting needs the sample points and the grid that the preparation made for the
        // surfaces as they are now; without them nothing is shot.
        so.setStatus(why);
        log("%s.\n", so.status);
        if (s.logFile != nullptr) std::fclose(s.logFile);
        s.logFile = nullptr;
        return;
    }
    // Lightmaps made, replaced or released since the sample points were laid: the points'
    // texel addresses follow them.
    s.vertices.refreshTexels(s.surfaces, s.lightmaps, s.indirectLightmaps);

    const int points = static_cast<int>(s.vertices.direct.size());
    const int indirectPoints = static_cast<int>(s.vertices.indirect.size());
    log("pSurf ... %d(%d)\tvert ... %d(%d)\tcell ... %d\tindirVert ... %d(%d)\n\n",
        s.surfaces.instanceCount(), s.surfaces.instanceCount2(), points,
        VertexStore::countDirect2(s.surfaces), s.voxels.cellCount(), indirectPoints,
        VertexStore::countIndirect2(s.surfaces));
    // Logs the four corners of each of the voxel grid's six faces.
    for (int k = 0; k < 6; ++k) {
        const KivPoint* c = s.voxels.faces[k].position;
        log("\tsceneBBox%02d ... %f %f %f %f %f %f %f %f %f %f %f %f\n", k, c[0].x, c[0].y, c[0].z,
            c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z, c[3].x, c[3].y, c[3].z);
    }

    // The time estimate: one unit per light (or environment sample) and point, and the
    // point pairs of the indirect phase.
    long long lightCount = 0;
    long long samples = 0;
    // For example, 2 lights, one 8 × 4 HDRI light and 1 emitter over 1000 points give (3 + 32) ×
    // 1000 × 0.00001 = 0.35. With indirect shooting, 1000 × 1000 × 0.00001 = 10 is added.
    for (int i = 0; i < s.lights.endedCount(); ++i) {
        KivLight* L = s.lights.at(i);
        if (L == nullptr) continue;
        if (L->getType() == kKivHDRILight)
            samples += static_cast<long long>(L->getStack()) * L->getSlice();
        else
            ++lightCount;
    }
    lightCount += static_cast<long long>(emittingSurfaces(s).size());
    float estimate =
        static_cast<float>(lightCount + samples) * static_cast<float>(points) * 0.00001f;
    if (s.solverParameters.indirectLightShoot != 0)
        estimate += static_cast<float>(points) * static_cast<float>(points) * 0.00001f;
    log("Estimate Calculation Time: %f min\n\n", estimate * 0.016666668f);

    const bool direct = s.solverParameters.directLightShoot != 0;
    const bool indirect = s.solverParameters.indirectLightShoot != 0;
    // With neither phase enabled, the log is closed and the energies are left untouched.
    if (!direct && !indirect) {
        if (s.logFile != nullptr) std::fclose(s.logFile);
        s.logFile = nullptr;
        return;
    }

    // The reference is taken before any shot, while all lights and emitter seeds are still unshot.
    setInitialTotalEnergy();
    so.iterationCount = 0;
    st.shootType = kShootLight;
    const bool environment = (s.currentMode & 0x10) != 0;
    // The order matters: lights shoot before the emitters, and both shoot before reflecting
    // surfaces compete for shots.
    if (direct) {
        if (environment) environmentDirectPass();
        directLoop();
        emitterPass();
    }

    // The indirect phase starts its progress at 0. The reference it compares against is the unshot
    // total left by the last light or emitter shot.
    st.shootType = kShootSurface;
    so.progress = 0.0f;
    if (indirect) {
        if ((s.currentMode & 0x02) != 0)
            interactiveIndirectPhase();
        else
            indirectLoop();
    }

    // The survey pass runs last, with shootType set back to light.
    if (direct && environment) {
        st.shootType = kShootLight;
        surveyMultiplePass();
    }

    if (so.end != nullptr) so.end(so.endData);

    // Surfaces flagged before the solution were never recorded, so they keep kSurfaceNoShoot.
    for (const std::int32_t i : so.divergence)
        if (KivParentSurface* f = s.surfaces.at(i)) f->flags &= ~kSurfaceNoShoot;
    so.divergence.clear();

    // Leaves no shot marked as running once the solution returns.
    st.shootType = kShootNone;
    st.shooterType = 0;
    st.shooterIndex = 0;

    log("\n\n######## KivRadiosity Log File END ########\n");
    if (s.logFile != nullptr) std::fclose(s.logFile);
    s.logFile = nullptr;
}

void SolutionDriver::directLoop() {
    SolutionState& so = s_.solution;
    ShootingState& st = s_.shooting;
    so.setStatus("Shoot Direct Light");
    log("Direct Shoot Log Start\n\n");
    Shooter shooter(s_);
    // No light to shoot: the iteration hook still runs once, with a count of 0.
    if (shooter.chooseNext(0) < 0) {
        so.iterationCount = 0;
        iterationCallback();
        return;
    }
    iterationCallback();
    const int limit = s_.lights.endedCount();
    // At most one shot per light. The loop stops early on a quit request or when chooseNext finds
    // nothing left.
    for (int repetition = 0; repetition < limit; ++repetition) {
        if (quitRequested()) {
            log("\tQuitCallBack is calles. Break.\n\n");
            break;
        }
        // Each shot runs in this order: reset shadows, set parameters, shoot, update received and
        // unshot energy, clear the shooter, then tone reproduction before current colours are
        // zeroed.
        s_.intersection.resetShadowSurfaceIndex();
        shooter.setShooterParam();
        shooter.radiosity();
        shooter.updateReceiveUnshot();
        shooter.clearShooter();
        toneReproduction(s_);
        clearCurrent();
        log("\ttype:%d, index:%d Direct Light Done\n", st.shooterType, st.shooterIndex);
        setCurrentTotalEnergy();
        so.iterationCount += 1;
        // The next shooter is chosen before the hook runs, so the hook sees the updated state; the
        // loop ends after the hook when nothing is left.
        const int next = shooter.chooseNext(0);
        iterationCallback();
        if (next < 0) break;
    }
    log("Direct Shoot Log End\n\n");
}

void SolutionDriver::emitterPass() {
    // The emitting surfaces shoot once each after the lights, in index order, before the
    // surfaces that only reflect compete by their unshot energy in the indirect phase.
    SolutionState& so = s_.solution;
    ShootingState& st = s_.shooting;
    const std::vector<int> emitters = emittingSurfaces(s_);
    if (emitters.empty()) return;
    so.setStatus("Shoot Emitting Surfaces");
    log("Emitter Shoot Log Start\n\n");
    Shooter shooter(s_);
    const int count = static_cast<int>(emitters.size());
    for (int k = 0; k < count; ++k) {
        if (quitRequested()) {
            log("\tQuitCallBack is calles. Break.\n\n");
            break;
        }
        const int i = emitters[static_cast<std::size_t>(k)];
        // A surface set to no-shoot by divergence or by its flags is passed over.
        if ((s_.surfaces.records[i].getFlags() & kSurfaceNoShoot) != 0) continue;
        // The emitter is named directly as the shooter, not picked through chooseNext.
        st.shootType = kShootSurface;
        st.shooterIndex = i;
        s_.intersection.resetShadowSurfaceIndex();
        shooter.setShooterParam();
        shooter.surfaceShot();
        clearCurrent();
        log("\ttype:%d, index:%d Direct Light Done\n", st.shooterType, st.shooterIndex);
        // As after a light's shot: what is left to shoot becomes the reference of the
        // indirect phase, and the progress counts the emitters shot.
        so.unshotTotal = unshotTotal();
        so.receivedTotal = receivedTotal();
        so.currentTotalEnergy = 0.0f;
        so.initialTotalEnergy = so.unshotTotal;
        so.progress = static_cast<float>(k + 1) / static_cast<float>(count);
        so.iterationCount += 1;
        iterationCallback();
    }
    // doSolution then changes it to kShootSurface for the indirect phase.
    st.shootType = kShootLight;
    log("Emitter Shoot Log End\n\n");
}

// i and totalTime carry across calls, so the interactive phase's second run continues the shot
// count against maxShootCount. Once a shooter exists, at least one shot is made before any limit
// is tested. The result is NoShooter, Quit or Done.
SolutionDriver::LoopEnd SolutionDriver::runIndirectShots(bool interactive, int& i,
                                                         long long& totalTime) {
    SolutionState& so = s_.solution;
    ShootingState& st = s_.shooting;
    Shooter shooter(s_);
    if (shooter.chooseNext(0) < 0) {
        iterationCallback();
        return LoopEnd::NoShooter;
    }
    iterationCallback();
    for (;;) {
        if (quitRequested()) {
            log("\tQuitCallBack is calles. Break.\n\n");
            return LoopEnd::Quit;
        }
        i += 1;
        const long long t0 = processorMilliseconds();
        log("\t%d Shoot Start ... ", i);
        shooter.setShooterParam();
        // An interactive shot keeps current colours; a plain surface shot has them zeroed
        // afterwards.
        if (interactive) {
            shooter.indirectSurfaceShot();
        } else {
            shooter.surfaceShot();
            clearCurrent();
        }
        setCurrentTotalEnergy();
        so.iterationCount += 1;
        const long long t1 = processorMilliseconds();
        log(" End.\tTIME:%d mili second : %d\t%f\t%f\t%f\t%f\n", static_cast<int>(t1 - t0),
            st.shooterIndex, so.progress, so.initialTotalEnergy, so.unshotTotal, so.receivedTotal);
        const int next = shooter.chooseNext(0);
        iterationCallback();
        totalTime += t1 - t0;
        // Done when the shot budget is spent, progress reaches the convergence setting, or no
        // shooter remains.
        if (i >= s_.solverParameters.maxShootCount ||
            so.progress >= s_.solverParameters.convergence || next < 0)
            return LoopEnd::Done;
    }
}

namespace {
float seconds(long long milliseconds) { return static_cast<float>(milliseconds) * 0.001f; }
}  // namespace

void SolutionDriver::indirectLoop() {
    s_.solution.setStatus("Shoot Indirect Light");
    log("Indirect Shoot Count Log\n\n");
    int i = 0;
    long long totalTime = 0;
    // Without any shooter, no total time is logged.
    if (runIndirectShots(false, i, totalTime) == LoopEnd::NoShooter) return;
    log("\nTotalTime:\t%f sec\n", seconds(totalTime));
    log("\nEnd Indirect Shoot Calculation\n");
}

void SolutionDriver::interactiveIndirectPhase() {
    SolutionState& so = s_.solution;
    ShootingState& st = s_.shooting;
    const KivColor zero = KivColor::make(0.0f, 0.0f, 0.0f);
    so.setStatus("Shoot Indirect Light");
    log("Indirect Shoot Count Log\n\n");
    // Indirect points start empty before the direct points shoot at them.
    for (KivIndirectVertex& v : s_.vertices.indirect) {
        v.current = zero;
        v.unshot = zero;
        v.indirect = zero;
    }

    // The sample points shoot at the indirect points.
    int i = 0;
    long long totalTime = 0;
    // Its result is not checked. A quit request still pending stops the second run at its first
    // check.
    runIndirectShots(true, i, totalTime);
    // Direct points are emptied so that only the indirect points hold energy for the second stage.
    for (KivVertex& v : s_.vertices.direct) {
        v.current = zero;
        v.unshot = zero;
    }
    log("\nTotalTime:\t%f sec\n", seconds(totalTime));
    log("\nEnd Indirect Shoot Calculation\n");

    // The indirect points shoot among themselves.
    so.setStatus("Shoot Indirect Light for INTERACTIVE");
    log("Indirect Shoot for INTERACTIVE Count Log\n\n");
    // kShootIndirect makes the totals read the indirect points, and the new reference is their
    // unshot energy.
    st.shootType = kShootIndirect;
    setInitialTotalEnergy();
    totalTime = 0;
    // Without a shooter, the indirect points keep their colours and the time is not logged.
    if (runIndirectShots(true, i, totalTime) == LoopEnd::NoShooter) return;
    for (KivIndirectVertex& v : s_.vertices.indirect) {
        v.current = zero;
        v.unshot = zero;
    }
    log("\nTotalTime:\t%f sec\n", seconds(totalTime));
    log("\nEnd Indirect Shoot for INTERACTIVE Calculation\n");
}

}  // namespace kiv
