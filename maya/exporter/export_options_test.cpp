/*
 * Runs option strings through parseIrradianceOption and checks the flag, covering value parsing,
 * key matching and which irradiance item wins.
 */
#include "maya/exporter/export_options.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(ExportOptions, IrradianceIsSetOnlyByAPositiveValueOfTheLastIrradianceItem) {
    // An empty value splits to a single piece and is skipped; "3x" reads as 3, the long number
    // saturates but stays positive, and the key compare is case-sensitive.
    const struct {
        const char* options;
        bool irradiance;
    } cases[] = {
        {"", false},
        {"irradiance=0;", false},
        {"irradiance=1;", true},
        {"irradiance=2;", true},
        {"irradiance=;", false},
        {"irradiance;", false},
        {"irradiance=-1;", false},
        {"foo=1;", false},
        {"foo=1;irradiance=1;", true},
        {"foo=1;irradiance=1;irradiance=0;", false},
        {"irradiance=1;irradiance=;", true},  // an item without a value changes nothing
        {"irradiance=1", true},
        {";;irradiance=3x;", true},
        {"Irradiance=1;", false},
        {"irradiance=99999999999999999999;", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIrradianceOption(c.options), c.irradiance) << '"' << c.options << '"';
    }
}

}  // namespace
}  // namespace kiv
