// SPDX-License-Identifier: MIT
// A directory of one test's own under /tmp, gone with everything in it when the test ends.
// Tests of word-level code on files enter it, so that the names they give without a
// directory land there; tests that run programs hand its path to them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace wt {

class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() { remove(); }

    // Makes /tmp/LABEL-XXXXXX; the label tells whose a directory left behind was.
    void make(const std::string& label)
    {
        std::string name = "/tmp/" + label + "-XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr) << name;
        path_ = name;
    }
    // Makes it and works in it until remove().
    void enter(const std::string& label)
    {
        char home[4096];
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_NO_FATAL_FAILURE(make(label));
        home_ = home;
        ASSERT_EQ(chdir(path_.c_str()), 0) << path_;
    }
    // Back where enter() was called, if it was, and the directory removed.
    void remove()
    {
        if (!home_.empty()) {
            EXPECT_EQ(chdir(home_.c_str()), 0) << home_;
            home_.clear();
        }
        if (path_.empty()) return;
        std::error_code failed;
        std::filesystem::remove_all(path_, failed);
        EXPECT_FALSE(failed) << path_ << ": " << failed.message();
        path_.clear();
    }

    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string home_;  // the working directory before enter()
};

}  // namespace wt
