// SPDX-License-Identifier: MIT
// The tutorial's programs, run as its readers run them: exact output bytes and exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_directory.h"

namespace {

// What the host writes after the program's own output when progstart answers 1.
const std::string failed = "\nExecution finished, return code 1\n";

// A directory of small files for wordcount; "@" in a case's text stands for its path.
class Wordcount : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.make("examples-wordcount"));
        // b has a carriage return, which getch drops, and a last line without a newline.
        for (const auto& [file, text] : files_) std::ofstream(dir_.path(file), std::ios::binary) << text;
    }
    std::string here(const std::string& text) const
    {
        std::string out;
        for (char c : text) out += c == '@' ? dir_.path() : std::string(1, c);
        return out;
    }

    const std::vector<std::pair<std::string, std::string>> files_ = {
        {"a.txt", "one two\nthree\n"},
        {"b.txt", "x\r\n\n  y\tz"},
        {"empty.txt", ""},
    };
    wt::ScratchDirectory dir_;
};

// wordcount is a filter: its counts reach standard output as plain lines and its complaints
// standard error, whatever the console does with its own lines.
TEST_F(Wordcount, CountsEachFileAndTheTotalAndReportsAFileItCannotOpen)
{
    struct Case {
        std::vector<std::string> names;  // a name of a .txt file is taken in the directory
        std::string out;                 // standard output, plain lines
        std::string err;                 // standard error
        int status;
    } cases[] = {
        {{"a.txt"}, "      2       3      14 @/a.txt\n", "", 0},
        {{"empty.txt"}, "      0       0       0 @/empty.txt\n", "", 0},
        {{"a.txt", "b.txt"},
         "      2       3      14 @/a.txt\n"
         "      2       3       8 @/b.txt\n"
         "      4       6      22 total\n",
         "", 0},
        {{"a.txt", "missing.txt", "b.txt", "empty.txt"},
         "      2       3      14 @/a.txt\n"
         "      2       3       8 @/b.txt\n"
         "      0       0       0 @/empty.txt\n"
         "      4       6      22 total\n" + failed,
         "wordcount: cannot open @/missing.txt\n", 1},
        {{"missing.txt"}, failed, "wordcount: cannot open @/missing.txt\n", 1},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, failed, "wordcount: bad arguments (at most 8 file names)\n", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& n : c.names) args.push_back(n.ends_with(".txt") ? dir_.path(n) : n);
        ::Run run = run_program(program("wordcount"), args);
        EXPECT_EQ(run.out, here(c.out)) << c.names[0] << " and " << c.names.size() - 1 << " more";
        EXPECT_EQ(run.err, here(c.err)) << c.names[0];
        EXPECT_EQ(run.status, c.status) << c.names[0];
    }
}

TEST_F(Wordcount, WithoutNamesCountsStandardInput)
{
    for (const auto& [input, text] : {std::pair<std::string, std::string>{"hello world\nbye\n", "      2       3      16\n"},
                                      {"", "      0       0       0\n"}}) {
        RunOptions options;
        options.input = input;
        ::Run run = run_program(program("wordcount"), {}, options);
        EXPECT_EQ(run.out, text) << input;
        EXPECT_EQ(run.status, 0);
    }
}

// Standard output sent to a file: the counts follow what the file held when it was opened
// for appending, and the host's closing line follows the counts, neither written over the
// other. A stream opened afresh on the file would have emptied it and started at its first
// byte, under the console's.
TEST_F(Wordcount, OnStandardOutputInAFileFollowsWhatIsThere)
{
    const std::string counts = here("      2       3      14 @/a.txt\n      2       3      14 total\n");
    const std::string path = dir_.path("out.txt");
    for (bool append : {false, true}) {
        std::ofstream(path, std::ios::binary) << "before\n";
        RunOptions options;
        options.stdout_path = path;
        options.append_stdout = append;
        ::Run run = run_program(program("wordcount"), {dir_.path("a.txt"), dir_.path("missing.txt")}, options);
        std::stringstream file;
        file << std::ifstream(path, std::ios::binary).rdbuf();
        EXPECT_EQ(file.str(), (append ? "before\n" : "") + counts + failed) << (append ? ">>" : ">");
        EXPECT_EQ(run.status, 1);
    }
    std::remove(path.c_str());
}

TEST(Generator, PrintsThePrimesUpToItsLimitOrRefusesABadOne)
{
    const std::string usage = console("generator: give the limit as a number, as in: generator 30\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"30"}, console("2 3 5 7 11 13 17 19 23 29\n10 primes up to 30\n"), 0},
        {{"2"}, console("2\n1 prime up to 2\n"), 0},
        {{"1"}, console("0 primes up to 1\n"), 0},
        {{"thirty"}, usage + failed, 1},
        {{"4294967326"}, usage + failed, 1},  // not 30: rdargs takes no number wrapped
        {{}, usage + failed, 1},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(program("generator"), c.args);
        EXPECT_EQ(run.out, c.out) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(TwoSections, OneSectionCallsTheOtherAndBothSeeTheSharedVariable)
{
    ::Run run = run_program(program("twosections"), {});
    EXPECT_EQ(run.out, console("tally answered 55\ntotal 55 after 10 calls\ntotal 105 after 11 calls\n"));
    EXPECT_EQ(run.status, 0);
}

// The tutorial shows excerpts of the examples; each must still be in one of their files, so
// the page cannot drift from the code that the tests above run.
TEST(Tutorial, EveryCodeExcerptIsInAnExample)
{
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path() / ".." / "..";
    auto read = [](const std::filesystem::path& p) {
        std::ostringstream text;
        text << std::ifstream(p, std::ios::binary).rdbuf();
        return text.str();
    };
    std::vector<std::string> sources;
    for (const auto& f : std::filesystem::recursive_directory_iterator(root / "examples"))
        if (f.path().extension() == ".cpp" || f.path().extension() == ".h") sources.push_back(read(f.path()));

    const std::string page = read(root / "docs" / "tutorial.md");
    const std::string open = "```cpp\n", close = "```\n";
    int excerpts = 0;
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        std::size_t begin = at + open.size(), end = page.find(close, begin);
        ASSERT_NE(end, std::string::npos) << "an excerpt is not closed";
        std::string excerpt = page.substr(begin, end - begin);
        bool found = false;
        for (const std::string& s : sources) found = found || s.find(excerpt) != std::string::npos;
        EXPECT_TRUE(found) << "not in any example:\n" << excerpt;
        ++excerpts;
        at = end;
    }
    EXPECT_GE(excerpts, 4) << "one excerpt or more for each step";
}

}  // namespace
