// SPDX-License-Identifier: MIT
// Argument parsing: rdargs, rdargitem and findkey on argument texts of the tests' own.
//
// Each test writes its argument text into the host's argument string (the packed string
// that sys 137 answers) and puts the library's reader back to the start of it, as in a
// program that has just started.
#include <cstring>

#include "word/streams.h"
#include "word/sysops.h"
#include "word_test.h"

namespace blib {
void restart_argument_text();
}

namespace {

using wt::call;
using wt::str;

constexpr Word sentinel = 0x5a5a5a5a;
const std::string five_keys = "-n,-s,-p,-r,-t/S";
const std::string console_newline = "\r\n\r";
const std::string case_message = "BLIB: rdargs: case 0, 3 or 4 reached" + console_newline;

struct Parse {
    Word result, result2, argv, upb;
};

class Arguments : public wt::WordTest {
protected:
    void SetUp() override
    {
        parms_ = call(slot::sys, op::getparms);
        std::memcpy(saved_, word::at(parms_), sizeof saved_);
    }
    void TearDown() override
    {
        std::memcpy(word::at(parms_), saved_, sizeof saved_);
        blib::restart_argument_text();
        wt::WordTest::TearDown();
    }

    void given(const std::string& text)
    {
        ASSERT_LE(text.size(), 255u);
        std::memset(word::at(parms_), 0, sizeof saved_);
        word::byte(parms_, 0) = static_cast<unsigned char>(text.size());
        std::memcpy(&word::byte(parms_, 1), text.data(), text.size());
        blib::restart_argument_text();
    }

    // rdargs on text, with an argv of upb + 1 words followed by a sentinel word.
    Parse parse(const std::string& keys, const std::string& text, Word upb = 40)
    {
        given(text);
        Word argv = wt::vec(upb + 1);
        word::at(argv)[upb + 1] = sentinel;
        G(slot::result2) = 4242;
        Word result = call(slot::rdargs, str(keys), argv, upb);
        Word result2 = G(slot::result2);
        EXPECT_EQ(word::at(argv)[upb + 1], sentinel) << "argv overrun for " << keys << " on '" << text << "'";
        return {result, result2, argv, upb};
    }

    // The next item of the argument text.
    std::pair<Word, std::string> item(Word upb = 20)
    {
        Word v = wt::vec(upb < 0 ? 0 : upb);
        Word kind = call(slot::rdargitem, v, upb);
        return {kind, upb < 0 ? std::string() : wt::text(v)};
    }

private:
    Word parms_ = 0;
    Word saved_[64] = {};
};

// Expected key words: "0", "TRUE", "#n" for a number cell, "'text'" for a string; either
// of the last two must lie in argv's store.
void expect_keys(const Parse& p, const std::vector<std::string>& expected, const std::string& label)
{
    const Word nkeys = static_cast<Word>(expected.size());
    for (Word k = 0; k < nkeys; ++k) {
        const Word w = word::at(p.argv)[k];
        const std::string& e = expected[k];
        if (e == "0" || e == "TRUE") {
            EXPECT_EQ(w, e == "0" ? 0 : TRUE) << label << " key " << k;
            continue;
        }
        ASSERT_GE(w, p.argv + nkeys) << label << " key " << k;
        ASSERT_LE(w, p.argv + p.upb) << label << " key " << k;
        if (e[0] == '#')
            EXPECT_EQ(*word::at(w), std::stoi(e.substr(1))) << label << " key " << k;
        else
            EXPECT_EQ("'" + wt::text(w) + "'", e) << label << " key " << k;
    }
}

TEST_F(Arguments, KeywordsPositionsAndRejections)
{
    struct Case {
        std::string keys, text;
        std::vector<std::string> keywords;  // empty: the call fails with result2 120
        Word given = 0;
    } cases[] = {
        {five_keys, "-n 10 -t", {"'10'", "0", "0", "0", "TRUE"}, 2},
        {five_keys, "5 6", {"'5'", "'6'", "0", "0", "0"}, 2},
        {five_keys, "-t -t", {}},
        {five_keys, "-n", {}},
        {five_keys, "-x", {"'-x'", "0", "0", "0", "0"}, 1},
        {five_keys, "-n=10", {"'10'", "0", "0", "0", "0"}, 1},
        {five_keys, "-n = 10", {"'10'", "0", "0", "0", "0"}, 1},
        {five_keys, "=5", {}},
        {five_keys, "-n -s", {"'-s'", "0", "0", "0", "0"}, 1},
        {five_keys, "-N 10", {"'10'", "0", "0", "0", "0"}, 1},
        {five_keys, "-t/S 3", {"'3'", "0", "0", "0", "TRUE"}, 2},
        {five_keys, "\"-t\"", {"'-t'", "0", "0", "0", "0"}, 1},
        {five_keys, "-s \"a b\" 7 -t", {"'7'", "'a b'", "0", "0", "TRUE"}, 3},
        {five_keys, "", {"0", "0", "0", "0", "0"}, 0},
        {five_keys, "-n 1 -n 2", {}},
        {five_keys, "-n ;", {}},
        {five_keys, "-n = =", {}},
        {five_keys, "1 2 3 4 5", {}},
        // A newline or ";" ends the list; what follows is not read.
        {five_keys, "1\t2\r\n3", {"'1'", "'2'", "0", "0", "0"}, 2},
        {five_keys, "1 ; 2", {"'1'", "0", "0", "0", "0"}, 1},
        {"a/A,b", "", {}},
        {"a/A,b", "x", {"'x'", "0"}, 1},
        {"a/A,b", "b x", {}},
        {"n/N", "12", {"#12"}, 1},
        {"n/N", "-7", {"#-7"}, 1},
        {"n/N", "1x", {}},
        {"n/N", "#x10", {"#16"}, 1},
        // A number strtonum would wrap is refused: the cell would hold another value.
        {"n/N", "2147483648", {}},
        {"n/N", "4294967296", {}},
        {"n/N", "-2147483648", {"#-2147483648"}, 1},
        {"n/N", "#xFFFFFFFF", {"#-1"}, 1},
        {"k/K", "7", {}},
        {"k/K", "k 7", {"'7'"}, 1},
        {"a/k", "7", {}},
        {"a/X", "7", {"'7'"}, 1},
        {"from=f,to/K", "f x TO=y", {"'x'", "'y'"}, 2},
        {"a,b/S", "b", {"0", "TRUE"}, 1},
        {"a", "\"abc", {}},
        {"a", "\"a*nb\"", {"'a\nb'"}, 1},
        {"a", "\"x*\"y\"", {"'x\"y'"}, 1},
        {"a", "\"?\"", {"'?'"}, 1},
    };
    for (const Case& c : cases) {
        const std::string label = c.keys + " on '" + c.text + "'";
        Parse p = parse(c.keys, c.text);
        if (c.keywords.empty()) {
            EXPECT_EQ(p.result, 0) << label;
            EXPECT_EQ(p.result2, 120) << label;
            continue;
        }
        EXPECT_NE(p.result, 0) << label;
        EXPECT_EQ(p.result2, c.given) << label;
        expect_keys(p, c.keywords, label);
    }
}

TEST_F(Arguments, ValuesArePackedIntoTheStoreAndTheResultIsTheFirstFreeWord)
{
    Parse p = parse("a,b/N,c", "hello 7 four");
    const Word* key = word::at(p.argv);
    EXPECT_EQ(key[0], p.argv + 3);  // 'hello' takes two words
    EXPECT_EQ(key[1], p.argv + 5);  // the number cell takes one
    EXPECT_EQ(key[2], p.argv + 6);
    EXPECT_EQ(p.result, p.argv + 8);
    EXPECT_EQ(p.result2, 3);
}

TEST_F(Arguments, ABadNumberDoesNotStopTheParse)
{
    Parse p = parse("n/N,m", "zz 5 ; rest");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.result2, 120);
    EXPECT_EQ(item(), std::make_pair(Word{1}, std::string("rest")));
}

TEST_F(Arguments, ValueLengthIsBoundedByTheStore)
{
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {std::string(19, 'v'), true},
        {std::string(20, 'v'), false},
        {"\"" + std::string(19, 'q') + "\"", true},
        {"\"" + std::string(20, 'q') + "\"", false},
    };
    for (const Case& c : cases) {
        Parse p = parse("a", c.text, 5);
        if (!c.accepted) {
            EXPECT_EQ(p.result, 0) << c.text;
            EXPECT_EQ(p.result2, 120) << c.text;
            continue;
        }
        EXPECT_EQ(p.result, p.argv + 6) << c.text;
        EXPECT_EQ(wt::text(word::at(p.argv)[0]), std::string(19, c.text[0] == '"' ? 'q' : 'v'));
    }
}

TEST_F(Arguments, AnArgvTooSmallForTheKeysIsRefused)
{
    Parse small = parse("a,b,c", "x", 1);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.result2, 120);

    // Room for the key words and none for a value.
    Parse exact = parse("a,b", "", 1);
    EXPECT_EQ(exact.result, exact.argv + 2);
    EXPECT_EQ(exact.result2, 0);
    Parse no_room = parse("a,b", "x", 1);
    EXPECT_EQ(no_room.result, 0);
    EXPECT_EQ(no_room.result2, 120);
}

TEST_F(Arguments, QuestionMarkShowsTheKeysAndKeepsResult2)
{
    wt::CaptureStdout out;
    Parse p = parse("k/K", "?");
    EXPECT_EQ(out.stop(), "k/K: \r\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.result2, 4242);
}

// A call that ends in a refusal or "?" leaves every key without a value its qualifier bits
// (/A 1, /K 2, /S 4, /P 8, /N 16) in its word, and a key whose number was refused as one
// without qualifiers, which may then be filled by position.
TEST_F(Arguments, ACallThatFailsLeavesTheQualifierBitsOfKeysWithoutAValue)
{
    struct Case {
        std::string keys, text;
        Word result2;
        std::string shown;
        std::vector<std::string> words;  // a number: the word itself; 'text': a string value
    } cases[] = {
        // Refused while matching: b is given twice.
        {"a/A/K,b/S,c/P", "b b", 120, "", {"3", "-1", "8"}},
        // Refused at the end for the missing /A key; the other keys without a value are 0.
        {"a/A/K,b/S,c", "c x", 120, "", {"3", "0", "'x'"}},
        {"k/K,s/S/N", "?", 4242, "k/K,s/S/N: \r\n", {"2", "20"}},
        // The refused number leaves n free of /K and /N, so 5 fills it by position, as text.
        {"n/N/K,b/K/A", "n 1x 5", 120, "", {"'5'", "3"}},
    };
    for (const Case& c : cases) {
        const std::string label = c.keys + " on '" + c.text + "'";
        wt::CaptureStdout out;
        Parse p = parse(c.keys, c.text);
        EXPECT_EQ(out.stop(), c.shown) << label;
        EXPECT_EQ(p.result, 0) << label;
        EXPECT_EQ(p.result2, c.result2) << label;
        for (std::size_t k = 0; k < c.words.size(); ++k) {
            const Word w = word::at(p.argv)[k];
            if (c.words[k][0] == '\'')
                EXPECT_EQ("'" + wt::text(w) + "'", c.words[k]) << label << " key " << k;
            else
                EXPECT_EQ(w, std::stoi(c.words[k])) << label << " key " << k;
        }
    }
}

// The prompting cases of a whole program are run on a terminal by the end-to-end tests;
// these are the cases around them.
TEST_F(Arguments, PromptsOnlyWhenBothStreamsAreTheConsole)
{
    Word other = wt::vec(scb::upb);
    word::at(other)[scb::type] = scb::typenil;
    for (int current : {slot::curin, slot::curout}) {
        Word saved = G(current);
        G(current) = other;
        wt::CaptureStdout out;
        Parse p = parse("a/P", "; hello");
        G(current) = saved;
        EXPECT_EQ(out.stop(), "") << current;
        EXPECT_EQ(p.result, p.argv + 1) << current;
        EXPECT_EQ(word::at(p.argv)[0], 0) << current;
        EXPECT_EQ(item(), std::make_pair(Word{1}, std::string("hello"))) << current;
    }
}

TEST_F(Arguments, PromptAnswers)
{
    struct Case {
        std::string keys, text, shown;
        std::vector<std::string> keywords;  // empty: the call fails with result2 120
    } cases[] = {
        // After a failure nothing is prompted.
        {"n/N,a/P", "zz ; hello", "", {}},
        // An "=" answer fails the call and stops the prompting.
        {"a/P,b/P", "; = x", "a > ", {}},
        {"s/S/P", "; maybe", "s (yes/no) > ", {"'maybe'"}},
        {"a/P,b", "; \"x y\"", "a > ", {"'x y'", "0"}},
        {"a/A/P", "", "a > " + case_message, {}},
        {"a/A/P", "\n x", "a > ", {"'x'"}},
    };
    for (const Case& c : cases) {
        const std::string label = c.keys + " on '" + c.text + "'";
        wt::CaptureStdout out;
        Parse p = parse(c.keys, c.text);
        EXPECT_EQ(out.stop(), c.shown) << label;
        if (c.keywords.empty()) {
            EXPECT_EQ(p.result, 0) << label;
            EXPECT_EQ(p.result2, 120) << label;
        } else {
            EXPECT_NE(p.result, 0) << label;
            expect_keys(p, c.keywords, label);
        }
    }
}

TEST_F(Arguments, APromptedNameMustFitThePromptBuffer)
{
    const std::string longest(123, 'L');
    {
        wt::CaptureStdout out;
        Parse p = parse(longest + "=x/P", "");
        EXPECT_EQ(out.stop(), longest + " > " + case_message);
        EXPECT_NE(p.result, 0);
    }
    // Refused even when no prompt would be needed, so the fault shows on every run.
    wt::CaptureStdout out;
    Parse p = parse(longest + "M/P", "x");
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.result2, 120);
    // Without /P the name is never copied and may be as long as the key string allows.
    Parse unprompted = parse(longest + "M", "x");
    EXPECT_NE(unprompted.result, 0);
}

TEST_F(Arguments, RdargitemKindsAndTexts)
{
    using Item = std::pair<Word, std::string>;
    struct Case {
        std::string text;
        Word upb;
        std::vector<Item> items;  // the text of a -1 item is not compared
    } cases[] = {
        {" \t\ra\tb\r;=\n\"q\"", 20, {{1, "a"}, {1, "b"}, {4, ""}, {5, ""}, {3, ""}, {2, "q"}, {0, ""}, {0, ""}}},
        {"ab;cd=ef gh", 20, {{1, "ab"}, {4, ""}, {1, "cd"}, {5, ""}, {1, "ef"}, {1, "gh"}, {0, ""}}},
        {"a\rb \"a\rb\"", 20, {{1, "ab"}, {2, "ab"}}},
        {"a\"b \"\"", 20, {{1, "a\"b"}, {2, ""}}},
        {"\"a b;=c\"x", 20, {{2, "a b;=c"}, {1, "x"}}},
        {"\"**\" \"*N*n\" \"x*\"y\" \"*a\"", 20, {{2, "*"}, {2, "\n\n"}, {2, "x\"y"}, {2, "a"}}},
        {"\"ab", 20, {{-1, ""}, {0, ""}}},
        {"\"a\nb\"", 20, {{-1, ""}}},
        {"\"a*", 20, {{-1, ""}}},
        // Three characters fill one word; a longer item is read to its end and refused.
        {"abc abcd \"abc\" \"ab d\" e", 0, {{1, "abc"}, {-1, ""}, {2, "abc"}, {-1, ""}, {1, "e"}}},
        {"x", -1, {{-1, ""}, {0, ""}}},
    };
    for (const Case& c : cases) {
        given(c.text);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            Item got = item(c.upb);
            EXPECT_EQ(got.first, c.items[i].first) << "'" << c.text << "' item " << i;
            if (c.items[i].first != -1) {
                EXPECT_EQ(got.second, c.items[i].second) << "'" << c.text << "' item " << i;
            }
        }
    }
}

TEST_F(Arguments, RdargitemWritesOnlyWordsZeroToUpb)
{
    given("a toolongforit");
    Word v = wt::vec(3);
    for (int i = 0; i <= 3; ++i) word::at(v)[i] = sentinel;
    EXPECT_EQ(call(slot::rdargitem, v, 2), 1);
    EXPECT_EQ(word::at(v)[0], 1 | 'a' << 8);
    EXPECT_EQ(word::at(v)[1], 0);
    EXPECT_EQ(word::at(v)[2], 0);
    EXPECT_EQ(call(slot::rdargitem, v, 2), -1);
    EXPECT_EQ(word::at(v)[3], sentinel);

    Word none = wt::vec(0);
    word::at(none)[0] = sentinel;
    given("x");
    EXPECT_EQ(call(slot::rdargitem, none, -1), -1);
    EXPECT_EQ(word::at(none)[0], sentinel);
}

TEST_F(Arguments, FindkeyMatchesSynonymsIgnoringCase)
{
    struct Case {
        std::string keys, name;
        Word key;
    } cases[] = {
        {"from=f,to/K", "F", 0},    {"from=f,to/K", "to", 1},    {"from=f,to/K", "t", -1},
        {"from=f,to/K", "fro", -1}, {"from=f,to/K", "FROM", 0},  {"from=f,to/K", "to/k", 1},
        {"from=f,to/K", "to/", -1}, {"from=f,to/K", "tox", -1},  {"from=f,to/K", "x", -1},
        {five_keys, "-t", 4},       {five_keys, "-T/s", 4},      {five_keys, "-", -1},
        {five_keys, "-r", 3},       {"a,,b", "", 1},             {"a,b", "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(call(slot::findkey, str(c.keys), str(c.name)), c.key) << c.keys << " " << c.name;
}

}  // namespace
