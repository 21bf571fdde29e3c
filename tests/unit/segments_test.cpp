// Segments through sys, files deleted and renamed by name, and named variables.
#include <string>
#include <vector>

#include "dlib_fixtures.h"
#include "sys_override.h"

namespace {

using dlib_fixtures::bad_sys;
using wt::call;

// The variable list starts empty and the entries a test leaves are released, so the heap
// check of the fixture sees every word the list took.
class NamedVariables : public dlib_fixtures::DiscTest {
protected:
    void SetUp() override
    {
        saved_ = head();
        head() = 0;
        DiscTest::SetUp();
    }
    void TearDown() override
    {
        while (head() != 0) {
            Word next = word::at(head())[0];
            call(slot::freevec, head());
            head() = next;
        }
        DiscTest::TearDown();
        head() = saved_;
    }
    static Word& head() { return rootnode()[26]; }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (Word e = head(); e != 0; e = word::at(e)[0]) out.push_back(wt::text(word::at(e)[1]));
        return out;
    }

private:
    Word saved_ = 0;
};

TEST_F(NamedVariables, DefineKeepsCopiesAndLookupFindsThem)
{
    Word name = wt::str("home"), value = wt::str("/usr/local");
    Word e = call(slot::definevar, name, value);
    ASSERT_NE(e, 0);
    word::byte(name, 1) = 'X';
    word::byte(value, 1) = 'X';
    EXPECT_EQ(word::at(e)[1], e + 3) << "the name follows the three header words";
    EXPECT_EQ(word::at(e)[2], e + 3 + 2) << "\"home\" takes two words";
    Word found = call(slot::lookupvar, wt::str("home"));
    EXPECT_EQ(found, word::at(e)[2]);
    EXPECT_EQ(wt::text(found), "/usr/local");
    EXPECT_EQ(call(slot::lookupvar, wt::str("hom")), 0);
    EXPECT_EQ(call(slot::lookupvar, wt::str("homes")), 0);
}

TEST_F(NamedVariables, NewestFirstAndNamesIgnoreCase)
{
    call(slot::definevar, wt::str("path"), wt::str("a"));
    call(slot::definevar, wt::str("term"), wt::str("b"));
    EXPECT_EQ(names(), (std::vector<std::string>{"term", "path"}));
    EXPECT_EQ(wt::text(call(slot::lookupvar, wt::str("PATH"))), "a");

    call(slot::definevar, wt::str("PATH"), wt::str("c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"PATH", "term"})) << "the same entry replaced";
    EXPECT_EQ(wt::text(call(slot::lookupvar, wt::str("path"))), "c");
}

TEST_F(NamedVariables, ZeroRemovesAndAnEmptyValueIsAValue)
{
    call(slot::definevar, wt::str("a"), wt::str("1"));
    call(slot::definevar, wt::str("b"), wt::str(""));
    Word empty = call(slot::lookupvar, wt::str("b"));
    ASSERT_NE(empty, 0);
    EXPECT_EQ(word::length(empty), 0);

    EXPECT_EQ(call(slot::definevar, wt::str("A"), 0), 0);
    EXPECT_EQ(call(slot::lookupvar, wt::str("a")), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(call(slot::definevar, wt::str("never"), 0), 0) << "removing what is not there";
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
}

TEST_F(NamedVariables, WithoutMemoryTheOldDefinitionIsGone)
{
    call(slot::definevar, wt::str("a"), wt::str("1"));
    call(slot::definevar, wt::str("b"), wt::str("2"));
    Word name = wt::str("a"), value = wt::str("a longer value than before");
    word_heap::set_limit(0);
    EXPECT_EQ(call(slot::definevar, name, value), 0);
    restore_heap_limit();
    EXPECT_EQ(call(slot::lookupvar, wt::str("a")), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
}

class FilesByName : public dlib_fixtures::DiscTest {};

TEST_F(FilesByName, RemovefileAndMovefileAnswerTheHost)
{
    make("old", "content");
    EXPECT_NE(call(slot::movefile, wt::str("old"), wt::str("new")), 0);
    EXPECT_FALSE(exists("old"));
    EXPECT_EQ(content("new"), "content");
    EXPECT_EQ(call(slot::movefile, wt::str("old"), wt::str("other")), 0);
    EXPECT_NE(call(slot::removefile, wt::str("new")), 0);
    EXPECT_FALSE(exists("new"));
    EXPECT_EQ(call(slot::removefile, wt::str("new")), 0);
}

class Segments : public wt::WordTest {
protected:
    void SetUp() override { saved_main_ = G(slot::progstart); }
    void TearDown() override
    {
        G(slot::progstart) = saved_main_;
        wt::WordTest::TearDown();
    }
    Word saved_main_ = 0;
};

// This host has no segment operations: each is answered as unknown, no load happens, and
// callseg fails without calling global 1, which is the program's own main procedure.
TEST_F(Segments, NothingLoadsOnThisHost)
{
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::fetchseg, wt::str("seg")), 0);
    EXPECT_EQ(call(slot::bindseg, 5), 0);
    EXPECT_EQ(call(slot::dropseg, 5), 25);
    EXPECT_EQ(out.stop(), "\nBad sys 23\n\nBad sys 24\n\nBad sys 25\n");

    wt::CaptureStdout again;
    EXPECT_EQ(call(slot::callseg, wt::str("overlay"), 1, 2, 3, 4), 0);
    EXPECT_EQ(again.stop(), "\nBad sys 23\nBLIB: Unable to callseg overlay seg=0\r\n" + bad_sys);
    EXPECT_EQ(G(slot::progstart), saved_main_);
}

// A host with segments: "good" loads as segment 4242, whose binding makes segment_main
// global 1; "unbound" loads as 4343, which cannot be bound; "empty" loads as 4444, whose
// binding stores nothing; anything else does not load.
Word calls_of_program = 0;
std::vector<Word> dropped;

Word segment_main(Word* P, Word a1, Word a2)
{
    Frame<7> F(P);
    return a1 * 1000 + a2 * 100 + F[5] * 10 + F[6];
}

Word program_main(Word* P, Word, Word)
{
    Frame<3> F(P);
    ++calls_of_program;
    return 99;
}

sys_override::Handler segment_host()
{
    return [](Word* P, Word& result) {
        switch (P[3]) {
        case 23: {
            std::string name = wt::text(P[4]);
            result = name == "good" ? 4242 : name == "unbound" ? 4343 : name == "empty" ? 4444 : 0;
            return true;
        }
        case 24:
            if (P[4] == 4242) G(slot::progstart) = word::procedure_value(segment_main);
            result = P[4] == 4343 ? 0 : TRUE;
            return true;
        case 25:
            dropped.push_back(P[4]);
            result = 0;
            return true;
        default: return false;
        }
    };
}

TEST_F(Segments, CallsegRunsTheSegmentsMainAndRestoresGlobal1)
{
    G(slot::progstart) = word::procedure_value(program_main);
    calls_of_program = 0;
    dropped.clear();
    sys_override::SysOverride host(segment_host());

    wt::CaptureStdout quiet;
    EXPECT_EQ(call(slot::callseg, wt::str("good"), 1, 2, 3, 4), 1234);
    EXPECT_EQ(quiet.stop(), "");
    EXPECT_EQ(dropped, std::vector<Word>{4242});
    EXPECT_EQ(G(slot::progstart), word::procedure_value(program_main));

    struct Case {
        const char* name;
        Word seg;
    } failures[] = {{"missing", 0}, {"unbound", 4343}, {"empty", 4444}};
    for (const Case& c : failures) {
        wt::CaptureStdout out;
        EXPECT_EQ(call(slot::callseg, wt::str(c.name), 1, 2, 3, 4), 0) << c.name;
        EXPECT_EQ(out.stop(), std::string("BLIB: Unable to callseg ") + c.name + " seg=" + std::to_string(c.seg) +
                                  "\r\n" + bad_sys);
        EXPECT_EQ(G(slot::progstart), word::procedure_value(program_main));
    }
    EXPECT_EQ(calls_of_program, 0) << "the program's main procedure is never re-entered";
    EXPECT_EQ(dropped, std::vector<Word>{4242}) << "a failed call unloads nothing";
}

}  // namespace
