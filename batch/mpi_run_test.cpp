// KivBatch under mpirun: several processes solve one scene and rank 0 writes the same result,
// atlas and log as a single process; a process that cannot start ends the whole run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// Runs `command` in `dir` with stderr into dir/err.txt; the exit status, -1 when it did not
// exit normally.
int runIn(const std::string& dir, const std::string& command) {
    const int status =
        std::system(("cd '" + dir + "' && " + command + " 2>err.txt >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string kivBatch() { return std::string("'") + KIV_BATCH_EXE + "'"; }
std::string mpirun(int ranks) { return std::string("'") + KIV_MPIEXEC + "' -np " + std::to_string(ranks) + " "; }

// The result file past its first line (the scene's address, which differs from run to run).
std::string resultBody(const std::string& path) {
    const std::string text = slurp(path);
    return text.substr(std::min(text.size(), text.find('\n')));
}

// The log with its timings (the numbers after "TIME:", "TotalTime:" and "Time:") taken out.
std::string logWithoutTimes(const std::string& path) {
    std::string log = slurp(path);
    for (const char* mark : {"TIME:", "TotalTime:", "Time:"}) {
        for (std::size_t at = 0; (at = log.find(mark, at)) != std::string::npos;) {
            at += std::string(mark).size();
            while (at < log.size() && (log[at] == ' ' || log[at] == '\t')) ++at;
            std::size_t end = at;
            while (end < log.size() &&
                   (std::isdigit(static_cast<unsigned char>(log[end])) || log[end] == '.'))
                ++end;
            log.erase(at, end - at);
        }
    }
    return log;
}

struct Scene {
    const char* name;
    std::string script;
};

std::string windowRoom() {
    const std::string source = KIV_SOURCE_DIR;
    std::string s = slurp(source + "/examples/window_room.kvb");
    // Coarser sample spacing and fewer indirect shots than the example, to stay quick.
    replaceAll(s, " 25.000000 1\n", " 50.000000 1\n");
    replaceAll(s, " 80.000000 1\n", " 160.000000 1\n");
    replaceAll(s, " 120.000000 1\n", " 240.000000 1\n");
    replaceAll(s, "ParameterSetMaxShootCount 22 150\n", "ParameterSetMaxShootCount 22 20\n");
    replaceAll(s, " ../examples/window_sky.hdr ", " " + source + "/examples/window_sky.hdr ");
    return s;
}

}  // namespace

// Each scene solved by one process and by 2 and 3 ranks (one of them with two threads): the
// same result file, atlas and log.
TEST(KivBatchMpi, RanksWriteWhatOneProcessWrites) {
    const std::string source = KIV_SOURCE_DIR;
    const Scene scenes[] = {
        {"cornell", slurp(source + "/examples/cornell_box.kvb")},
        {"window_room", windowRoom()},
        {"closed_room", slurp(source + "/tests/data/solve/closed_room_0.2.kvb")},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        ASSERT_FALSE(scene.script.empty());
        const kiv::test::ScratchDir dir;
        const std::string d = dir.path().string() + "/";
        std::filesystem::create_directories(d + "one");
        {
            std::ofstream(d + "one/scene.kvb", std::ios::binary) << scene.script;
        }
        ASSERT_EQ(runIn(d + "one", kivBatch() + " --quiet --threads 1 --atlas atlas.hdr scene.kvb out.kve"), 0)
            << slurp(d + "one/err.txt");
        const std::string body = resultBody(d + "one/out.kve");
        const std::string atlas = slurp(d + "one/atlas.hdr");
        const std::string log = logWithoutTimes(d + "one/KivRadiosity.log");
        ASSERT_GT(body.size(), 100u);
        ASSERT_FALSE(atlas.empty());
        ASSERT_NE(log.find("END ########"), std::string::npos);
        for (const int ranks : {2, 3}) {
            SCOPED_TRACE(ranks);
            const std::string r = d + std::to_string(ranks) + "/";
            std::filesystem::create_directories(r);
            std::filesystem::copy_file(d + "one/scene.kvb", r + "scene.kvb");
            const std::string threads = ranks == 2 ? "2" : "1";
            ASSERT_EQ(runIn(r, mpirun(ranks) + kivBatch() + " --quiet --threads " + threads +
                                   " --atlas atlas.hdr scene.kvb out.kve"),
                      0)
                << slurp(r + "err.txt");
            EXPECT_TRUE(resultBody(r + "out.kve") == body);
            EXPECT_TRUE(slurp(r + "atlas.hdr") == atlas);
            EXPECT_EQ(logWithoutTimes(r + "KivRadiosity.log"), log);
            EXPECT_FALSE(std::filesystem::exists(r + "out.kve.partial"));
        }
    }
}

// A rank that cannot open the script, or that builds another scene from it (here: a finer
// room, as when a file differs between machines), ends the run: a failing status, a message
// naming the rank, no result file. The second rank is a second program started with the first.
TEST(KivBatchMpi, FailingRankEndsTheRun) {
    struct Case {
        const char* secondScript;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"missing.kvb",
         {"KivBatch: rank 1: cannot open script 'missing.kvb'", "rank 1 could not read the script"}},
        {"finer.kvb", {"KivBatch: rank 1 built another scene from the script than rank 0"}},
    };
    const std::string data = std::string(KIV_SOURCE_DIR) + "/tests/data/solve/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondScript);
        const kiv::test::ScratchDir dir;
        const std::string d = dir.path().string() + "/";
        std::filesystem::copy_file(data + "closed_room_0.2.kvb", d + "scene.kvb");
        std::filesystem::copy_file(data + "closed_room_0.1.kvb", d + "finer.kvb");
        const std::string command = mpirun(1) + kivBatch() + " --quiet scene.kvb out.kve : -np 1 " +
                                    kivBatch() + " --quiet " + c.secondScript + " out.kve";
        EXPECT_NE(runIn(d, command), 0);
        const std::string err = slurp(d + "err.txt");
        for (const std::string& m : c.messages) EXPECT_NE(err.find(m), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(d + "out.kve"));
        EXPECT_FALSE(std::filesystem::exists(d + "out.kve.partial"));
    }
}
