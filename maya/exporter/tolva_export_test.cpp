// Scenario tests: scenes built with MEL in kivhost and exported with the "tolva" translator.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

struct HostRun {
    // Stays -1 when the host could not be started, could not be waited for, or ended by a signal.
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Wraps text in single quotes for sh, turning each embedded quote into '\'' (close, escaped quote,
// reopen); it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `mel` (with OUT replaced by the scratch directory) through kivhost with the exporter
// loaded. A positive `fileSizeLimit` runs kivhost with files limited to that many bytes, as on
// a full disk: writes beyond it fail with EFBIG (SIGXFSZ is ignored so that they fail instead
// of ending the process).
HostRun runHost(const test::ScratchDir& dir, std::string mel, long fileSizeLimit = 0) {
    const std::string out = dir.path().string();
    // The search resumes after the inserted path, so a scratch path that itself contains OUT is
    // not replaced again.
    for (std::size_t at = mel.find("OUT"); at != std::string::npos; at = mel.find("OUT", at)) {
        mel.replace(at, 3, out);
        at += out.size();
    }
    const std::string script = dir.file("scene.mel");
    // Every script loads the plug-in first, so tests that unload it start from a loaded state.
    test::writeFile(script, "loadPlugin VOR_tolvaExporter;\n" + mel);
    const std::string host = quoted(KIV_MAYA_BIN_DIR "/kivhost") + " --workspace " +
                             quoted(out) + ' ' + quoted(script);
    HostRun run;
    // The limit must apply only to the host, never to the test process, so this branch forks and
    // sets the limit in the child before exec.
    if (fileSizeLimit > 0) {
        // The output comes through a pipe, which the limit does not cover.
        int channel[2];
        if (pipe(channel) != 0) {
            ADD_FAILURE() << "no pipe";
            return run;
        }
        const pid_t child = fork();
        if (child == 0) {
            // Without this, a write past the limit would deliver SIGXFSZ and kill the host instead
            // of returning EFBIG, and no error message would reach the output.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are equal, so the host cannot raise its own limit.
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Both stdout and stderr go to the pipe's write end; both original descriptors are
            // then closed so that only the duplicates stay open.
            dup2(channel[1], 1);
            dup2(channel[1], 2);
            close(channel[0]);
            close(channel[1]);
            execl("/bin/sh", "sh", "-c", host.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit skips the atexit handlers and stream flushes that
            // the forked copy of the test process would otherwise run.
            _exit(127);
        }
        // The parent must close its write end, or read would never see end-of-file after the host
        // exits.
        close(channel[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(channel[0]);
        int status = 0;
        // A failed fork is only reported here. By then the read loop has seen end-of-file at once,
        // because the parent closed the only write end.
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "cannot run " << host;
            return run;
        }
        // WEXITSTATUS is meaningful only for a normal exit; a host killed by a signal reports -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    // The shell merges stderr into stdout, so one stream holds the host's messages in the order
    // they were written.
    const std::string command = host + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // pclose returns the shell's wait status, decoded just like waitpid's above.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the scene, expects success and returns the exported file.
std::string exportScene(const test::ScratchDir& dir, const std::string& mel,
                        const std::string& file = "scene.tov") {
    // The file is read even when the checks fail, so a failed export also reports that the file
    // cannot be read.
    const HostRun run = runHost(dir, mel);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Export to " + dir.file(file) + " successful!"), std::string::npos)
        << run.output;
    return test::readFile(dir.file(file));
}

// The host's time unit is film (24 per second) and the file's frames are 30 per second: film
// times 0.8, 1.6, 2.4 ... are the file's frames 1, 2, 3 ... (exactly, in double arithmetic).
std::string golden(const std::string& name) {
    // Golden files are compared byte for byte, so any change in number formatting or block order
    // shows up as a mismatch.
    return test::readFile(std::string(KIV_EXPORTER_TEST_DATA) + "/golden/" + name);
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// An image of one grey, or of random bytes (which no run-length coding shrinks).
void writeImage(const std::string& path, int width, int height, bool noise = false) {
    // OIIO picks the file format from the extension of path, so the same helper writes TIFF and
    // PNG sources.
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out) << OIIO::geterror();
    const OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
    ASSERT_TRUE(out->open(path, spec));
    // Without noise every byte is 200. The fixed seed makes the noise image identical on every
    // run, so its converted size is stable against the file-size limit.
    std::vector<unsigned char> pixels(std::size_t(width) * height * 3, 200);
    std::mt19937 random(5);
    if (noise) {
        for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
    }
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, pixels.data()));
    ASSERT_TRUE(out->close());
}

void expectImage(const std::string& path, const char* format, int width, int height) {
    auto in = OIIO::ImageInput::open(path);
    ASSERT_TRUE(in) << path << ": " << OIIO::geterror();
    // format_name tells the real format apart from the extension, for example "sgi" for the
    // converted .rgb files.
    EXPECT_STREQ(in->format_name(), format) << path;
    EXPECT_EQ(in->spec().width, width) << path;
    EXPECT_EQ(in->spec().height, height) << path;
}

// A shading group `name` with a shader of `type` named `shader`.
std::string shadingGroup(const std::string& type, const std::string& shader,
                         const std::string& name) {
    // An empty set marked renderable with no surface shader, then the shader's outColor connected
    // to it, which together make it usable as a shading group.
    return "shadingNode -asShader " + type + " -n " + shader + ";\n" +
           "sets -renderable true -noSurfaceShader true -empty -name " + name + ";\n" +
           "connectAttr " + shader + ".outColor " + name + ".surfaceShader;\n";
}

TEST(TolvaExport, UnitCubeWithOneLambertMatchesItsGoldenFile) {
    test::ScratchDir dir;
    // Film times 0.8 to 2.4 are the file's frames 1 to 3.
    const std::string tov = exportScene(dir,
                                        "playbackOptions -min 0.8 -max 2.4;\n"
                                        "polyCube -n box;\n"
                                        "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    EXPECT_EQ(tov, golden("unit_cube.tov"));
}

TEST(TolvaExport, AnimatedTranslationWritesKeysWhereTheValueChanges) {
    test::ScratchDir dir;
    // The range 0.8 to 4 covers frames 1 to 5, and the two keys fall on frames 1 and 3. Frames 1
    // to 3 change the value, frame 4 repeats frame 3, and frame 5 is written as the last frame.
    const std::string tov = exportScene(dir,
                                        "playbackOptions -min 0.8 -max 4;\n"
                                        "polyCube -n box;\n"
                                        "setKeyframe -t 0.8 -v 0 -at translateX box;\n"
                                        "setKeyframe -t 2.4 -v 2 -at translateX box;\n"
                                        "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    const std::size_t track = tov.find("\t\tTranslation {\n");
    ASSERT_NE(track, std::string::npos) << tov;
    // Takes only the Translation track, up to its closing "\t\t}", so keys from other tracks are
    // not counted.
    const std::string keys = tov.substr(track, tov.find("\t\t}\n", track) - track);
    EXPECT_EQ(count(keys, "key = "), 4) << keys;  // 1, 2, 3 change; 5 is the last frame
    EXPECT_NE(keys.find("key = 3.000000 : 2.000000,0.000000,0.000000;"), std::string::npos);
    EXPECT_NE(keys.find("key = 5.000000 : 2.000000,0.000000,0.000000;"), std::string::npos);
    EXPECT_EQ(keys.find("key = 4.000000"), std::string::npos);
}

TEST(TolvaExport, TwoShadingGroupsGiveTwoGeometryBlocksNumberedFromZero) {
    test::ScratchDir dir;
    // Faces 0 and 1 go to shinySG and the other four stay in their default group, so the cube
    // splits into two Geometry blocks of 2 and 4 faces.
    const std::string tov = exportScene(dir, "polyCube -n box;\n" +
                                                 shadingGroup("blinn", "shiny", "shinySG") +
                                                 "sets -e -forceElement shinySG box.f[0:1];\n"
                                                 "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    EXPECT_EQ(count(tov, "\tTransform {\n"), 1);
    EXPECT_EQ(count(tov, "\t\tGeometry {\n"), 2);
    EXPECT_EQ(count(tov, "\t\t\t\tposition = \n\t\t\t\t-0.500000,"), 2) << tov;
    EXPECT_NE(tov.find("\t\t\tname = shinySG;\n"), std::string::npos);
    EXPECT_NE(tov.find("\t\t\t\tnumber = 8;\n"), std::string::npos);
    EXPECT_NE(tov.find("\t\t\t\tnumber = 16;\n"), std::string::npos);
    // The blinn's reflectivity and eccentricity.
    EXPECT_NE(tov.find("\t\t\tenvironment_mapping = true;\n"
                       "\t\t\tenvmap_parameters = 0.500000, dull;\n"),
              std::string::npos);
    EXPECT_NE(tov.find("\t\t\tglossiness = 0.700000;\n"), std::string::npos);
}

TEST(TolvaExport, QuadWhoseNormalOpposesItsWindingIsReversed) {
    test::ScratchDir dir;
    // The corners run counterclockwise seen from +z, but the one normal points to -z, so the
    // winding opposes the normal.
    test::writeFile(dir.file("quad.obj"),
                    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 -1\nf 1//1 2//1 3//1 4//1\n");
    const std::string tov =
        exportScene(dir, "file -import \"OUT/quad.obj\";\nfile -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    // The expected indices 3,2,1 and 3,1,0 show the face written with reversed winding.
    EXPECT_NE(tov.find("\t\t\t\tindex = \n\t\t\t\t3,2,1,3,1,0;\n"), std::string::npos) << tov;
}

// The texture's file name has a space, which must become an underscore. The output directory's own
// space must stay as it is, and a missing texture must still be named in the scene file.
TEST(TolvaExport, TexturesAreConvertedUnderCleanNamesAndMissingOnesStillNamed) {
    test::ScratchDir dir;
    writeImage(dir.file("my tex.tif"), 8, 4);
    std::filesystem::create_directories(dir.path() / "out dir");
    const std::string tov = exportScene(
        dir,
        "polyPlane -n ground -sx 1 -sy 1;\n" + shadingGroup("lambert", "mat", "matSG") +
            "sets -e -forceElement matSG ground;\n"
            "shadingNode -asTexture file -n tex;\n"
            "setAttr -type \"string\" tex.fileTextureName \"OUT/my tex.tif\";\n"
            "connectAttr tex.outColor mat.color;\n"
            "polyPlane -n other -sx 1 -sy 1;\n" +
            shadingGroup("phong", "gone", "goneSG") +
            "sets -e -forceElement goneSG other;\n"
            "shadingNode -asTexture file -n missing;\n"
            "setAttr -type \"string\" missing.fileTextureName \"OUT/nowhere/gone \u00e9.png\";\n"
            "connectAttr missing.outColor gone.specularColor;\n"
            "file -type \"tolva\" -ea \"OUT/out dir/scene.tov\";\n",
        "out dir/scene.tov");
    // Diffuse is written as white for the textured lambert.
    EXPECT_NE(tov.find("\t\t\tdiffuse = 1.000000,1.000000,1.000000;\n"), std::string::npos);
    EXPECT_NE(tov.find("\t\t\tTexture {\n\t\t\t\ttype = diffuse;\n\t\t\t\tfile = my_tex.rgb;\n"),
              std::string::npos)
        << tov;
    // Even though its file is missing, the texture is still named, with the space cleaned and the
    // é kept.
    EXPECT_NE(tov.find("\t\t\tTexture {\n\t\t\t\ttype = specular;\n"
                       "\t\t\t\tfile = gone_\u00e9.rgb;\n"),
              std::string::npos);
    // One texcoord block for each of the two planes.
    EXPECT_EQ(count(tov, "\t\t\t\ttexcoord = 2 : \n"), 2);
    expectImage(dir.file("out dir/my_tex.rgb"), "sgi", 8, 4);
    // A missing source produces no converted file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out dir/gone_\u00e9.rgb")));
}

// Two different images named wood.png, used by three materials: each gets a converted file of
// its own, and the one used twice is converted once under one name.
TEST(TolvaExport, TexturesOfTheSameNameFromDifferentDirectoriesGetTheirOwnFiles) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    writeImage(dir.file("a/wood.png"), 8, 4);
    writeImage(dir.file("b/wood.png"), 16, 2);
    std::string mel;
    // one and three both use the a image; b is the other file with the same name.
    const char* uses[][2] = {{"one", "a"}, {"two", "b"}, {"three", "a"}};
    for (const auto& [name, folder] : uses) {
        const std::string n = name;
        mel += "polyPlane -n " + n + " -sx 1 -sy 1;\n" + shadingGroup("lambert", n + "Mat", n + "SG") +
               "sets -e -forceElement " + n + "SG " + n + ";\n"
               "shadingNode -asTexture file -n " + n + "Tex;\n"
               "setAttr -type \"string\" " + n + "Tex.fileTextureName \"OUT/" + folder +
               "/../" + folder + "/wood.png\";\n"
               "connectAttr " + n + "Tex.outColor " + n + "Mat.color;\n";
    }
    mel += "file -type \"tolva\" -ea \"OUT/out/scene.tov\";\n";
    std::filesystem::create_directories(dir.path() / "out");
    const std::string tov = exportScene(dir, mel, "out/scene.tov");
    // wood.rgb is named by the two materials on the a image. The 8x4 and 16x2 sizes below show
    // which image ended up under which name.
    EXPECT_EQ(count(tov, "\t\t\t\tfile = wood.rgb;\n"), 2) << tov;
    EXPECT_EQ(count(tov, "\t\t\t\tfile = wood_1.rgb;\n"), 1) << tov;
    expectImage(dir.file("out/wood.rgb"), "sgi", 8, 4);
    expectImage(dir.file("out/wood_1.rgb"), "sgi", 16, 2);
    // No third file shows that the image used twice was converted only once.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/wood_2.rgb")));
}

// A texture that cannot be written completely (here: beyond a file-size limit) fails the export
// with the path and the system's reason, and leaves no partial file; so does a scene file that
// cannot be written completely.
TEST(TolvaExport, AFileThatCannotBeWrittenFailsTheExportWithTheSystemsReason) {
    test::ScratchDir dir;
    // 256 by 256 by 3 random bytes is 196608 bytes, well above the 64 KiB limit, while the scene
    // file stays below it.
    writeImage(dir.file("big.png"), 256, 256, true);  // about 200 KB as an SGI file
    std::filesystem::create_directories(dir.path() / "out");
    const std::string scene = "polyPlane -n ground -sx 1 -sy 1;\n" +
                              shadingGroup("lambert", "mat", "matSG") +
                              "sets -e -forceElement matSG ground;\n"
                              "shadingNode -asTexture file -n tex;\n"
                              "setAttr -type \"string\" tex.fileTextureName \"OUT/big.png\";\n"
                              "connectAttr tex.outColor mat.color;\n"
                              "file -type \"tolva\" -ea \"OUT/out/scene.tov\";\n";
    HostRun run = runHost(dir, scene, 64 * 1024);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Cannot write the texture " + dir.file("out/big.rgb") +
                              ": File too large"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Export to " + dir.file("out/scene.tov") + " failed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("successful"), std::string::npos) << run.output;
    // The texture that failed partway must have been removed.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/big.rgb")));

    // A limit below the scene file's size: the scene file itself fails and is removed.
    run = runHost(dir, scene, 512);
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(dir.file("out/scene.tov") +
                              ": could not be written completely: File too large"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/scene.tov")));
}

TEST(TolvaExport, EmptySelectionWritesOnlyTheAnimationAndAnEmptyHierarchy) {
    test::ScratchDir dir;
    // With the selection cleared, neither the cube nor the light may appear. The range 0.8 to 19.2
    // film is frames 1 to 24, which the default animation block reports.
    const std::string tov = exportScene(dir,
                                        "playbackOptions -min 0.8 -max 19.2;\n"
                                        "polyCube -n box;\n"
                                        "spotLight;\n"
                                        "select -cl;\n"
                                        "file -type \"tolva\" -es \"OUT/scene.tov\";\n");
    EXPECT_EQ(tov,
              "Animation {\n"
              "\tname = defaultAnim;\n"
              "\ttrigger_key = 30;\n"
              "\trange = 1.000000,24.000000;\n"
              "\trepeat = false;\n"
              "}\n"
              "Hierarchy {\n"
              "}\n");
}

TEST(TolvaExport, SelectionExportsOnlyTheSelectedMesh) {
    test::ScratchDir dir;
    // -es exports only the selection, so other must be absent.
    const std::string tov = exportScene(dir,
                                        "polyCube -n box;\n"
                                        "polyCube -n other;\n"
                                        "select -r box;\n"
                                        "file -type \"tolva\" -es \"OUT/scene.tov\";\n");
    EXPECT_EQ(count(tov, "\tTransform {\n"), 1);
    EXPECT_NE(tov.find("\t\tname = box;\n"), std::string::npos) << tov;
}

// Cone angle 40 and penumbra 5 must give spot_cutoff 35,40, that is the cone angle minus the
// penumbra, then the cone angle.
TEST(TolvaExport, SpotLightWritesItsCutoffAndOtherLightsNothing) {
    test::ScratchDir dir;
    const std::string tov = exportScene(dir,
                                        "spotLight -n spot -ca 40 -p 5 -rgb 1 0.5 0.25;\n"
                                        "move 0 4 0 spot;\n"
                                        "pointLight -n bulb;\n"
                                        "directionalLight -n sun;\n"
                                        "ambientLight -n fill;\n"
                                        "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    // count matches any text ending in "Light {", so this also shows that the point, directional
    // and ambient lights add no such block of their own.
    EXPECT_EQ(count(tov, "Light {\n"), 1) << tov;
    EXPECT_NE(tov.find("EffectLight {\n"
                       "\tname = spotShape;\n"
                       "\tposition = 0.000000,4.000000,0.000000;\n"
                       "\tcolor = 1.000000,0.500000,0.250000;\n"
                       "\tspot_direction = 0.000000,0.000000,-1.000000;\n"
                       "\tspot_cutoff = 35.000000,40.000000;\n"
                       "}\n"),
              std::string::npos)
        << tov;
}

TEST(TolvaExport, CameraAtRestWritesKeysOnTheFirstAndLastFrameAndTheZeroAxisRule) {
    test::ScratchDir dir;
    const std::string tov = exportScene(dir,
                                        "playbackOptions -min 0.8 -max 19.2;\n"
                                        "camera -n cam -p 1 2 3;\n"
                                        "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    const std::size_t block = tov.find("\tname = camShape;\n");
    ASSERT_NE(block, std::string::npos) << tov;
    // Ends at the first line that is only "}", the end of the camera's top-level block.
    const std::string camera = tov.substr(block, tov.find("\n}\n", block) - block);
    // Rotation keys list the angle and then the axis, as the image light's "90,...,0,1,0" shows. A
    // camera at rest writes angle 0 with axis 1,0,0, on the first and last frame only.
    EXPECT_NE(camera.find("\tTranslation {\n"
                          "\t\tkey = 1.000000 : 1.000000,2.000000,3.000000;\n"
                          "\t\tkey = 24.000000 : 1.000000,2.000000,3.000000;\n"
                          "\t}\n"
                          "\tRotation {\n"
                          "\t\tkey = 1.000000 : 0,1,0,0;\n"
                          "\t\tkey = 24.000000 : 0,1,0,0;\n"
                          "\t}"),
              std::string::npos)
        << camera;
}

TEST(TolvaExport, KeyNodeClipsWriteTheirTriggerKeysAndIncompleteClipsAreLeftOut) {
    test::ScratchDir dir;
    // NumKeys says 6 clips, but attributes are added only for clips 0 to 4, so clip 5 is missing
    // entirely.
    std::string mel = "createNode VOR_tolvaKey -n clips;\nsetAttr clips.NumKeys 6;\n";
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        mel += "addAttr -ln key" + n + " -dt \"string\" clips;\n";
        // Clip 3's in attribute is a string instead of a float, so that clip must be skipped with
        // a message.
        mel += (i == 3 ? "addAttr -ln in" + n + " -dt \"string\" clips;\n"
                       : "addAttr -ln in" + n + " -at \"float\" clips;\n");
        mel += "addAttr -ln out" + n + " -at \"float\" clips;\n";
        // Clip 4 has no repeat attribute, so it is also skipped.
        if (i != 4) mel += "addAttr -ln repeat" + n + " -at bool clips;\n";
        // out is 10·(i+1), so clips 0 and 1 end at 10 and 20 with their in values left at 0.
        mel += "setAttr clips.out" + n + " " + std::to_string(10 * (i + 1)) + ";\n";
    }
    mel += "setAttr -type \"string\" clips.key2 \"x\";\nsetAttr clips.repeat1 1;\n"
           "file -type \"tolva\" -ea \"OUT/scene.tov\";\n";
    const HostRun run = runHost(dir, mel);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string tov = test::readFile(dir.file("scene.tov"));
    // Only clips 0 to 2 are complete. No defaultAnim block appears beside them, so the count is
    // exactly 3.
    EXPECT_EQ(count(tov, "Animation {\n"), 3) << tov;
    // key0 and key1 keep empty names and get trigger keys 30 and 31. key2, named "x", gets a
    // different value, and repeat1 makes clip 1 repeat.
    EXPECT_NE(tov.find("Animation {\n\tname = key0;\n\ttrigger_key = 30;\n"
                       "\trange = 0.000000,10.000000;\n\trepeat = false;\n}\n"
                       "Animation {\n\tname = key1;\n\ttrigger_key = 31;\n"
                       "\trange = 0.000000,20.000000;\n\trepeat = true;\n}\n"
                       "Animation {\n\tname = key2;\n\ttrigger_key = 78;\n"),
              std::string::npos)
        << tov;
    EXPECT_NE(run.output.find("clips.in3 has the wrong type: clip 3 is not written"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("clips.repeat4 is missing: clip 4 is not written"),
              std::string::npos);
    EXPECT_NE(run.output.find("clips counts 6 clips but has none at 5"), std::string::npos);
}

TEST(TolvaExport, ASecondKeyNodeIsNotMadeAndANewOneWritesNoAnimation) {
    test::ScratchDir dir;
    const HostRun second = runHost(dir, "createNode VOR_tolvaKey -n clips;\n"
                                        "createNode VOR_tolvaKey -n more;\n");
    // Creating a second key node must make the script fail, which the host reports as a nonzero
    // exit.
    EXPECT_NE(second.exitCode, 0) << second.output;
    const std::string tov = exportScene(dir, "createNode VOR_tolvaKey -n clips;\n"
                                             "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    // A key node without clip attributes suppresses the default animation block as well, so no
    // Animation block is written at all.
    EXPECT_EQ(count(tov, "Animation {"), 0) << tov;
}

// A pointLight whose colour comes from an energy shader fed by an HDR texture.
std::string imageLightScene(const std::string& curve, const std::string& options) {
    // The light is turned 90 degrees about y, which the ImageLight block reports as its rotation.
    // The tone curve path and the translator options are put into the script unchanged.
    return "pointLight -n sky;\n"
           "rotate 0 90 0 sky;\n"
           "shadingNode -asShader VOR_energyShader -n energy;\n"
           "shadingNode -asTexture VOR_hdriTexture -n hdri;\n"
           "setAttr -type \"string\" hdri.fileTextureName \"OUT/sky map.hdr\";\n"
           "connectAttr hdri.outColor energy.InputEnergy;\n"
           "connectAttr energy.outColor skyShape.color;\n"
           "setAttr energy.useHDRShopToneCurve 1;\n"
           "setAttr -type \"string\" energy.toneCurveFileName \"" + curve + "\";\n"
           "setAttr energy.exposureValue 2;\n"
           "file -type \"tolva\" -options \"" + options + "\" -ea \"OUT/out/scene.tov\";\n";
}

TEST(TolvaExport, ImageLightCopiesItsMapAndWritesTheIrradianceMapAndSideFiles) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    std::filesystem::copy_file(std::string(KIV_SOURCE_DIR) + "/examples/window_sky.hdr",
                               dir.file("sky map.hdr"));
    // irradiance=1 turns on generating the irradiance map.
    const std::string tov = exportScene(
        dir, imageLightScene(std::string(KIV_EXPORTER_TEST_DATA) + "/tone_curves/good_256.txt",
                             "irradiance=1;"),
        "out/scene.tov");
    EXPECT_NE(tov.find("ImageLight {\n"
                       "\tname = skyShape;\n"
                       "\tposition = 0.000000,0.000000,0.000000;\n"
                       "\trotation = 90.000000,0.000000,1.000000,0.000000;\n"
                       "\tradiance_map = sky_map.hdr;\n"
                       "\tirradiance_map = sky_map_ir.hdr;\n"
                       "}\n"),
              std::string::npos)
        << tov;
    // The radiance map is copied byte for byte under the cleaned name.
    EXPECT_EQ(test::readFile(dir.file("out/sky_map.hdr")), test::readFile(dir.file("sky map.hdr")));
    expectImage(dir.file("out/sky_map_ir.hdr"), "hdr", 64, 32);
    const std::string side = test::readFile(dir.file("out/sky_map.hdr.attr"));
    // One first line, 256 curve entries, and the [Settings] and Exposure lines; Exposure 2 comes
    // from exposureValue.
    EXPECT_EQ(count(side, "\n"), 1 + 256 + 2);
    EXPECT_NE(side.find("\n255=1.000000,1.000000,1.000000\n[Settings]\nExposure=2.000000\n"),
              std::string::npos)
        << side;
    // The irradiance map gets an identical side file.
    EXPECT_EQ(test::readFile(dir.file("out/sky_map_ir.hdr.attr")), side);
}

TEST(TolvaExport, WithoutTheIrradianceOptionOrAReadableCurveNoMapOrSideFileIsMade) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    std::filesystem::copy_file(std::string(KIV_SOURCE_DIR) + "/examples/window_sky.hdr",
                               dir.file("sky map.hdr"));
    // A curve with only 255 entries and options without irradiance=1 are combined here. The test
    // therefore shows only that together they produce no map and no side files, not which one
    // alone would.
    const HostRun run = runHost(
        dir, imageLightScene(std::string(KIV_EXPORTER_TEST_DATA) + "/tone_curves/bad_255_entries.txt",
                             "foo=1;"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Instead of a map, the user is told which map to generate, and the scene file still names it.
    EXPECT_NE(run.output.find("// Please generate irradiance map " + dir.file("out/sky_map_ir.hdr")),
              std::string::npos)
        << run.output;
    EXPECT_NE(test::readFile(dir.file("out/scene.tov")).find("\tirradiance_map = sky_map_ir.hdr;\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/sky_map.hdr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/sky_map_ir.hdr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/sky_map.hdr.attr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/sky_map_ir.hdr.attr")));
}

TEST(TolvaExport, AMissingSkyImageStillWritesTheImageLightBlock) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    // No sky image was copied into the scratch directory and the curve file does not exist, yet
    // the export still succeeds.
    const HostRun run = runHost(dir, imageLightScene(dir.file("no curve.txt"), "irradiance=1;"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("// No irradiance map: "), std::string::npos) << run.output;
    // The block keeps its radiance_map line even though nothing was copied.
    EXPECT_NE(test::readFile(dir.file("out/scene.tov")).find("\tradiance_map = sky_map.hdr;\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/sky_map.hdr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/sky_map_ir.hdr")));
}

TEST(TolvaExport, UnloadingThePluginRemovesTheTranslatorAndLoadingRestoresIt) {
    test::ScratchDir dir;
    // Without the translator the file command fails, so the host exits nonzero and writes no file.
    const HostRun unloaded = runHost(dir, "unloadPlugin VOR_tolvaExporter;\n"
                                          "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
    EXPECT_NE(unloaded.exitCode, 0) << unloaded.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.tov")));
    // The same script with a reload afterwards must export normally.
    exportScene(dir, "unloadPlugin VOR_tolvaExporter;\nloadPlugin VOR_tolvaExporter;\n"
                     "file -type \"tolva\" -ea \"OUT/scene.tov\";\n");
}

TEST(TolvaExport, AnOutputDirectoryThatCannotBeWrittenFails) {
    test::ScratchDir dir;
    const HostRun run =
        runHost(dir, "polyCube;\nfile -type \"tolva\" -ea \"OUT/missing/scene.tov\";\n");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find(dir.file("missing/scene.tov") + ": could not be opened for reading"),
              std::string::npos)
        << run.output;
}

// The bundled example, run from a copy of the tree's layout as the README tells a user to run
// it: the whole scene, its clips and its image light reach the file and its companions.
TEST(TolvaExport, BundledExampleExportsItsAnimatedSceneWithTheImageLight) {
    test::ScratchDir dir;
    // The examples are linked, not copied, into the scratch directory, so the example script's
    // relative paths resolve from there just as they do in the tree.
    std::filesystem::create_directory_symlink(KIV_SOURCE_DIR "/examples", dir.path() / "examples");
    std::filesystem::create_directory(dir.path() / "out");
    // Runs without --workspace from the scratch directory, so output goes to the out directory
    // made above.
    const std::string command = "cd " + quoted(dir.path().string()) + " && " +
                                quoted(KIV_MAYA_BIN_DIR "/kivhost") +
                                " examples/host_export_scene.mel 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    const std::string tov = test::readFile(dir.file("out/scene.tov"));
    // One fragment from each kind of block, including a key on frame 48 and the image light's
    // irradiance map.
    for (const char* part : {"EffectLight {", "ImageLight {", "irradiance_map = window_sky_ir.hdr;",
                             "spot_cutoff = 35.000000,40.000000;", "Camera {",
                             "key = 48.000000 : ", "Animation {", "Geometry {"})
        EXPECT_NE(tov.find(part), std::string::npos) << part;
    // The converted texture, the copied sky map, its irradiance map and both side files must all
    // be written beside the scene file.
    for (const char* file : {"checker.rgb", "window_sky.hdr", "window_sky_ir.hdr",
                             "window_sky.hdr.attr", "window_sky_ir.hdr.attr"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / file)) << file;
}

}  // namespace
}  // namespace kiv
