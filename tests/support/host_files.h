// SPDX-License-Identifier: MIT
// Host files that tests make and read back, by host name.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace wt {

inline void make(const std::string& name, const std::string& content)
{
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

inline bool exists(const std::string& name) { return ::access(name.c_str(), F_OK) == 0; }

// The whole of a file, or "<missing>".
inline std::string content(const std::string& name)
{
    std::string out;
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

}  // namespace wt
