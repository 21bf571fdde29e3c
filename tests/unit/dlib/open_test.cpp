// SPDX-License-Identifier: MIT
// Opening streams by name: the console, NIL, the refused network names and disc files.
#include <sys/stat.h>

#include <filesystem>

#include "dlib_fixtures.h"

namespace {

using dlib_fixtures::pattern;
using wt::call;

// Opens streams by name and then inspects what the call left behind: the words of the returned
// scb, the root node, result2, captured output and the host directory. An opening that succeeds
// gives a nonzero stream that goes back through endstream, while a refused one gives 0, with
// result2 at 100 when the file cannot be opened and 101 when its buffer finds no memory. Console
// streams are shared state, since two root node words remember them between openings, whereas disc
// streams leave the root node alone. Tests put a known value into result2 before a refusal, so
// that both a change and the lack of one show.
class DlibOpen : public dlib_fixtures::DiscTest {};

TEST_F(DlibOpen, ConsoleStreamsAreOpenedOncePerDirection)
{
    Word in = open(slot::openin, "*"), out = open(slot::openout, "*");
    ASSERT_NE(in, 0);
    ASSERT_NE(out, 0);
    EXPECT_NE(in, out);
    // Opening the console again answers from the root node word, so both callers share one scb and
    // one buffer position.
    EXPECT_EQ(open(slot::openin, "*"), in);
    EXPECT_EQ(open(slot::openout, "*"), out);
    EXPECT_EQ(rootnode()[scb::rootnode_console_in], in);
    EXPECT_EQ(rootnode()[scb::rootnode_console_out], out);
    for (Word s : {in, out}) {
        EXPECT_EQ(scb(s)[scb::type], scb::typecon);
        EXPECT_EQ(scb(s)[scb::buflimit], scb::block_bytes);
        EXPECT_NE(scb(s)[scb::buf], 0);
    }
    EXPECT_EQ(scb(in)[scb::id], scb::idin);
    EXPECT_NE(scb(in)[scb::readfn], 0);
    EXPECT_EQ(scb(in)[scb::wrfn], 0);
    EXPECT_EQ(scb(out)[scb::id], scb::idout);
    EXPECT_NE(scb(out)[scb::wrfn], 0);
    EXPECT_EQ(scb(out)[scb::readfn], 0);
    EXPECT_EQ(open(slot::openinout, "*"), 0) << "the console has no stream for both directions";
}

// A freed console scb must never be handed out again: closing forgets it, frees its
// buffer (the fixture checks the heap), and the next opening builds a working stream.
TEST_F(DlibOpen, ClosedConsoleStreamIsOpenedAfresh)
{
    // Pairs each opener with the root node word that remembers its stream; closing must clear that
    // word, or the next opening would return the freed scb.
    struct Case {
        int opener;
        int root_word;
    } cases[] = {{slot::openin, scb::rootnode_console_in}, {slot::openout, scb::rootnode_console_out}};
    for (const Case& c : cases) {
        Word old = open(c.opener, "*");
        call(slot::endstream, old);
        EXPECT_EQ(rootnode()[c.root_word], 0);
        // The new scb may lie at the address of the old one, so the two are not compared; a buffer
        // and a pos of 0 show that it was built afresh.
        Word fresh = open(c.opener, "*");
        ASSERT_NE(fresh, 0);
        EXPECT_EQ(rootnode()[c.root_word], fresh);
        EXPECT_NE(scb(fresh)[scb::buf], 0);
        EXPECT_EQ(scb(fresh)[scb::pos], 0);
    }
    Word out = open(slot::openout, "*");
    wt::CaptureStdout captured;
    write(out, "ok\nunfinished");
    call(slot::endstream, out);
    EXPECT_EQ(captured.stop(), "ok\r\n\r") << "an unfinished console line is dropped at closing";
    // The endstream above cleared the root node word, so this puts a console output stream back
    // before the test ends.
    open(slot::openout, "*");
}

TEST_F(DlibOpen, NilInAnyCaseOpensTheNullStreamInEveryDirection)
{
    // The id expected for each opener; openrw and openinout both give idinout.
    struct Opener {
        int slot;
        Word id;
    } openers[] = {{slot::openin, scb::idin},
                   {slot::openout, scb::idout},
                   {slot::openinout, scb::idinout},
                   {slot::openrw, scb::idinout}};
    // The name matches in any case, alone or followed by a colon, and whatever comes after the
    // colon is ignored.
    for (const char* name : {"nil", "Nil:", "NIL:x", "nIL:a:b"}) {
        for (const Opener& o : openers) {
            Word s = open(o.slot, name);
            ASSERT_NE(s, 0) << name;
            EXPECT_EQ(scb(s)[scb::id], o.id);
            EXPECT_EQ(scb(s)[scb::type], scb::typenil);
            // A null stream owns no buffer: reading ends at once and each write is refused, the
            // second like the first.
            EXPECT_EQ(scb(s)[scb::buf], 0);
            EXPECT_EQ(scb(s)[scb::buflimit], 0);
            if (o.id != scb::idout) {
                EXPECT_EQ(read(s), "") << name;
            }
            if (o.id != scb::idin) {
                EXPECT_EQ(write(s, "x"), FALSE) << name;
                EXPECT_EQ(write(s, "y"), FALSE) << name;
            }
            call(slot::endstream, s);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "no file is made for NIL";
}

TEST_F(DlibOpen, NetworkNamesAreRefusedWithAMessage)
{
    // Both words are refused in any case, with or without a colon and a rest, so a disc file
    // called NET cannot be opened by that plain name.
    for (const char* name : {"tcp:x", "NET", "Tcp:", "net:host:1"}) {
        for (int opener : {slot::openin, slot::openout, slot::openinout}) {
            Word s = wt::str(name);
            // A marker value: this refusal prints its reason and leaves result2 alone, unlike a
            // disc file that cannot be opened, which sets 100.
            G(slot::result2) = 55;
            wt::CaptureStdout captured;
            EXPECT_EQ(call(opener, s), 0) << name;
            EXPECT_EQ(captured.stop(), "TCP connections not yet available\r\n");
            EXPECT_EQ(G(slot::result2), 55) << "result2 unchanged";
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(DlibOpen, GetremipaddrIsAPlaceholder)
{
    wt::CaptureStdout captured;
    EXPECT_EQ(call(slot::getremipaddr, 1), 0);
    EXPECT_EQ(captured.stop(), "DLIB: getremipaddr not yet available\r\n");
}

// Which host file a name reaches, seen from the file that opening for output creates.
TEST_F(DlibOpen, RelativeNamesTakeTheDirectoryPrefix)
{
    ASSERT_EQ(mkdir("dir", 0755), 0);
    ASSERT_EQ(mkdir("a", 0755), 0);
    // A prefix without a final separator gets one, and a colon counts as a slash, so "dir", "dir/"
    // and "dir:" with "f" all reach dir/f. A prefix that is just a separator adds nothing: "/" and
    // "f" reach f in the working directory, not in the host's root. A name that holds a colon
    // itself, or one made by path(), is taken without the prefix.
    struct Case {
        const char* prefix;  // nullptr: dirprefix 0
        std::string name;
        std::string reached;
    } cases[] = {
        {"dir/", "f", "dir/f"},
        {"dir", "f", "dir/f"},
        {"dir:", "f", "dir/f"},
        {"/", "f", "f"},
        {":", "f", "f"},
        {"", "f", "f"},
        {nullptr, "f", "f"},
        {"dir", "a:b", "a/b"},
        {nullptr, "a:b", "a/b"},
        {"dir", path("abs"), path("abs")},
    };
    for (const Case& c : cases) {
        G(slot::dirprefix) = c.prefix ? wt::str(c.prefix) : 0;
        Word s = open(slot::openout, c.name);
        ASSERT_NE(s, 0) << c.name;
        call(slot::endstream, s);
        EXPECT_TRUE(exists(c.reached)) << (c.prefix ? c.prefix : "0") << " + " << c.name;
        ::unlink(c.reached.c_str());
    }
    // Each case removed the file it expected, so anything left here would be a file made in a
    // second or wrong place.
    EXPECT_TRUE(std::filesystem::is_empty("dir"));
    EXPECT_TRUE(std::filesystem::is_empty("a"));
}

// The full name must fit 203 characters; one more is refused, never cut short.
TEST_F(DlibOpen, NameThatDoesNotFitTheFullNameBufferIsRefused)
{
    ASSERT_EQ(mkdir("d", 0755), 0);
    G(slot::dirprefix) = wt::str("d");
    // With the prefix "d" and the slash put between, 201 characters make 2 + 201 = 203, which
    // fits, and 202 make 204, which does not.
    std::string fits(201, 'n'), too_long(202, 'n');  // "d/" and the name
    Word s = open(slot::openout, fits);
    ASSERT_NE(s, 0);
    call(slot::endstream, s);
    EXPECT_TRUE(exists("d/" + fits));

    const std::string long_prefix(250, 'p');
    // The limit holds for the joined name, however it is made up: 2 + 202 = 204, a bare 204, and
    // 250 + 1 + 1 = 252. The first two would be legal file names on a Linux host, so their refusal
    // comes from the length check.
    struct Case {
        const char* prefix;
        std::string name;
    } cases[] = {{"d", too_long}, {nullptr, std::string(204, 'm')}, {long_prefix.c_str(), "f"}};
    for (const Case& c : cases) {
        G(slot::dirprefix) = c.prefix ? wt::str(c.prefix) : 0;
        // openin would give 100 for a missing file anyway; the two openers that create files are
        // the ones that would betray a shortened name.
        for (int opener : {slot::openin, slot::openout, slot::openinout}) {
            G(slot::result2) = 0;
            EXPECT_EQ(open(opener, c.name), 0);
            EXPECT_EQ(G(slot::result2), 100);
        }
    }
    // One entry in d, the name that fitted, and one in the working directory, d itself: no refused
    // opening created a file under a cut name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("d"), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(DlibOpen, MissingFileIsRefusedForInputAndCreatedForInout)
{
    G(slot::result2) = 0;
    EXPECT_EQ(open(slot::openin, "missing"), 0);
    EXPECT_EQ(G(slot::result2), 100);
    EXPECT_FALSE(exists("missing"));
    // The same name that openin has just refused: openinout makes the file, and with nothing to
    // load the buffer starts with end 0.
    Word s = open(slot::openinout, "missing");
    ASSERT_NE(s, 0);
    EXPECT_TRUE(exists("missing"));
    EXPECT_EQ(scb(s)[scb::end], 0);
    call(slot::endstream, s);
    EXPECT_EQ(content("missing"), "");
}

TEST_F(DlibOpen, OpeninpathSearchesTheDirectoriesOfTheVariable)
{
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("b", 0755), 0);
    make("b/f", "found");
    // The variable lists directories separated by colons. f exists in b alone, so the search has
    // to go on after failing in a.
    ASSERT_EQ(setenv("DLIB_TEST_PATH", (path("a") + ":" + path("b")).c_str(), 1), 0);
    Word s = call(slot::openinpath, wt::str("f"), wt::str("DLIB_TEST_PATH"));
    ASSERT_NE(s, 0);
    EXPECT_EQ(read(s), "found");
    call(slot::endstream, s);
    EXPECT_EQ(open(slot::openin, "f"), 0) << "openin searches nothing";
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("DLIB_TEST_PATH");
}

// The iterator's own descriptor is counted too. It is there in each count, so compare two results
// and do not read one as an exact number.
int open_descriptors()
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Without memory for its buffer a disc stream is not made, and its host file is closed.
TEST_F(DlibOpen, NoMemoryForTheBufferGives101)
{
    make("f", "abc");
    int descriptors = open_descriptors();
    for (int opener : {slot::openin, slot::openinout, slot::openout}) {
        // Made before the limit is set, so that the allocations of the opener itself are what run
        // into it.
        Word name = wt::str("f");
        G(slot::result2) = 0;
        // This leaves room for the scb but not for the 4096-byte buffer, so the failure comes
        // after the host file was opened and the opener has to undo that.
        limit_heap(64);
        EXPECT_EQ(call(opener, name), 0);
        restore_heap_limit();
        EXPECT_EQ(G(slot::result2), 101) << opener;
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

TEST_F(DlibOpen, NoMemoryForTheScbOrTheConsoleBufferGivesNoStream)
{
    make("f", "abc");
    Word name = wt::str("f"), star = wt::str("*");
    G(slot::result2) = 55;
    limit_heap(0);
    EXPECT_EQ(call(slot::openin, name), 0);
    restore_heap_limit();
    // When the scb itself cannot be had, result2 keeps its marker; 101 is set for the buffer
    // alone.
    EXPECT_EQ(G(slot::result2), 55);

    Word console = rootnode()[scb::rootnode_console_out];
    // With the word still set, openout would return the existing console stream and allocate
    // nothing. It is put back below so that the stream is not lost.
    rootnode()[scb::rootnode_console_out] = 0;
    limit_heap(64);
    Word s = call(slot::openout, star);
    restore_heap_limit();
    // A console stream without a buffer must not be remembered, or the next opening would hand it
    // out.
    EXPECT_EQ(rootnode()[scb::rootnode_console_out], 0);
    rootnode()[scb::rootnode_console_out] = console;
    EXPECT_EQ(s, 0);
}

TEST_F(DlibOpen, DiscStreamWordsFollowTheFileSize)
{
    // lblock is the size divided by 4096 and lbytes the remainder: 10000 gives 2 and 1808. An
    // exact 4096 gives 1 and 0, so the last block is then an empty one. end counts the bytes of
    // block 0 loaded at opening. openout empties the file first, hence zeros whatever the size
    // was.
    struct Case {
        int opener;
        std::size_t size;
        Word lblock, lbytes, end;
    } cases[] = {
        {slot::openin, 0, 0, 0, 0},
        {slot::openin, 4096, 1, 0, 4096},
        {slot::openin, 10000, 2, 1808, 4096},
        {slot::openinout, 10000, 2, 1808, 4096},
        {slot::openout, 10000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        make("f", pattern(c.size));
        const std::vector<Word> root_before(rootnode(), rootnode() + 51);
        Word s = open(c.opener, "f");
        ASSERT_NE(s, 0);
        const Word* w = scb(s);
        SCOPED_TRACE(testing::Message() << "opener " << c.opener << ", " << c.size << " bytes");
        EXPECT_EQ(w[scb::type], scb::typedisc);
        EXPECT_EQ(w[scb::lblock], c.lblock);
        EXPECT_EQ(w[scb::lbytes], c.lbytes);
        EXPECT_EQ(w[scb::end], c.end);
        EXPECT_EQ(w[scb::block], 0);
        EXPECT_EQ(w[scb::pos], 0);
        EXPECT_EQ(w[scb::written], FALSE);
        EXPECT_EQ(w[scb::buflimit], 4096);
        EXPECT_EQ(w[scb::blocksize], 4096);
        EXPECT_NE(w[scb::handle], 0);
        EXPECT_NE(w[scb::closefn], 0);
        // The procedures present tell the direction: openin lacks wrfn, openout lacks readfn, and
        // openinout has both.
        EXPECT_EQ(w[scb::readfn] != 0, c.opener != slot::openout);
        EXPECT_EQ(w[scb::wrfn] != 0, c.opener != slot::openin);
        for (int i : {2, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}) EXPECT_EQ(w[i], 0) << "word " << i;
        EXPECT_EQ(std::vector<Word>(rootnode(), rootnode() + 51), root_before) << "the root node holds no disc stream";
        call(slot::endstream, s);
        // openout has already cut the file to nothing; closing an untouched stream writes nothing
        // back, so the other openers leave the size as it was.
        EXPECT_EQ(content("f").size(), c.opener == slot::openout ? 0 : c.size);
    }
}

}  // namespace
