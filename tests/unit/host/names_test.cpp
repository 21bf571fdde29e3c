// SPDX-License-Identifier: MIT
// How packed-string names become host names: the prefix, slashes, the buffers' limits,
// and the search of a path variable's directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/file_helpers.h"
#include "host/file_names.h"
#include "host_files.h"
#include "scratch_directory.h"
#include "word/sysops.h"
#include "word_test.h"

namespace {

class HostNames : public wt::WordTest {
protected:
    void TearDown() override
    {
        wt::call(slot::sys, op::putprefix, 0);
        wt::WordTest::TearDown();
    }
    // The open name of `name` under `prefix` (nullptr: no prefix), or "<refused>".
    static std::string open_name(const char* prefix, const std::string& name)
    {
        wt::call(slot::sys, op::putprefix, prefix ? wt::str(prefix) : 0);
        char out[file_names::name_capacity];
        return file_names::open_name(wt::str(name), out) ? std::string(out) : "<refused>";
    }
};

TEST_F(HostNames, OpenNames)
{
    struct Case {
        const char* prefix;
        std::string name, host;
    };
    const Case cases[] = {
        {nullptr, "a\\b", "a/b"},
        {nullptr, "x:y", "x/y"},
        {nullptr, "/abs\\x:y", "/abs/x/y"},
        {nullptr, "", ""},
        {"dir", "f", "dir/f"},
        {"dir/", "f", "dir/f"},
        {"dir\\", "f", "dir/f"},
        {"d:e\\", "f:g", "d/e/f/g"},
        {"", "f", "/f"},
        {"dir", "/f", "/f"},
        {"dir", "\\f", "dir//f"},
        {"dir", "", "dir/"},
    };
    for (const Case& c : cases) EXPECT_EQ(open_name(c.prefix, c.name), c.host) << (c.prefix ? c.prefix : "0") << " " << c.name;
}

TEST_F(HostNames, OpenNamesThatDoNotFitAreRefused)
{
    std::string prefix(200, 'p');
    EXPECT_EQ(open_name(nullptr, std::string(255, 'n')), std::string(255, 'n'));
    EXPECT_EQ(open_name(prefix.c_str(), std::string(54, 'n')), prefix + "/" + std::string(54, 'n'));
    EXPECT_EQ(open_name(prefix.c_str(), std::string(55, 'n')), "<refused>");
    EXPECT_EQ(open_name(std::string(255, 'p').c_str(), "f"), "<refused>");
}

TEST_F(HostNames, PlainNamesKeepColons)
{
    char out[file_names::name_capacity];
    wt::call(slot::sys, op::putprefix, wt::str("ignored"));
    ASSERT_TRUE(file_names::plain_name(wt::str("x:y\\z"), out));
    EXPECT_EQ(std::string(out), "x:y/z");
    EXPECT_FALSE(file_names::plain_name(0, out));
}

TEST_F(HostNames, PrefixIsKeptAsGiven)
{
    EXPECT_EQ(wt::call(slot::sys, op::readprefix), 0);
    Word p = wt::str("somewhere");
    EXPECT_EQ(wt::call(slot::sys, op::putprefix, p), p);
    EXPECT_EQ(wt::call(slot::sys, op::readprefix), p);
    EXPECT_EQ(wt::call(slot::sys, op::putprefix, 0), 0);
    EXPECT_EQ(wt::call(slot::sys, op::readprefix), 0);
}

// Files in a scratch directory, opened through the name operations.
class HostNameFiles : public HostNames {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.enter("word-names"));
    }
    void TearDown() override
    {
        unsetenv("WORD_TEST_PATH");
        dir_.remove();
        HostNames::TearDown();
    }
    static void make(const std::string& name, const std::string& content) { wt::make(name, content); }
    static bool exists(const std::string& name) { return wt::exists(name); }
    // What openinput finds for `name` with the path variable: the file's content, or "".
    std::string found(const std::string& name, const char* variable = "WORD_TEST_PATH")
    {
        Word h = wt::call(slot::sys, op::openinput, wt::str(name), variable ? wt::str(variable) : 0);
        if (h == 0) return "";
        Word buf = wt::vec(15);
        Word n = wt::call(slot::sys, op::fileread, h, buf, 64);
        EXPECT_EQ(wt::call(slot::sys, op::closefile, h), 1);
        return std::string(reinterpret_cast<const char*>(word::at(buf)), static_cast<std::size_t>(n > 0 ? n : 0));
    }

    wt::ScratchDirectory dir_;
};

TEST_F(HostNameFiles, SlashesAndColonsReachTheHost)
{
    ASSERT_EQ(mkdir("a", 0700), 0);
    ASSERT_EQ(mkdir("x", 0700), 0);
    Word h = wt::call(slot::sys, op::openoutput, wt::str("a\\b"));
    ASSERT_GT(h, 0);
    wt::call(slot::sys, op::closefile, h);
    EXPECT_TRUE(exists("a/b"));
    h = wt::call(slot::sys, op::openoutput, wt::str("x:y"));
    ASSERT_GT(h, 0);
    wt::call(slot::sys, op::closefile, h);
    EXPECT_TRUE(exists("x/y"));
    EXPECT_FALSE(exists("x:y"));
    // Deleting x:y is about a host file called x:y.
    EXPECT_EQ(wt::call(slot::sys, op::erasefile, wt::str("x:y")), 0);
    make("x:y", "colon");
    EXPECT_EQ(wt::call(slot::sys, op::erasefile, wt::str("x:y")), 1);
    EXPECT_FALSE(exists("x:y"));
    EXPECT_TRUE(exists("x/y"));
}

TEST_F(HostNameFiles, PrefixAppliesToOpensOnly)
{
    ASSERT_EQ(mkdir("dir", 0700), 0);
    make("dir/f", "in dir");
    make("f", "here");
    wt::call(slot::sys, op::putprefix, wt::str("dir"));
    EXPECT_EQ(found("f", nullptr), "in dir");
    EXPECT_EQ(found(dir_.path("f"), nullptr), "here");
    EXPECT_EQ(wt::call(slot::sys, op::erasefile, wt::str("f")), 1);
    EXPECT_FALSE(exists("f"));
    EXPECT_TRUE(exists("dir/f"));
}

TEST_F(HostNameFiles, PathVariableIsSearchedInOrder)
{
    for (const char* d : {"A", "B", "C"}) ASSERT_EQ(mkdir(d, 0700), 0);
    make("C/f", "from C");
    setenv("WORD_TEST_PATH", ("::" + dir_.path() + "/A::" + dir_.path() + "/B/:" + dir_.path() + "/C/").c_str(), 1);
    EXPECT_EQ(found("f"), "from C");  // no second slash after C/
    make("B/f", "from B");
    EXPECT_EQ(found("f"), "from B");
    make("f", "as given");
    EXPECT_EQ(found("f"), "as given");
    EXPECT_EQ(found("g"), "");
    // With no variable, or an unset one, only the name itself is tried.
    ::unlink("f");
    EXPECT_EQ(found("f", nullptr), "");
    EXPECT_EQ(found("f", "WORD_TEST_UNSET"), "");
}

TEST_F(HostNameFiles, AbsoluteNamesAreNotSearched)
{
    ASSERT_EQ(mkdir("A", 0700), 0);
    ASSERT_EQ(mkdir("A/nowhere", 0700), 0);
    make("A/nowhere/f", "joined");
    setenv("WORD_TEST_PATH", dir_.path("A").c_str(), 1);
    EXPECT_EQ(found("/nowhere/f"), "");
    // An empty prefix makes every open name absolute.
    make("A/g", "g");
    wt::call(slot::sys, op::putprefix, wt::str(""));
    EXPECT_EQ(found("g"), "");
}

TEST_F(HostNameFiles, RefusedNameOpensNothingShorter)
{
    std::string prefix(200, 'p');
    ASSERT_EQ(mkdir(prefix.c_str(), 0700), 0);
    wt::call(slot::sys, op::putprefix, wt::str(prefix));
    EXPECT_EQ(wt::call(slot::sys, op::openoutput, wt::str(std::string(55, 'n'))), 0);
    EXPECT_EQ(wt::call(slot::sys, op::openupdate, wt::str(std::string(55, 'n'))), 0);
    EXPECT_FALSE(exists(prefix + "/" + std::string(54, 'n')));
    Word h = wt::call(slot::sys, op::openoutput, wt::str(std::string(54, 'n')));
    EXPECT_GT(h, 0);
    wt::call(slot::sys, op::closefile, h);
    EXPECT_TRUE(exists(prefix + "/" + std::string(54, 'n')));
}

TEST_F(HostNameFiles, JoinedNamesUpTo1023Characters)
{
    ASSERT_EQ(mkdir("B", 0700), 0);
    make("B/f", "from B");
    // A directory entry of exactly `length` characters naming B, padded with "/.".
    auto entry = [&](std::size_t length, bool slash) {
        std::size_t want = slash ? length - 1 : length;
        std::string e = dir_.path() + ((dir_.path().size() + 2) % 2 == want % 2 ? "/B" : "//B");
        while (e.size() < want) e += "/.";
        return slash ? e + "/" : e;
    };
    struct Case {
        std::size_t length;
        bool slash;
        const char* found;
    };
    // The entry, a slash unless it ends with one, and "f" must fit 1023 characters.
    const Case cases[] = {
        {1021, false, "from B"},
        {1022, false, ""},
        {1022, true, "from B"},
        {1023, true, ""},
    };
    for (const Case& c : cases) {
        std::string e = entry(c.length, c.slash);
        ASSERT_EQ(e.size(), c.length);
        setenv("WORD_TEST_PATH", e.c_str(), 1);
        EXPECT_EQ(found("f"), c.found) << c.length << (c.slash ? " with slash" : "");
    }
    // An entry that is skipped does not end the search.
    setenv("WORD_TEST_PATH", (entry(1022, false) + ":" + dir_.path("B")).c_str(), 1);
    EXPECT_EQ(found("f"), "from B");
}

TEST_F(HostNameFiles, HostHelpers)
{
    ASSERT_EQ(mkdir("B", 0700), 0);
    make("B/f", "from B");
    setenv("WORD_TEST_PATH", dir_.path("B").c_str(), 1);
    int fd = pathinput("f", "WORD_TEST_PATH");
    EXPECT_GT(fd, 0);
    ::close(fd);
    EXPECT_EQ(pathinput("f", nullptr), -1);
    EXPECT_EQ(pathinput("/f", "WORD_TEST_PATH"), -1);
    EXPECT_EQ(relfilename("a/b"), 1);
    EXPECT_EQ(relfilename("/a"), 0);
    EXPECT_EQ(newfno(7), 7);
    EXPECT_EQ(findfp(7), 7);
    EXPECT_EQ(freefno(7), 7);
}

}  // namespace
