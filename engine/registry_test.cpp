/*
 * Tests the Registry template and the free helpers beside it. Records get consecutive indices as
 * they are added, but a name lookup finds only records that have been ended. getReference checks
 * its index against every record added, ended or not. copyName cuts a name to its buffer.
 * outputRecords checks its range, then writes either an error line or the ended count followed by
 * the chosen records.
 */
#include "engine/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/scratch_dir.h"

using kiv::Registry;

namespace {
struct Named {
    char name[64] = {};
    int value = 0;
};
const char* nameOf(const Named& n) { return n.name; }
Named make(const char* name, int v) {
    Named n;
    kiv::copyName(n.name, name);
    n.value = v;
    return n;
}
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

// Checks that index lookup, name lookup and clear keep separate counts for records added and
// records ended.
TEST(Registry, InstanciateEndInstanceAndNameLookup) {
    Registry<Named> r;
    EXPECT_EQ(r.getPointer(), nullptr);
    EXPECT_EQ(r.instanciate(make("a", 1)), 0);
    EXPECT_EQ(r.instanciate(make("b", 2)), 1);
    EXPECT_EQ(r.instanceCount(), 2);
    // Records are found by name only once they have been ended.
    EXPECT_EQ(r.indexFromName("b", nameOf), -1);
    EXPECT_EQ(r.endInstance(), 2);
    EXPECT_EQ(r.indexFromName("b", nameOf), 1);
    EXPECT_EQ(r.indexFromName("B", nameOf), -1);
    r.instanciate(make("c", 3));
    EXPECT_EQ(r.indexFromName("c", nameOf), -1);
    // "c" was added after endInstance, so the name lookup above misses it; getReference still
    // reaches it, because it checks against the three records added, not the two ended.
    EXPECT_EQ(r.getReference(2)->value, 3);
    EXPECT_THROW(r.getReference(3), std::out_of_range);
    EXPECT_THROW(r.getReference(-1), std::out_of_range);
    // clear empties both counts, not only the added records.
    r.clear();
    EXPECT_EQ(r.instanceCount(), 0);
    EXPECT_EQ(r.endedCount(), 0);
}

TEST(Registry, CopyNameCutsLongNames) {
    Named n;
    const std::string longName(200, 'x');
    kiv::copyName(n.name, longName.c_str());
    // The 64-byte buffer keeps 63 characters and its terminator, so a 200-character name comes
    // back as 63 'x's.
    EXPECT_EQ(std::string(n.name), std::string(63, 'x'));
}

TEST(Registry, OutputChecksItsRange) {
    const std::string path = ::kiv::test::scratchDir() + "registry_output.txt";
    auto writeOne = [](std::FILE* f, int i) { std::fprintf(f, "record %d\n", i); };
    // A range is rejected when from > to, from < 0, or to is not below the ended count, as in {3,
    // 0, 3}. The one accepted case returns 1 and writes the count, then records from..to
    // inclusive.
    struct Case {
        int ended, from, to;
        long expect;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, "Index Argment Error. Exit.\n"},
        {3, 2, 1, 0, "Index Argment Error. Exit.\n"},
        {3, -1, 1, 0, "Index Argment Error. Exit.\n"},
        {3, 0, 3, 0, "Index Argment Error. Exit.\n"},
        {3, 1, 2, 1, "3\nrecord 1\nrecord 2\n"},
    };
    // Each call replaces the file's contents, error cases included, so slurp sees only the current
    // case's text.
    for (const auto& c : cases) {
        EXPECT_EQ(kiv::outputRecords(c.ended, c.from, c.to, path.c_str(), writeOne), c.expect);
        EXPECT_EQ(slurp(path), c.text);
    }
    // A file that cannot be opened makes the call return 0 with nothing written.
    EXPECT_EQ(kiv::outputRecords(3, 0, 0, "/nonexistent-dir/x.txt", writeOne), 0);
}
