// The MEL interpreter on its own: the language, procedures, source, flags, errors and guards.
// The commands used here are registered by the tests (names start with "melTest").
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/interrupt.h"
#include "mel/mel.h"

namespace mel = kivhost::mel;

namespace {

// Everything one run yields: whether execute succeeded, its last value as a string, the error
// text, and all text written through the output hook during the run.
struct MelRun {
    bool ok;
    std::string result;
    std::string error;
    std::string output;
};

// Runs MEL text with the output captured.
MelRun run(const std::string& text) {
    std::string output;
    // The hook captures the local output by reference, so it is removed with setOutput(nullptr)
    // before the function returns and that string goes out of scope.
    mel::setOutput([&](const std::string& s) { output += s; });
    mel::Value result;
    std::string error;
    bool ok = mel::execute(text, result, error);
    mel::setOutput(nullptr);
    // The result is turned into a string whatever the outcome, so every test compares text rather
    // than typed values.
    return {ok, result.asString(), error, output};
}

// A command that answers its arguments, flags marked with a leading "F".
void registerEcho() {
    // Each argument becomes one word: an Int gets the prefix "i:", a Float "f:", anything else
    // none, and a flag gets an extra leading F. For example, flag -n followed by int 1 gives "F-n"
    // and "i:1".
    mel::registerCommand("melTestEcho", [](const mel::CommandCall& call, mel::Value& result,
                                           std::string&) {
        std::vector<std::string> words;
        for (const mel::Arg& a : call.args) {
            std::string kind = a.value.type == mel::Value::Type::Int     ? "i:"
                               : a.value.type == mel::Value::Type::Float ? "f:"
                                                                         : "";
            words.push_back((a.isFlag ? "F" : "") + kind + a.value.asString());
        }
        // Returning a string array lets asString join the words with single spaces, which is how
        // the expected results below are written.
        result = mel::Value::ofStringArray(words);
        return true;
    });
    // melTestFail sets an error message and returns false. Tests check that this message comes
    // back unchanged as the run's error and that execution stops there.
    mel::registerCommand("melTestFail", [](const mel::CommandCall&, mel::Value&, std::string& e) {
        e = "melTestFail: it failed";
        return false;
    });
}

class MelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The interpreter is reset before the commands are registered, so variables, procedures
        // and globals from earlier tests do not carry over.
        mel::resetInterpreterState();
        registerEcho();
    }
    void TearDown() override {
        // Both test commands are removed before the final reset, so the next test starts without
        // them.
        mel::deregisterCommand("melTestEcho");
        mel::deregisterCommand("melTestFail");
        mel::resetInterpreterState();
    }
};

// The process id keeps parallel test processes apart. Any leftover directory of that name is
// removed first, so stale scripts from an earlier run cannot be sourced.
std::filesystem::path tempDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("kiv_mel_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any test reads it.
    std::ofstream(p) << text;
}

}  // namespace

TEST_F(MelTest, EvaluatesExpressionsAndStatements) {
    // Each case pairs MEL text with the string form of its last value. Operators associate left:
    // "a" + 1 + 2 gives "a1" and then "a12", while 1 + 2 + "a" adds first to 3 and then gives
    // "3a".
    const struct {
        const char* mel;
        const char* result;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"7 / 2", "3"},
        {"7.0 / 2", "3.5"},
        {"1.0 / 3", "0.333333"},
        {"-7 % 3", "-1"},
        {"\"a\" + 1 + 2", "a12"},
        {"1 + 2 + \"a\"", "3a"},
        {"\"10\" * 2", "20"},
        {"\"abc\" == \"abc\" && 2 > 1", "1"},
        {"\"abc\" < \"abd\"", "1"},
        {"!0 + (3 != 3)", "1"},
        {"1 ? \"yes\" : \"no\"", "yes"},
        {"true + on + yes + false", "3"},
        {"1e3 + .5", "1000.5"},
        {"\"q\\\"t\\\\\\n\"", "q\"t\\\n"},
        {"int $i = 2.9; $i", "2"},
        {"float $f = 2; $f / 4", "0.5"},
        {"string $s = 5; $s + 1", "51"},
        {"int $a[]; $a[3] = 7; $a", "0 0 0 7"},
        {"string $a[] = {\"x\", \"y\"}; $a[1] + size($a) + size(\"abc\")", "y23"},
        {"float $a[] = {1, 2.5}; $a", "1 2.5"},
        {"int $a[] = {1, 2}; $a[5]", "0"},
        {"$x = 3; $x += 4; $x *= 2; $x", "14"},
        {"int $i = 5; $i++; $i", "6"},
        {"int $i = 5; $i--", "5"},
        {"int $i = 5; ++$i", "6"},
        {"int $s = 0; for ($i = 0; $i < 5; $i++) { if ($i == 3) continue; $s += $i; } $s", "7"},
        {"int $s = 0; int $i = 0; while (1) { if (++$i > 4) break; $s += $i; } $s", "10"},
        {"int $n = 0; do { $n++; } while ($n < 3); $n", "3"},
        {"string $out = \"\"; for ($w in {\"a\", \"b\", \"c\"}) $out += $w; $out", "abc"},
        {"int $x = 1; if ($x > 1) $x = 10; else if ($x == 1) $x = 20; else $x = 30; $x", "20"},
        {"int $x = 1; { int $x = 2; } $x", "1"},
        {"/* block\ncomment */ 1 + // line comment\n 1", "2"},
        {"eval \"1 + 1\"", "2"},
        {"eval(\"int $q = 4; $q * 2\")", "8"},
        {"catch(`melTestFail`)", "1"},
        {"catch(`melTestEcho`)", "0"},
        {"exists \"melTestEcho\"", "1"},
        {"exists \"melTestMissing\"", "0"},
        {"whatIs \"size\"", "Command"},
        {"string $w[]; tokenize \"DoIt: 7 64  64 3\" \" \" $w; $w[1] + \"/\" + size($w)", "7/5"},
        {"string $w[]; tokenize(\"a,b;;c\", \",;\", $w)", "3"},
        {"string $w[]; tokenize \"  two\twords \" $w; $w", "two words"},
        {"startsWith(\"DoIt: 1\", \"DoIt: \") + endsWith(\"a.hdr\", \".hdr\") + "
         "startsWith(\"ab\", \"abc\")", "2"},
    };
    for (const auto& c : cases) {
        // Resetting for each case keeps one case's declarations out of the next. Several cases
        // declare $i, $a or $s, and a redeclaration with a different type is an error.
        mel::resetInterpreterState();
        MelRun r = run(c.mel);
        EXPECT_TRUE(r.ok) << c.mel << ": " << r.error;
        EXPECT_EQ(r.result, c.result) << c.mel;
    }
}

TEST_F(MelTest, PassesCommandWordsAsTypedValuesAndFlags) {
    // One command line mixes literals, a variable, a parenthesised expression, a backquoted
    // command and an array literal. Only bare words starting with a dash become flags: the quoted
    // "-q" stays a string, -2 is an int, and the array literal adds p and q as separate words.
    MelRun r = run("string $n = \"box\"; melTestEcho -n $n 1 -2 2.5 \"-q\" pCube1.f[3] |a|b ($n + \".tx\") "
                "`melTestEcho -x y` {\"p\", \"q\"}");
    ASSERT_TRUE(r.ok) << r.error;
    // The backquoted call returns the words F-x and y. They reach the outer echo as plain strings,
    // so they get no second F.
    EXPECT_EQ(r.result, "F-n box i:1 i:-2 f:2.5 -q pCube1.f[3] |a|b box.tx F-x y p q");
    // Function syntax: strings that look like flags are flags.
    r = run("melTestEcho(\"-n\", \"box\", 3)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "F-n box i:3");
    // A parenthesised first word after a space is an argument, not a function call.
    r = run("string $n = \"box\"; melTestEcho ($n + \".tx\") -1");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "box.tx i:-1");
    // A command statement ends at ";" whatever the lines.
    r = run("melTestEcho a\n  b;\nmelTestEcho c");
    ASSERT_TRUE(r.ok) << r.error;
    // The first statement spans a newline up to its ";". The run's result is the last statement's
    // value, so only c shows.
    EXPECT_EQ(r.result, "c");
}

TEST_F(MelTest, RunsProceduresWithTypedParametersAndResults) {
    MelRun r = run(R"(
        global proc string join(string $items[], string $sep) {
            string $out = "";
            for ($i = 0; $i < size($items); $i++) {
                if ($i > 0) $out += $sep;
                $out += $items[$i];
            }
            return $out;
        }
        global proc int fact(int $n) { if ($n <= 1) return 1; return $n * fact($n - 1); }
        proc noResult() { print "called\n"; }
        noResult;
        join({"a", "b", "c"}, "-") + " " + fact(5)
    )");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "a-b-c 120");
    // print writes through the output hook, not into the result. So noResult's text appears only
    // in output.
    EXPECT_EQ(r.output, "called\n");
    // Procedures and global variables outlive the run; procedures see globals only when they
    // declare them.
    r = run("global int $counter = 41; global proc int bump() { global int $counter; return ++$counter; } bump()");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "42");
    // bump is called in command syntax with no parentheses. The global $counter is then read at
    // top level: 42 plus one.
    r = run("bump; $counter");
    EXPECT_EQ(r.result, "43");
    // peek reads a local of the calling script, which is not visible inside a procedure, so the
    // call fails with an undeclared-variable error.
    r = run("int $local = 1; global proc int peek() { return $local; } peek()");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "\"$local\" is an undeclared variable.");
}

TEST_F(MelTest, ReportsErrorsAsTheHostWordsThem) {
    // Errors are matched in full. Bad indexes are reported with the index value's string form: the
    // literal 1e300 shows as 1e+300 and the string "nan" as nan. Huge and non-finite indexes are
    // rejected rather than converted to an int.
    const struct {
        const char* mel;
        const char* error;
    } cases[] = {
        {"melTestNoSuchThing -n x", "Cannot find procedure \"melTestNoSuchThing\"."},
        {"print \"abc", "Syntax error"},
        {"print \"ok\";\n\nprint (1 + ;", "line 3: Syntax error"},
        {"int $i = (1 + 2;", "Syntax error"},
        {"if (1) { print 1;", "Syntax error"},
        {"/* open comment", "Syntax error"},
        {"melTestFail", "melTestFail: it failed"},
        {"$undeclared + 1", "\"$undeclared\" is an undeclared variable."},
        {"int $i = 1 / 0;", "Divide by zero."},
        {"global proc f(int $n) {} f(\"abc\")", "Cannot convert data of type string to type int."},
        {"global proc g(string $s[]) {} g(\"abc\")", "Cannot convert data of type string to type string[]."},
        {"global proc h(int $a, int $b) {} h(1)", "Wrong number of arguments on call to h."},
        {"int $x; $x[0] = 1;", "\"$x\" is not an array."},
        {"int $a[]; $a[-1] = 1;", "Array index out of bounds: \"$a[-1]\"."},
        {"int $a; string $a;", "Invalid redeclaration of variable \"$a\" as a different type."},
        {"\"abc\" - 1", "Illegal operation \"-\" on a string."},
        {"error \"stop here\"", "stop here"},
        {"string $s = \"x\"; while (1) $s += $s;", "String too long."},
        {"int $a[]; $a[2000000] = 1;", "Array index out of bounds: \"$a[2000000]\"."},
        {"int $a[]; $a[\"nan\"] = 1;", "Array index out of bounds: \"$a[nan]\"."},
        {"int $a[]; $a[\"-inf\"] = 1;", "Array index out of bounds: \"$a[-inf]\"."},
        {"float $a[]; $a[1e300] = 1;", "Array index out of bounds: \"$a[1e+300]\"."},
    };
    for (const auto& c : cases) {
        // Each case runs on fresh state, so a declaration made by one case cannot change the error
        // another case reports.
        mel::resetInterpreterState();
        MelRun r = run(c.mel);
        EXPECT_FALSE(r.ok) << c.mel;
        EXPECT_EQ(r.error, c.error) << c.mel;
    }
    // Execution stops at the failing statement.
    MelRun r = run("print \"before\\n\"; melTestFail; print \"after\\n\";");
    EXPECT_FALSE(r.ok);
    // "before" is printed but "after" is not, which shows that no statement after melTestFail ran.
    EXPECT_EQ(r.output, "before\n");
}

TEST_F(MelTest, StopsRunawayScriptsWithAnError) {
    MelRun r = run("while (1) {}");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Loop stopped"), std::string::npos) << r.error;
    r = run("global proc down(int $n) { down($n + 1); } down(0)");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;
    // 5000 nested parentheses must give a plain syntax error rather than exhausting the parser's
    // stack.
    r = run(std::string(5000, '(') + "1" + std::string(5000, ')'));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Syntax error");
    // 5000 unclosed braces only need to fail; the message is not checked.
    r = run(std::string(5000, '{'));
    EXPECT_FALSE(r.ok);
    std::string chain = "1";
    // The chain has 100001 terms joined by "+", which exceeds the expression length guard.
    for (int k = 0; k < 100000; ++k) chain += "+1";
    r = run(chain);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Expression too long"), std::string::npos) << r.error;
    // An error inside a caught command leaves the interpreter usable.
    r = run("catch(`melTestFail`); 1 + 1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.result, "2");
}

TEST_F(MelTest, BoundsTimeAndMemoryOfOneLineScripts) {
    // 2^41 calls without a loop: only the clock stops it; catch does not.
    const char* exponential = "proc f(int $n) { if ($n > 0) { f($n - 1); f($n - 1); } } catch(f(40));";
    mel::setTimeLimit(0.3);
    MelRun r = run(exponential);
    // The limit is set back to 0 right after this run, so the next run is stopped by the interrupt
    // and not by the clock.
    mel::setTimeLimit(0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Time limit reached"), std::string::npos) << r.error;
    // Ctrl-C (or any caller of requestInterrupt) stops a running script.
    std::thread stopper([] {
        // The interrupt is requested 200 ms after the script starts, while f(40) is still far from
        // done.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kivhost::requestInterrupt();
    });
    r = run(exponential);
    stopper.join();
    // join comes first so the request cannot land after the clear. Clearing keeps the interrupt
    // from stopping later runs.
    kivhost::clearInterrupt();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Interrupted.");

    // 64 MB of "a " splits into more words than an array may hold.
    const std::string big = "string $s = \"a \"; for ($i = 0; $i < 25; $i++) $s += $s; ";
    r = run(big + "string $w[]; tokenize $s $w;");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("tokenize: more than 1048576 words"), std::string::npos) << r.error;
    // Reading a long string does not copy it: a thousand size() calls on 64 MB are quick.
    r = run(big + "int $n; for ($i = 0; $i < 1000; $i++) $n = size($s) + startsWith($s, \"a \"); $n");
    EXPECT_TRUE(r.ok) << r.error;
    // size($s) is 67108864 and startsWith adds 1, giving 67108865 on each of the thousand passes.
    EXPECT_EQ(r.result, "67108865");

    // A thousand 16 MB items do not fit a 64 MB budget, caught or not; what was charged is
    // given back when the variables go.
    mel::resetInterpreterState();
    mel::setMemoryBudget(std::size_t{64} << 20);
    // "x" doubled 24 times is 16777216 bytes, 16 MB. The third store puts five copies, 80 MB, into
    // one array on the first pass, so even a single iteration exceeds 64 MB.
    const std::string items =
        "string $s = \"x\"; for ($i = 0; $i < 24; $i++) $s += $s; string $a[]; "
        "for ($i = 0; $i < 1000; $i++) ";
    for (const char* store : {"$a[$i] = $s;", "catch($a[$i] = $s);", "$a = {$s, $s, $s, $s, $s};"}) {
        r = run(items + store);
        EXPECT_FALSE(r.ok) << store;
        EXPECT_EQ(r.error, "Out of memory: the script's strings and arrays would need more than the memory "
                           "budget of 64 MB.")
            << store;
        mel::resetInterpreterState();
        EXPECT_EQ(mel::memoryInUse(), 0u) << store;
    }
    // 1 << 30 bytes, 1 GB, is the budget set back for the tests that follow.
    mel::setMemoryBudget(std::size_t{1} << 30);
}

TEST_F(MelTest, PrintsScalarsAsTheyAreAndArraysOneElementPerLine) {
    MelRun r = run("print \"a\\tb\\n\"; print 2.50; print {\"x\", \"y\"}; print(1 + 1);");
    ASSERT_TRUE(r.ok) << r.error;
    // Scalars print with no added newline, and the float 2.50 prints as 2.5. The array prints each
    // element followed by a newline, giving x, newline, y, newline.
    EXPECT_EQ(r.output, "a\tb\n2.5x\ny\n2");
}

TEST_F(MelTest, ReportsEveryTopLevelResultAndLogsTheText) {
    std::vector<std::string> seen;
    std::size_t logged = mel::commandLog().size();
    mel::Value result;
    std::string error;
    ASSERT_TRUE(mel::execute("melTestEcho a; int $i = 1; melTestEcho; $i = 5; print \"\"; melTestEcho b c",
                             result, error,
                             [&](const mel::Value& v) { seen.push_back(v.asString()); }))
        << error;
    // Only statements with a value are reported: echo a, the assignment $i = 5, and echo b c. The
    // declaration, the echo with no words and the print report nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "5", "b c"}));
    EXPECT_EQ(result.asString(), "b c");
    // The whole text is logged as a single entry, beginning with its first command.
    ASSERT_EQ(mel::commandLog().size(), logged + 1);
    EXPECT_EQ(mel::commandLog().back().substr(0, 12), "melTestEcho ");
}

TEST_F(MelTest, SourcesFilesByPathRelativeToTheFileAndOnTheScriptPath) {
    auto dir = tempDir("source");
    writeFile(dir / "lib" / "helper.mel", "global proc string helper() { return \"helped\"; }");
    writeFile(dir / "lib" / "main.mel", "source \"helper.mel\";\nglobal string $fromMain = \"main\";");
    writeFile(dir / "path" / "onPath.mel", "global proc string onPath() { return \"found\"; }");
    writeFile(dir / "path" / "melTestAuto.mel", "global proc string melTestAuto(string $s) { return \"auto \" + $s; }");
    writeFile(dir / "bad.mel", "print \"ok\";\nprint (;\n");
    writeFile(dir / "fails.mel", "int $x = 1;\nmelTestFail;\n");
    // scriptPath returns the live search list by reference. A copy is kept so the entry pushed
    // here can be removed by restoring it at the end.
    auto& path = mel::scriptPath();
    auto saved = path;
    path.push_back((dir / "path").string());

    // main.mel sources helper.mel by bare name. It is found next to main.mel in lib, not in the
    // working directory or on the script path.
    MelRun r = run("source \"" + (dir / "lib" / "main.mel").string() + "\"; helper() + \" \" + $fromMain");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "helped main");
    // A bare file name with no directory is found through the directory added to scriptPath.
    r = run("source onPath.mel; onPath()");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "found");
    // An unknown procedure is looked up as a script of the same name.
    r = run("melTestAuto x");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result, "auto x");
    r = run("source \"melTestNoSuchFile.mel\"");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Cannot find file \"melTestNoSuchFile.mel\" for source statement.");
    r = run("source \"" + (dir / "bad.mel").string() + "\"");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "file: " + (dir / "bad.mel").string() + " line 2: Syntax error");
    mel::Value result;
    std::string error;
    EXPECT_FALSE(mel::executeFile((dir / "fails.mel").string(), result, error));
    EXPECT_EQ(error, "file: " + (dir / "fails.mel").string() + " line 2: melTestFail: it failed");

    path = saved;
    std::filesystem::remove_all(dir);
}

TEST_F(MelTest, ParsesFlagsAgainstATable) {
    const std::vector<mel::FlagSpec> table = {
        {"n", "name", 1}, {"p", "position", 3}, {"q", "query", 0}, {"rd", "rootDirectory", 1}, {"f", "force", 0}};
    auto call = [](std::vector<std::pair<std::string, bool>> words) {
        mel::CommandCall c;
        c.name = "melTestFlags";
        for (auto& [w, flag] : words) {
            mel::Arg a;
            a.value = mel::Value::ofString(w);
            a.isFlag = flag;
            c.args.push_back(a);
        }
        return c;
    };
    mel::ParsedFlags flags;
    std::string error;
    // -p takes exactly three values, so obj after them is positional. -name reuses the -n flag
    // under its long name, so "name" is counted twice and use 1 holds "again".
    ASSERT_TRUE(flags.parse(call({{"-n", true}, {"box", false}, {"-p", true}, {"1", false}, {"2", false},
                                  {"3", false}, {"obj", false}, {"-name", true}, {"again", false}, {"-f", true}}),
                            table, error))
        << error;
    EXPECT_EQ(flags.count("name"), 2);
    EXPECT_EQ(flags.values("name", 1)[0].asString(), "again");
    EXPECT_EQ(flags.values("position").size(), 3u);
    EXPECT_TRUE(flags.has("force"));
    EXPECT_FALSE(flags.has("query"));
    EXPECT_TRUE(flags.values("query").empty());
    ASSERT_EQ(flags.positional().size(), 1u);
    EXPECT_EQ(flags.positional()[0].asString(), "obj");
    // Query mode: the flags name what is asked and take no values.
    ASSERT_TRUE(flags.parse(call({{"-q", true}, {"-rd", true}}), table, error)) << error;
    EXPECT_TRUE(flags.has("rootDirectory"));
    const struct {
        std::vector<std::pair<std::string, bool>> words;
        const char* error;
    } bad[] = {
        {{{"-x", true}}, "Invalid flag '-x'"},
        {{{"-n", true}}, "Flag '-n' must be passed an argument"},
        {{{"-n", true}, {"-f", true}}, "Flag '-n' must be passed an argument"},
        {{{"-p", true}, {"1", false}, {"2", false}}, "Flag '-p' must be passed 3 arguments"},
    };
    // A flag word standing where a value is due counts as a missing value, as in the -n -f case.
    for (const auto& b : bad) {
        EXPECT_FALSE(flags.parse(call(b.words), table, error));
        EXPECT_EQ(error, b.error);
    }
}

TEST(MelValue, ConvertsBetweenTypesAsTheLanguageDoes) {
    EXPECT_EQ(mel::Value::ofFloat(1.0).asString(), "1");
    // Negative zero and tiny values such as -2.5e-7 both print as "0", and 0.1 + 0.2 prints as
    // 0.3.
    EXPECT_EQ(mel::Value::ofFloat(-0.0).asString(), "0");
    EXPECT_EQ(mel::Value::ofFloat(0.1 + 0.2).asString(), "0.3");
    EXPECT_EQ(mel::Value::ofFloat(-2.5e-7).asString(), "0");
    EXPECT_EQ(mel::Value::ofString("12abc").asInt(), 12);
    EXPECT_EQ(mel::Value::ofString("abc").asDouble(), 0.0);
    // A float beyond the int range converts to 2147483647, the largest 32-bit int, rather than
    // wrapping.
    EXPECT_EQ(mel::Value::ofFloat(1e12).asInt(), 2147483647);
    EXPECT_EQ(mel::Value::ofFloatArray({0.5, 2}).asString(), "0.5 2");
    EXPECT_EQ(mel::Value::ofIntArray({1, 2}).asStringArray(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(mel::Value::ofString("x").asStringArray(), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(mel::Value().asStringArray().empty());
}
