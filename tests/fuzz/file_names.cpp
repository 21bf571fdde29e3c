// SPDX-License-Identifier: MIT
// Host file-name conversion and the path-variable search, over arbitrary names, prefixes
// and variable values: every conversion gives what the name rules give, never more than
// its buffer holds, and the search opens the first file the rules name.
//
// Input: byte 0 (bit 0: a prefix is set; bit 1: the search goes through sys openinput),
// then pieces separated by zero bytes: the name, the prefix, the variable's value. Names
// that would reach outside the directory the fuzzer runs in are moved into it first ("..",
// or a leading slash, backslash or colon), since the search really opens what it finds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_section.h"
#include "host/file_names.h"
#include "word/sysops.h"

namespace {

std::string here;  // the directory the fuzzer runs in, where prepare made a small tree

void fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, name.c_str());
    std::abort();
}

std::string mapped(const std::string& s, const char* to_slash)
{
    std::string out = s;
    for (char& c : out)
        if (c != '\0' && std::strchr(to_slash, c)) c = '/';
    return out;
}

// The rules of the conversions, as a string: false if the name holds a zero byte or the
// result would not fit the 255 characters of the host buffer.
bool expected_name(const std::string& name, const std::string* prefix, const char* to_slash, std::string* out)
{
    if (name.find('\0') != std::string::npos) return false;
    *out = "";
    if (prefix && !(name.size() > 0 && name[0] == '/')) {
        if (prefix->find('\0') != std::string::npos) return false;
        *out = mapped(*prefix, "\\:");
        if (out->empty() || out->back() != '/') *out += '/';
    }
    *out += mapped(name, to_slash);
    return out->size() < file_names::name_capacity;
}

void check_conversion(const char* which, bool answer, const char (&host)[file_names::name_capacity], bool expected,
                      const std::string& want)
{
    if (answer != expected) fail(which, want);
    if (answer && (std::strlen(host) != want.size() || want != host)) fail(which, want);
}

std::string kept_inside(std::string s)
{
    for (std::size_t at; (at = s.find("..")) != std::string::npos;) s[at + 1] = '_';
    if (!s.empty() && (s[0] == '/' || s[0] == '\\' || s[0] == ':')) s = here + "/" + s.substr(1);
    return s;
}

std::string kept_inside_entries(const std::string& value)
{
    std::string out;
    std::size_t at = 0;
    while (at <= value.size()) {
        std::size_t end = value.find(':', at);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(at, end - at);
        out += entry.empty() ? entry : kept_inside(entry);
        if (end < value.size()) out += ':';
        at = end + 1;
    }
    return out;
}

// The search's rules: the name, then each directory of the variable, the first that opens.
std::string expected_found(const std::string& name, const char* value)
{
    std::vector<std::string> tries{name};
    if (value && name[0] != '/') {
        std::string list = value;
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            std::string entry = list.substr(at, end - at);
            if (!entry.empty()) {
                std::string joined = entry + (entry.back() == '/' ? "" : "/") + name;
                if (joined.size() < file_names::joined_capacity) tries.push_back(joined);
            }
            at = end + 1;
        }
    }
    for (const std::string& t : tries) {
        int fd = ::open(t.c_str(), O_RDONLY);
        if (fd >= 0) {
            ::close(fd);
            return t;
        }
    }
    return "";
}

void check_found(int fd, const std::string& expected, const std::string& name)
{
    if (expected.empty()) {
        if (fd >= 0) fail("the search opened what the rules do not name", name);
        return;
    }
    struct stat got, want;
    if (fd < 0 || fstat(fd, &got) != 0 || stat(expected.c_str(), &want) != 0 || got.st_ino != want.st_ino ||
        got.st_dev != want.st_dev)
        fail("the search did not open the first file the rules name", name);
}

}  // namespace

void fuzz::prepare()
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) std::abort();
    here = cwd;
    for (const char* d : {"tree", "tree/d1", "tree/d1/d2", "tree/d2"}) mkdir(d, 0755);
    for (const char* f : {"tree/a", "tree/d1/x", "tree/d1/d2/y", "tree/d2/x", "tree/d2/a:b"}) {
        int fd = ::open(f, O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return -1;
    std::vector<std::string> pieces(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && pieces.size() < 3)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    pieces.resize(3);
    const bool with_prefix = data[0] & 1, through_sys = data[0] & 2;
    std::string name = pieces[0].substr(0, 255), prefix = pieces[1].substr(0, 255);

    // The conversions alone open nothing, so they take everything as it comes.
    file_names::prefix = with_prefix ? packed(prefix) : 0;
    char host[file_names::name_capacity];
    std::string want;
    bool expected = expected_name(name, with_prefix ? &prefix : nullptr, "\\:", &want);
    check_conversion("open name", file_names::open_name(packed(name), host), host, expected, want);
    expected = expected_name(name, nullptr, "\\", &want);
    check_conversion("plain name", file_names::plain_name(packed(name), host), host, expected, want);
    expected = expected_name(name, nullptr, "", &want);
    check_conversion("exact name", file_names::exact_name(packed(name), host), host, expected, want);

    // The search, on names kept inside this directory.
    name = kept_inside(name).substr(0, 255);
    prefix = kept_inside(prefix).substr(0, 255);
    const std::string value = kept_inside_entries(pieces[2]);
    setenv("FUZZ_PATH", value.c_str(), 1);
    file_names::prefix = with_prefix ? packed(prefix) : 0;
    if (!expected_name(name, with_prefix ? &prefix : nullptr, "\\:", &want)) {
        file_names::prefix = 0;
        return 0;
    }
    const std::string found = expected_found(want, value.c_str());
    if (through_sys) {
        Word handle = call(slot::sys, op::openinput, packed(name), packed("FUZZ_PATH"));
        check_found(handle == 0 ? -1 : handle, found, want);
        if (handle != 0) call(slot::sys, op::closefile, handle);
    } else {
        int fd = file_names::open_in_path(want.c_str(), "FUZZ_PATH");
        check_found(fd, found, want);
        if (fd >= 0) ::close(fd);
    }
    file_names::prefix = 0;
    return 0;
}
