/*
 * Tests the solver and display parameter families through their setters, getters, reset functions
 * and Output dumps. Each test runs in a fixture that creates the scene before it and deletes it
 * after, so every test starts from a fresh scene. Dumps are written under the scratch directory,
 * read back whole and compared byte for byte with expected text. This pins the field order and the
 * printf formatting: six decimals for floats and plain integers otherwise. Distinct values per
 * field catch a setter wired to another field's getter.
 */
#include "engine/parameters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/KivRadiosity.h"
#include "engine/scene.h"
#include "tests/scratch_dir.h"

namespace {

// Reads a whole file into a string; a file that cannot be opened gives an empty string, so a
// missing dump fails the comparison.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Overwrites the file with text, because ofstream truncates by default; the tests use it to leave
// stale content longer than any dump.
void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// Gives each test its own scene: created in SetUp and deleted in TearDown.
struct ParameterScene : ::testing::Test {
    void SetUp() override { KivScene_Create(); }
    void TearDown() override { KivScene_Delete(); }
};

// Twelve lines, one per solver field, in the order SetAll takes its twelve arguments; the 65535 is
// the maximum shoot count that Initialize restores.
const char* kDefaultSolverDump =
    "150.000000\n1\n600.000000\n1\n1\n1\n1.000000\n1\n0.500000\n65535\n1\n1\n";
// Ten display fields; the colour fields print r g b on one line with no alpha.
const char* kDefaultDisplayDump =
    "2.500000\n0.000000\n0.000000\n0.299000 0.587000 0.114000\n0.500000\n1.000000\n1\n"
    "1.000000 1.000000 1.000000\n0.000000 0.000000 0.000000\n1\n";

// EXPECT_FLOAT_EQ allows a few units in the last place. Alpha must read 1 because the display
// colours are stored as RGB and come back with alpha 1 whatever alpha was passed.
void expectColor(const KivColor& c, float r, float g, float b) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

}  // namespace

TEST_F(ParameterScene, FreshSceneDumpsTheDefaults) {
    const std::string solver = ::kiv::test::scratchDir() + "params_default.txt";
    const std::string display = ::kiv::test::scratchDir() + "display_default.txt";
    // Output returns 1 after writing the file.
    EXPECT_EQ(KivParameter_Output(solver.c_str()), 1);
    EXPECT_EQ(slurp(solver), kDefaultSolverDump);
    EXPECT_EQ(KivDisplay_Output(display.c_str()), 1);
    EXPECT_EQ(slurp(display), kDefaultDisplayDump);
}

TEST_F(ParameterScene, EverySolverSetterReachesItsOwnGetter) {
    // Distinct values everywhere, so that two crossed fields cannot pass.
    KivParameter_SetInterval(11.5f);
    KivParameter_SetIntervalMultiple(2);
    KivParameter_SetIntervalIndirect(33.5f);
    KivParameter_SetIntervalMultipleIndirect(4);
    KivParameter_SetShootStep(5);
    KivParameter_SetReceiveStep(6);
    KivParameter_SetColorBleeding(0.75f);
    KivParameter_SetUseTextureDiffuse(-1);
    KivParameter_SetConvergence(0.25f);
    KivParameter_SetMaxShootCount(-9);  // stored unchanged, no range check
    KivParameter_SetDirectLightShoot(0);
    KivParameter_SetIndirectLightShoot(12);
    EXPECT_FLOAT_EQ(KivParameter_GetInterval(), 11.5f);
    EXPECT_EQ(KivParameter_GetIntervalMultiple(), 2);
    EXPECT_FLOAT_EQ(KivParameter_GetIntervalIndirect(), 33.5f);
    EXPECT_EQ(KivParameter_GetIntervalMultipleIndirect(), 4);
    EXPECT_EQ(KivParameter_GetShootStep(), 5);
    EXPECT_EQ(KivParameter_GetReceiveStep(), 6);
    EXPECT_FLOAT_EQ(KivParameter_GetColorBleeding(), 0.75f);
    EXPECT_EQ(KivParameter_GetUseTextureDiffuse(), -1);
    EXPECT_FLOAT_EQ(KivParameter_GetConvergence(), 0.25f);
    EXPECT_EQ(KivParameter_GetMaxShootCount(), -9);
    EXPECT_EQ(KivParameter_GetDirectLightShoot(), 0);
    EXPECT_EQ(KivParameter_GetIndirectLightShoot(), 12);

    // Both the family's own reset and the scene's initialisation bring the defaults back.
    const std::string path = ::kiv::test::scratchDir() + "params_reset.txt";
    // The family's own reset is checked both through a getter and through the full dump.
    KivParameter_Initialize();
    EXPECT_EQ(KivParameter_GetMaxShootCount(), 65535);
    KivParameter_Output(path.c_str());
    EXPECT_EQ(slurp(path), kDefaultSolverDump);
    KivParameter_SetInterval(1.0f);
    // After one field has changed again, the scene's initialisation also restores the whole solver
    // family.
    KivScene_Initialize();
    KivParameter_Output(path.c_str());
    EXPECT_EQ(slurp(path), kDefaultSolverDump);
}

TEST_F(ParameterScene, SetAllFillsTheFieldsInOrder) {
    const std::string path = ::kiv::test::scratchDir() + "params_setall.txt";
    // Arguments map one to one onto the dump lines, so 0.7f prints as 0.700000 in the seventh
    // line.
    KivParameter_SetAll(10.0f, 2, 30.0f, 4, 5, 6, 0.7f, 8, 0.9f, 10, 11, 12);
    EXPECT_EQ(KivParameter_Output(path.c_str()), 1);
    EXPECT_EQ(slurp(path), "10.000000\n2\n30.000000\n4\n5\n6\n0.700000\n8\n0.900000\n10\n11\n12\n");

    // The ten-argument form derives the indirect grid from the direct one.
    KivParameter_SetAll(100.0f, 3, 5, 6, 0.7f, 0, 0.9f, 10, 1, 0);
    // With direct interval 100 and multiple 3, the indirect interval comes out as 400, four times
    // the direct one, and the indirect multiple copies the direct 3.
    EXPECT_FLOAT_EQ(KivParameter_GetIntervalIndirect(), 400.0f);
    EXPECT_EQ(KivParameter_GetIntervalMultipleIndirect(), 3);
    EXPECT_EQ(KivParameter_Output(path.c_str()), 1);
    EXPECT_EQ(slurp(path), "100.000000\n3\n400.000000\n3\n5\n6\n0.700000\n0\n0.900000\n10\n1\n0\n");
}

TEST_F(ParameterScene, DisplaySettersStoreRgbAndTheirGettersReadBack) {
    KivDisplay_SetGamma(2.2f);
    // A negative contrast is stored unchanged.
    KivDisplay_SetContrast(-10.0f);
    KivDisplay_SetBrightness(5.0f);
    KivDisplay_SetCoefficient(KivColor(1, 2, 3, 7));  // the fourth component is not taken
    KivDisplay_SetReferenceEnergy(0.125f);
    KivDisplay_SetReferenceEnergyCoef(3.0f);
    KivDisplay_SetAutoReferenceEnergy(0);
    KivDisplay_SetWhiteBalance(KivColor(0.9f, 0.8f, 0.7f, 0.0f));
    KivDisplay_SetBlackBalance(KivColor(0.1f, 0.2f, 0.3f, -5.0f));
    KivDisplay_SetReproductFunction(3);
    EXPECT_FLOAT_EQ(KivDisplay_GetGamma(), 2.2f);
    EXPECT_FLOAT_EQ(KivDisplay_GetContrast(), -10.0f);
    EXPECT_FLOAT_EQ(KivDisplay_GetBrightness(), 5.0f);
    expectColor(KivDisplay_GetCoefficient(), 1, 2, 3);
    EXPECT_FLOAT_EQ(KivDisplay_GetReferenceEnergy(), 0.125f);
    EXPECT_FLOAT_EQ(KivDisplay_GetReferenceEnergyCoef(), 3.0f);
    EXPECT_EQ(KivDisplay_GetAutoReferenceEnergy(), 0);
    expectColor(KivDisplay_GetWhiteBalance(), 0.9f, 0.8f, 0.7f);
    expectColor(KivDisplay_GetBlackBalance(), 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(KivDisplay_GetReproductFunction(), 3);

    // Resets only the display family; the dump then matches a fresh scene's.
    KivDisplay_InitializeParam();
    const std::string path = ::kiv::test::scratchDir() + "display_reset.txt";
    KivDisplay_Output(path.c_str());
    EXPECT_EQ(slurp(path), kDefaultDisplayDump);
}

// The auto reference energy flag is passed as a char and read back as an int, and these cases
// expect char to be signed: 0xFF gives -1 and 0x80 gives -128.
TEST_F(ParameterScene, SetAllParamSignExtendsTheFlagCharacter) {
    const struct {
        char c;
        int stored;
    } cases[] = {{'A', 65},
                 {static_cast<char>(0xFF), -1},
                 {static_cast<char>(0x80), -128},
                 {'\0', 0},
                 {'1', 49}};
    for (const auto& k : cases) {
        // The last case, '1', stays in effect, which is why the dump below holds 49. The alpha of
        // 9 passed with the coefficient is dropped.
        KivDisplay_SetAllParam(2.0f, 1.0f, -1.0f, KivColor(0.2f, 0.7f, 0.1f, 9.0f), 0.4f, 2.0f, k.c,
                               KivColor(0.9f, 0.9f, 0.8f), KivColor(0.1f, 0.0f, 0.05f), 2);
        EXPECT_EQ(KivDisplay_GetAutoReferenceEnergy(), k.stored) << int(k.c);
    }
    const std::string path = ::kiv::test::scratchDir() + "display_setall.txt";
    EXPECT_EQ(KivDisplay_Output(path.c_str()), 1);
    EXPECT_EQ(slurp(path),
              "2.000000\n1.000000\n-1.000000\n0.200000 0.700000 0.100000\n0.400000\n2.000000\n"
              "49\n0.900000 0.900000 0.800000\n0.100000 0.000000 0.050000\n2\n");
    EXPECT_FLOAT_EQ(KivDisplay_GetCoefficient().a, 1.0f);
}

TEST_F(ParameterScene, OutputTruncatesAndReportsAnUncreatableFile) {
    const std::string path = ::kiv::test::scratchDir() + "params_truncate.txt";
    // 1000 bytes, more than either dump, so any text left past the dump would show.
    spit(path, std::string(1000, 'x'));
    EXPECT_EQ(KivParameter_Output(path.c_str()), 1);
    EXPECT_EQ(slurp(path), kDefaultSolverDump);
    spit(path, std::string(1000, 'x'));
    EXPECT_EQ(KivDisplay_Output(path.c_str()), 1);
    EXPECT_EQ(slurp(path), kDefaultDisplayDump);

    // A path in a directory that does not exist, and a null path, make Output return 0.
    EXPECT_EQ(KivParameter_Output("/nonexistent/dir/params.txt"), 0);
    EXPECT_EQ(KivDisplay_Output("/nonexistent/dir/display.txt"), 0);
    EXPECT_EQ(KivParameter_Output(nullptr), 0);
}
