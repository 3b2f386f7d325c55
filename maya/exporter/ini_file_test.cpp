/*
 * Exercises writeIniKeys on real files in a scratch directory. The cases cover creating a file and
 * appending sections, and editing a hand-made CRLF file while other lines stay byte for byte. They
 * also cover reporting an unwritable path, and a table of names and values that must be refused or
 * must write back identically.
 */
#include "maya/exporter/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "maya/exporter/test_support.h"

namespace kiv {
namespace {

TEST(IniFile, CreatesTheFileAndItsSections) {
    test::ScratchDir dir;
    const std::string path = dir.file("image.hdr.attr");
    // The second call finds no [Settings] section, so it appends one at the end; every line of a
    // created file ends in bare '\n'.
    ASSERT_TRUE(writeIniKeys(path, "Curve", {{"000", "0.5"}, {"001", "1"}}));
    ASSERT_TRUE(writeIniKeys(path, "Settings", {{"Exposure", "2.000000"}}));
    EXPECT_EQ(test::readFile(path), "[Curve]\n000=0.5\n001=1\n[Settings]\nExposure=2.000000\n");
}

TEST(IniFile, ReplacesExistingKeysAddsNewOnesAndKeepsEverythingElse) {
    test::ScratchDir dir;
    const std::string path = dir.file("side.attr");
    // [other] holds a key of the same name that must stay, since only the matched section is
    // searched; " [ settings ]" matches "Settings" after trimming and case folding.
    test::writeFile(path,
                    "; made by hand\r\n"
                    "[other]\r\n"
                    "exposure=keep\r\n"
                    "\r\n"
                    "[ settings ]\r\n"
                    " EXPOSURE = 1.0\r\n"
                    "note=kept\r\n"
                    "\r\n"
                    "[last]\r\n"
                    "x=1\r\n");
    ASSERT_TRUE(writeIniKeys(path, "Settings", {{"Exposure", "3.000000"}, {"Gamma", "2.2"}}));
    // The replaced and inserted lines end in bare '\n' while untouched lines keep "\r\n". Gamma
    // lands after note and before the blank line that precedes [last].
    EXPECT_EQ(test::readFile(path),
              "; made by hand\r\n"
              "[other]\r\n"
              "exposure=keep\r\n"
              "\r\n"
              "[ settings ]\r\n"
              "Exposure=3.000000\n"
              "note=kept\r\n"
              "Gamma=2.2\n"
              "\r\n"
              "[last]\r\n"
              "x=1\r\n");
}

TEST(IniFile, ReportsAFileThatCannotBeWritten) {
    test::ScratchDir dir;
    std::string error;
    // The directory does not exist, so reading sees no file and succeeds; the failure comes from
    // opening the output.
    EXPECT_FALSE(writeIniKeys(dir.file("missing/dir/side.attr"), "Curve", {{"000", "1"}}, &error));
    EXPECT_NE(error.find("side.attr: cannot be written"), std::string::npos) << error;
}

// The format has no escapes: names and values that would not read back as written are refused
// with the reason, and the file is left as it was; every other name writes once and reads back
// the same (a second write changes nothing).
TEST(IniFile, RefusesNamesThatWouldNotReadBackAndKeepsTheRest) {
    struct Case {
        std::string section, key, value;
        const char* refusal;  // a part of the message, or nullptr when the write must succeed
    };
    // "Cur;ve" passes because ';' is refused only at the start of a key. "My Curve" and "inner
    // blank" pass because only blanks at the ends are refused. An empty value is allowed, and
    // UTF-8 bytes are not control bytes.
    const Case cases[] = {
        {"Curve", "a=b", "1", "key name \"a=b\" holds \"=\""},
        {"Curve", ";note", "1", "would start a comment"},
        {"Curve", "#note", "1", "would start a comment"},
        {"Curve", "[x", "1", "holds \"[\""},
        {"Curve", "x]", "1", "holds \"]\""},
        {"Curve", "two\nlines", "1", "key name \"two\\nlines\" holds a control character"},
        {"Curve", " padded", "1", "has blanks at an end"},
        {"Curve", "padded ", "1", "has blanks at an end"},
        {"Curve", "", "1", "key name \"\" is empty"},
        {"Curve", "k", "1\n[Evil]", "value of \"k\" holds a control character"},
        {"Curve", "k", " 1", "value of \"k\" has blanks at an end"},
        {"Cur]ve", "k", "1", "section name \"Cur]ve\" holds \"]\""},
        {"[Curve", "k", "1", "holds \"[\""},
        {"a=b", "k", "1", "holds \"=\""},
        {"Cur;ve", "k", "1", nullptr},
        {" Curve", "k", "1", "section name \" Curve\" has blanks at an end"},
        {"Cur\x01ve", "k", "1", "holds a control character"},
        {"Curve\r", "k", "1", "has blanks at an end"},
        {"", "k", "1", "section name \"\" is empty"},
        {"My Curve", "inner blank", "a = b ; c", nullptr},
        {"Curve", "k;#x", "", nullptr},
        {"Kurve \xc3\xa4", "\xc3\xa4", "\xe2\x82\xac", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("section \"" + c.section + "\" key \"" + c.key + "\" value \"" + c.value +
                     "\"");
        test::ScratchDir dir;
        const std::string path = dir.file("side.attr");
        // Each case starts from a file already holding [Curve] with k=0, so "Curve"/"k" cases
        // replace rather than insert.
        const std::string before = "[Curve]\nk=0\n";
        test::writeFile(path, before);
        std::string error;
        const bool written = writeIniKeys(path, c.section, {{c.key, c.value}}, &error);
        if (c.refusal) {
            EXPECT_FALSE(written);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            // rfind at position 0 checks that the message begins with the path and ": ".
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
            EXPECT_EQ(test::readFile(path), before);
            continue;
        }
        ASSERT_TRUE(written) << error;
        const std::string once = test::readFile(path);
        // The section and key lines are looked up exactly as given, which shows nothing was
        // escaped or altered.
        EXPECT_NE(once.find("[" + c.section + "]\n"), std::string::npos) << once;
        EXPECT_NE(once.find("\n" + c.key + "=" + c.value + "\n"), std::string::npos) << once;
        // The second identical write must find the section and key just written and replace the
        // key in place, leaving the text unchanged.
        ASSERT_TRUE(writeIniKeys(path, c.section, {{c.key, c.value}}));
        EXPECT_EQ(test::readFile(path), once);
    }
}

}  // namespace
}  // namespace kiv
