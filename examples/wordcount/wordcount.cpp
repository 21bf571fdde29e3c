// SPDX-License-Identifier: MIT
// wordcount: counts the lines, words and bytes of the files named on the command line, or
// of standard input when none is named, and prints them in columns as wc does.
//
// Each file is opened as a disc stream, selected as the current input and read with getch
// to the end of the stream; its counts go into a table from allocvec, which is printed once
// every file has been read. A file that cannot be opened is reported in its place and makes
// the exit status 1; the other files are still counted. It is a filter: the counts go to a
// disc stream on /dev/stdout and the complaints to one on /dev/stderr, as plain lines.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

// The fields of one entry of the count table; lines is -1 for a file that was not opened.
constexpr int lines = 0, words = 1, bytes = 2, entry_words = 3;

// rdargs has no key that takes a list, so each file name is a key of its own, filled by
// position: a ninth name finds no key free and the call fails.
constexpr Word most_files = 8;

bool is_blank(Word ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\v'; }

// Counts the current input into the entry at word address counts.
Word countinput(Word* P, Word counts, Word)
{
    enum { ch = 4, inword = 5 };  // word 3 is the argument
    Frame<6> F(P);
    Word* c = word::at(counts);
    c[lines] = c[words] = c[bytes] = 0;
    F[inword] = FALSE;
    // getch answers -1 at the end of the stream (or another negative code).
    while ((F[ch] = F.callg(slot::getch)) >= 0) {
        ++c[bytes];
        if (F[ch] == '\n') ++c[lines];
        if (is_blank(F[ch])) {
            F[inword] = FALSE;
        } else if (!F[inword]) {
            F[inword] = TRUE;
            ++c[words];
        }
    }
    return 0;
}

// Prints one line of the report: the three counts, then the name unless it is 0.
Word report(Word* P, Word counts, Word name)
{
    Frame<5> F(P);  // the header and the two arguments
    Word* c = word::at(counts);
    if (name == 0)
        F.callg(slot::writefmt, "%i7 %i7 %i7\n"_ps, c[lines], c[words], c[bytes]);
    else
        F.callg(slot::writefmt, "%i7 %i7 %i7 %s\n"_ps, c[lines], c[words], c[bytes], name);
    return 0;
}

// Writes a message to standard error at once, then selects the counts' stream again. A disc
// stream keeps its bytes until its block is full, so the message is flushed.
Word complain(Word* P, Word errors, Word format)
{
    enum { arg = 5, out = 6 };  // words 3 and 4 are the stream and the format
    Frame<7> F(P);
    F[out] = F.callg(slot::outputstream);
    F.callg(slot::useoutput, errors);
    F.callg(slot::writefmt, format, F[arg]);
    F.callg(slot::flushstream, errors);
    F.callg(slot::useoutput, F[out]);
    return 0;
}

// Counts the files named on the command line, or standard input, onto the current output;
// complaints go to the stream errors. Answers the exit status.
Word countfiles(Word* P, Word, Word)
{
    enum {
        errors = 3,
        argv = 4,
        argv_upb = 99,           // words 4 to 103: eight key words, then the names' text
        nfiles = argv + argv_upb + 1,
        table = nfiles + 1,      // allocvec: entry_words words per file
        i = table + 1,
        scb = i + 1,
        console = scb + 1,       // the console input, selected again after each file
        total = console + 1,     // one more entry: the sums
        status = total + entry_words,
        frame_words = status + 1,
    };
    Frame<frame_words> F(P);

    // 1. The file names: key k holds the k-th name, or 0.
    if (F.callg(slot::rdargs, "file1,file2,file3,file4,file5,file6,file7,file8"_ps, F.address(argv), argv_upb) == 0) {
        F.call(complain, F[errors], "wordcount: bad arguments (at most %n file names)\n"_ps, most_files);
        return 1;
    }
    F[nfiles] = G(slot::result2);

    // 2. No names: count standard input, which the start-up selected as the current input.
    if (F[nfiles] == 0) {
        F.call(countinput, F.address(total));
        F.call(report, F.address(total), 0);
        return 0;
    }

    // 3. Count every file into its entry of the table.
    F[table] = F.callg(slot::allocvec, F[nfiles] * entry_words - 1);
    if (F[table] == 0) {
        F.call(complain, F[errors], "wordcount: no memory for %n files\n"_ps, F[nfiles]);
        return 1;
    }
    F[console] = F.callg(slot::inputstream);
    for (F[i] = 0; F[i] < F[nfiles]; ++F[i]) {
        Word entry = F[table] + F[i] * entry_words;
        F[scb] = F.callg(slot::openin, F[argv + F[i]]);
        if (F[scb] == 0) {
            word::at(entry)[lines] = -1;
            continue;
        }
        F.callg(slot::useinput, F[scb]);
        F.call(countinput, entry);
        F.callg(slot::endstream, F[scb]);  // closes it and leaves no input selected
        F.callg(slot::useinput, F[console]);
    }

    // 4. Print the table in the order of the names, and the sums when there are two or more.
    F[total + lines] = F[total + words] = F[total + bytes] = 0;
    F[status] = 0;
    for (F[i] = 0; F[i] < F[nfiles]; ++F[i]) {
        Word* c = word::at(F[table] + F[i] * entry_words);
        if (c[lines] < 0) {
            F.call(complain, F[errors], "wordcount: cannot open %s\n"_ps, F[argv + F[i]]);
            F[status] = 1;
            continue;
        }
        F.call(report, word::address_of(c), F[argv + F[i]]);
        F[total + lines] += c[lines];
        F[total + words] += c[words];
        F[total + bytes] += c[bytes];
    }
    if (F[nfiles] >= 2) F.call(report, F.address(total), "total"_ps);

    // 5. The table is ours until we give it back.
    F.callg(slot::freevec, F[table]);
    return F[status];
}

// Plain lines for pipelines: the console would end each line CR LF CR, a disc stream on
// /dev/stdout or /dev/stderr writes each newline as one byte 10.
Word progstart(Word* P, Word, Word)
{
    enum { console = 4, out = 5, errors = 6, status = 7 };
    Frame<8> F(P);
    F[console] = F.callg(slot::outputstream);
    F[out] = F.callg(slot::openout, "/dev/stdout"_ps);
    F[errors] = F.callg(slot::openout, "/dev/stderr"_ps);
    if (F[out] == 0 || F[errors] == 0) {
        F.callg(slot::writefmt, "wordcount: cannot open /dev/stdout or /dev/stderr\n"_ps);
        return 1;
    }
    F.callg(slot::useoutput, F[out]);
    F[status] = F.call(countfiles, F[errors]);
    // endstream writes the streams' last bytes out. The console is selected first: closing
    // the selected output would leave none selected.
    F.callg(slot::useoutput, F[console]);
    F.callg(slot::endstream, F[out]);
    F.callg(slot::endstream, F[errors]);
    return F[status];
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

// The section's initialiser: stores its procedures into their slots.
extern "C" void wordcount(Word* G) { bind_slots(G, SlotTable(procedures)); }
