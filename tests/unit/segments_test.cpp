// SPDX-License-Identifier: MIT
// Segments through sys, files deleted and renamed by name, and named variables.
#include <string>
#include <vector>

#include "dlib_fixtures.h"
#include "sys_override.h"
#include "word/sysops.h"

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

// A host that wipes every list entry it is given back, as a debugging allocator would, so
// that a read of a released entry shows in any build (the sanitizer build reports the read
// itself).
sys_override::Handler wiping_host()
{
    return [](Word* P, Word&) {
        if (P[3] == op::freewords) {
            Word* e = word::at(P[4]);
            Word upb = e[2] - P[4] + word::length(e[2]) / 4;
            for (Word i = 0; i <= upb; ++i) e[i] = 0x5A5A5A5A;
        }
        return false;
    };
}

// Redefining a variable from strings that live in its own entry: the value lookupvar handed
// out, the entry's copy of the name, or both.
TEST_F(NamedVariables, RedefinitionFromTheEntryItself)
{
    struct Case {
        const char* what;
        bool name_from_entry, value_from_entry;
        const char* value;
    } cases[] = {
        {"its own value", false, true, "/usr/local/share"},
        {"its own name", true, false, "elsewhere"},
        {"its own name and value", true, true, "/usr/local/share"},
    };
    for (const Case& c : cases) {
        call(slot::definevar, wt::str("Home"), wt::str("/usr/local/share"));
        call(slot::definevar, wt::str("other"), wt::str("x"));
        Word old = word::at(head())[0];
        sys_override::SysOverride host(wiping_host());
        Word name = c.name_from_entry ? word::at(old)[1] : wt::str("home");
        Word value = c.value_from_entry ? call(slot::lookupvar, wt::str("HOME")) : wt::str(c.value);
        Word e = call(slot::definevar, name, value);
        ASSERT_NE(e, 0) << c.what;
        EXPECT_EQ(wt::text(word::at(e)[1]), c.name_from_entry ? "Home" : "home") << c.what;
        EXPECT_EQ(wt::text(call(slot::lookupvar, wt::str("home"))), c.value) << c.what;
        EXPECT_EQ(names().size(), 2u) << c.what;
        call(slot::definevar, wt::str("home"), 0);
        call(slot::definevar, wt::str("other"), 0);
    }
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

// This host has no segment operations: each is answered as unknown and the three wrappers
// hand that answer on as it stands; callseg takes it as "nothing loaded" and fails without
// calling global 1, which is the program's own main procedure.
TEST_F(Segments, NothingLoadsOnThisHost)
{
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::fetchseg, wt::str("seg")), 23);
    EXPECT_EQ(call(slot::bindseg, 5), 24);
    EXPECT_EQ(call(slot::dropseg, 5), 25);
    EXPECT_EQ(out.stop(), "\nBad sys 23\n\nBad sys 24\n\nBad sys 25\n");

    wt::CaptureStdout again;
    EXPECT_EQ(call(slot::callseg, wt::str("overlay"), 1, 2, 3, 4), 0);
    EXPECT_EQ(again.stop(), "\nBad sys 23\nBLIB: Unable to callseg overlay seg=0\r\n" + bad_sys);
    EXPECT_EQ(G(slot::progstart), saved_main_);
}

// fetchseg, bindseg and dropseg pass their argument on and return whatever the host
// answered, its own operation number included.
TEST_F(Segments, WrappersReturnTheHostsAnswer)
{
    Word answer = 0;
    std::vector<Word> seen;
    sys_override::SysOverride host([&](Word* P, Word& result) {
        if (P[3] < 23 || P[3] > 25) return false;
        seen.push_back(P[3]);
        seen.push_back(P[4]);
        result = answer;
        return true;
    });
    const Word answers[] = {0, 23, 24, 25, TRUE, 4242};
    Word name = wt::str("seg");
    for (Word a : answers) {
        answer = a;
        seen.clear();
        EXPECT_EQ(call(slot::fetchseg, name), a);
        EXPECT_EQ(call(slot::bindseg, 77), a);
        EXPECT_EQ(call(slot::dropseg, 78), a);
        EXPECT_EQ(seen, (std::vector<Word>{23, name, 24, 77, 25, 78}));
    }
}

// A host with segments: "good" loads as segment 4242, whose binding makes segment_main
// global 1; "unbound" loads as 4343, which cannot be bound; "empty" loads as 4444, whose
// binding stores nothing; "echo" is answered with the load operation's own number, and
// "bindecho" loads as 4545, whose binding makes segment_main global 1 but answers with the
// bind operation's number; anything else does not load.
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
            result = name == "good"       ? 4242
                     : name == "unbound"  ? 4343
                     : name == "empty"    ? 4444
                     : name == "echo"     ? 23
                     : name == "bindecho" ? 4545
                                          : 0;
            return true;
        }
        case 24:
            if (P[4] == 4242 || P[4] == 4545) G(slot::progstart) = word::procedure_value(segment_main);
            result = P[4] == 4343 ? 0 : P[4] == 4545 ? 24 : TRUE;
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
    } failures[] = {{"missing", 0}, {"unbound", 4343}, {"empty", 4444}, {"echo", 0}, {"bindecho", 4545}};
    for (const Case& c : failures) {
        wt::CaptureStdout out;
        wt::SysabortCodes codes;
        EXPECT_EQ(call(slot::callseg, wt::str(c.name), 1, 2, 3, 4), 0) << c.name;
        EXPECT_EQ(codes.take(), std::vector<Word>{999}) << c.name;
        EXPECT_EQ(out.stop(), std::string("BLIB: Unable to callseg ") + c.name + " seg=" + std::to_string(c.seg) +
                                  "\r\n" + bad_sys);
        EXPECT_EQ(G(slot::progstart), word::procedure_value(program_main));
    }
    EXPECT_EQ(calls_of_program, 0) << "the program's main procedure is never re-entered";
    EXPECT_EQ(dropped, std::vector<Word>{4242}) << "a failed call unloads nothing";
}

}  // namespace
