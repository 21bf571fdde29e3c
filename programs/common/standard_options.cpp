// SPDX-License-Identifier: MIT
#include "standard_options.h"

#include <string_view>

StandardOption standard_option(Word text)
{
    const Word n = word::length(text);
    Word at = 1;
    auto ch = [&](Word i) { return static_cast<char>(word::byte(text, i)); };
    for (;;) {
        while (at <= n && (ch(at) == ' ' || ch(at) == '\t' || ch(at) == '\r')) ++at;
        if (at > n || ch(at) == '\n' || ch(at) == ';') return StandardOption::none;
        if (ch(at) == '=') {
            ++at;
        } else if (ch(at) == '"') {
            // A quoted string runs to its closing quote; "*" takes the character after it.
            for (++at; at <= n && ch(at) != '"' && ch(at) != '\n'; ++at)
                if (ch(at) == '*') ++at;
            if (at > n || ch(at) != '"') return StandardOption::none;  // left open: rdargs refuses it
            ++at;
        } else {
            // Only the first characters matter: a longer word is none of the options.
            char item[12];
            std::size_t length = 0;
            for (; at <= n; ++at) {
                char c = ch(at);
                if (c == '\n' || c == ' ' || c == '\t' || c == ';' || c == '=') break;
                if (c != '\r' && length <= sizeof item - 1) item[length++] = c;
            }
            std::string_view name(item, length);
            // "?" before them is rdargs' own question, answered as it always was.
            if (name == "?") return StandardOption::none;
            if (name == "--help" || name == "-h") return StandardOption::help;
            if (name == "--version") return StandardOption::version;
        }
    }
}
