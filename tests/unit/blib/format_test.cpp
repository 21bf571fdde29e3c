// SPDX-License-Identifier: MIT
// The format interpreter: directives, widths, the shared argument cursor, and the
// redirection of conwritefmt.
#include "stream_fixtures.h"

namespace {

using fixtures::recorded;
using wt::call;
using wt::str;

class Format : public fixtures::CapturedOutput {};

// A width is one character standing for a value: digits for 0 to 9, then letters from 10, so C is
// 12, X is 33 and a lower-case a is 10. Decimals are padded to the width but never cut, with the
// sign counted in it: %z5 of -42 is -0042. Hex, octal and binary write exactly as many low digits
// as asked, but at least one, so %x2 of 4660 (hex 1234) gives 34 and %x0 gives 4.
TEST_F(Format, DirectivesWithNumbers)
{
    // An unknown letter such as q is written without its percent sign and takes no argument. %-
    // steps the cursor back one argument, while %+ and %$ step over one. %p takes an argument and
    // picks the singular text for 1 and the plural for anything else, 0 included; the picked text
    // is copied literally, which is why %n comes out as two characters in one case.
    struct Case {
        const char* format;
        Word a, b;
        const char* out;
    } cases[] = {
        {"plain", 0, 0, "plain"},
        {"%%", 0, 0, "%"},
        {"%q%n", 3, 0, "q3"},
        {"%i4", 7, 0, "   7"},
        {"%i4", 12345, 0, "12345"},
        {"%I8|", -1, 0, "      -1|"},
        {"%z5", -42, 0, "-0042"},
        {"%Z5", 42, 0, "00042"},
        {"%i5", -42, 0, "  -42"},
        {"%n", -2147483647 - 1, 0, "-2147483648"},
        {"%i0", -2147483647 - 1, 0, "-2147483648"},
        {"%n", 0, 0, "0"},
        {"%u9", -1, 0, "4294967295"},
        {"%uC", 7, 0, "           7"},
        {"%u0", -2147483647 - 1, 0, "2147483648"},
        {"%x8", 255, 0, "000000FF"},
        {"%x2", 4660, 0, "34"},
        {"%x0", 4660, 0, "4"},
        {"%x1", 4660, 0, "4"},
        {"%xa", -1, 0, "00FFFFFFFF"},
        {"%o3", 8, 0, "010"},
        {"%oC", -1, 0, "037777777777"},
        {"%b8", 5, 0, "00000101"},
        {"%BX", 1, 0, "000000000000000000000000000000001"},  // 33 digits
        {"%i\n|", 5, 0, "5|"},
        {"%i 5", 5, 0, "55"},
        {"%c%C", 'h', 'i' + 0x200, "hi"},
        {"%n %-%n", 5, 0, "5 5"},
        {"%+%n", 1, 2, "2"},
        {"%$%n", 1, 2, "2"},
        {"%n file%-%ps", 1, 0, "1 file"},
        {"%n file%-%ps", 2, 0, "2 files"},
        {"%n file%-%ps", 0, 0, "0 files"},
        {"%p\\child\\children\\!", 1, 0, "child!"},
        {"%p\\child\\children\\!", 0, 0, "children!"},
        {"%p\\child\\children\\!", 2, 0, "children!"},
        {"%p\\%n\\%s\\%n", 1, 9, "%n9"},
        {"%p\\one", 2, 0, ""},  // unclosed: the rest is swallowed
    };
    // The first argument is part of the failure message because several cases share a format and
    // differ only in it.
    for (const Case& c : cases) EXPECT_EQ(format(str(c.format), c.a, c.b), c.out) << c.format << " " << c.a;
}

TEST_F(Format, DirectivesWithStrings)
{
    // The second string has ten characters, so it overruns a width of 8 and must come out whole:
    // the padded form adds spaces on the right but never cuts.
    Word ab = str("ab"), ten = str("0123456789");
    struct Case {
        const char* format;
        Word a;
        const char* out;
    } cases[] = {
        {"[%s]", ab, "[ab]"},
        {"[%t8]", ab, "[ab      ]"},
        {"[%T8]", ten, "[0123456789]"},
        {"[%s]", 0, "[##Bad string##]"},
        {"[%s]", -3, "[##Bad string##]"},
        {"[%tH]", 0, "[##Bad string##   ]"},
        {"[%t4]", 0, "[##Bad string##]"},
    };
    // Zero and negative string arguments write a placeholder, which is padded like any string: its
    // 14 characters in width H, 17, get three spaces, and width 4 leaves it whole.
    for (const Case& c : cases) EXPECT_EQ(format(str(c.format), c.a), c.out) << c.format;
    EXPECT_EQ(format(0), "##Bad format##");
    EXPECT_EQ(format(-1), "##Bad format##");
}

TEST_F(Format, NestedFormatsShareTheCursor)
{
    // The inner format is itself an argument, so the cursor stands at 1 when it starts; it takes 1
    // and 2 and leaves 4 for the outer %n.
    EXPECT_EQ(format(str("%f %n"), str("(%n,%n)"), 1, 2, 4), "(1,2) 4");
    EXPECT_EQ(format(str("%f|%n"), str("%n%-"), 7), "7|7") << "a nested step back is kept";
    // %m takes the message number, and the library's text begins with a step back so that its own
    // %n can print that number. The cursor ends just past 42, ready for 43.
    EXPECT_EQ(format(str("%m %n"), 42, 43), "<mess:42> 43");
    EXPECT_EQ(format(str("%M"), -1), "<mess:-1>");
}

TEST_F(Format, TwentySixArguments)
{
    // Each argument has its own value and a dot after it, so a dropped, repeated or swapped
    // argument shows in the result.
    std::string fmt, want;
    for (int i = 1; i <= 26; ++i) {
        fmt += "%n.";
        want += std::to_string(i) + ".";
    }
    EXPECT_EQ(format(str(fmt), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26),
              want);
}

// A directive cut off by the end of the format reads nothing beyond the length: the byte
// after it in the string's last word says what a reader past the end would find.
TEST_F(Format, DirectiveAtTheVeryEndReadsNoFurther)
{
    struct Case {
        const char* text;  // the length covers all but the last character
        const char* out;
    } cases[] = {
        {"a%n", "a"}, {"%iZ", "5"}, {"%xF", "5"}, {"%pX", ""}, {"%tZ", "ab"},
    };
    for (const Case& c : cases) {
        Word fmt = str(c.text);
        // Byte 0 is the length. Lowering it by one leaves the last character in memory but outside
        // the string: in the Z case, a reader that went too far would take a width of 35 and pad
        // the 5 with 34 spaces.
        word::byte(fmt, 0) -= 1;
        // Only the t case needs a string argument; the others print or consume 5.
        Word arg = c.text[1] == 't' ? str("ab") : 5;
        EXPECT_EQ(format(fmt, arg), c.out) << c.text;
    }
    // The cut-off directive still consumes its argument; a lone "%" consumes nothing.
    EXPECT_EQ(format(str("%f%n"), str("%i"), 5, 6), "56");
    EXPECT_EQ(format(str("%f%n"), str("%p"), 5, 6), "6");
    EXPECT_EQ(format(str("%f%n"), str("%"), 5, 6), "5");
}

TEST_F(Format, WritersAreCalledThroughTheirSlotsAtEachDirective)
{
    // The slot is shared global state, so the old writer is put back before the result is checked.
    Word saved = G(slot::wrdec);
    G(slot::wrdec) = word::procedure_value(+[](Word* P, Word n, Word d) -> Word {
        Frame<5> F(P);
        // The replacement appends to the same record as ordinary characters, so the spaces of the
        // format keep their place between its marks.
        recorded() += "<" + std::to_string(n) + "/" + std::to_string(d) + ">";
        return 0;
    });
    std::string out = format(str("%i3 %n %u4"), 1, 2, 45);
    G(slot::wrdec) = saved;
    // %n arrives as a decimal of width 0. %u4 of 45 is split into its leading part, 4 in width 3,
    // and its last digit, 5 in width 1, both written through the same slot.
    EXPECT_EQ(out, "<1/3> <2/0> <4/3><5/1>");
}

// A procedure in global 96 is handed each directive letter and each width character, and
// the directive is the one its answer names. This one upper-cases as the library does,
// but makes 'q' a number, 'd' a decimal with a width, and 'x' no directive at all, whose
// character is then written as it stands in the format.
std::string upperch_saw;

Word remapping_upperch(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    // The character is recorded before it is mapped, so the record shows what the format held and
    // not the answer given.
    upperch_saw += static_cast<char>(ch);
    if (ch == 'q') return 'N';
    if (ch == 'd') return 'I';
    if (ch == 'x') return '?';
    return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
}

TEST_F(Format, ReplacedUpperchDecidesEachDirective)
{
    // With x mapped to no directive, %x8 reads no width: the 8 is plain text and the 5 is still
    // there for %n. The s after %p and the texts between backslashes are not passed to the
    // procedure, and a percent sign at the very end does not call it at all.
    struct Case {
        const char* format;
        Word a, b;
        const char* saw;
        const char* out;
    } cases[] = {
        {"%n|%q|%%", 5, 6, "nq%", "5|6|%"},
        {"%d4|%i2", 7, 8, "d4i2", "   7| 8"},
        {"%x8|%n", 5, 0, "xn", "x8|5"},
        {"%Q%n", 5, 0, "Qn", "Q5"},
        {"%n %-%n", 3, 0, "n-n", "3 3"},
        {"%ps|%p\\one\\many\\", 2, 1, "pp", "s|one"},
        {"%f!", str("(%q)"), 4, "fq", "(4)!"},
        {"a%", 0, 0, "", "a"},
    };
    Word saved = G(slot::upperch);
    G(slot::upperch) = word::procedure_value(remapping_upperch);
    for (const Case& c : cases) {
        // The record is shared by all cases, so it is emptied before each one.
        upperch_saw.clear();
        std::string out = format(str(c.format), c.a, c.b);
        EXPECT_EQ(upperch_saw, c.saw) << c.format;
        EXPECT_EQ(out, c.out) << c.format;
    }
    G(slot::upperch) = saved;
}

// Message texts come from global 93 and are themselves formats.
class Messages : public fixtures::CapturedOutput {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the global is saved and restored
        // while its environment stands.
        CapturedOutput::SetUp();
        saved_ = G(slot::lookupmess);
    }
    // Restoring here, not in the tests, also covers a test that stops at a fatal assertion.
    void TearDown() override
    {
        G(slot::lookupmess) = saved_;
        CapturedOutput::TearDown();
    }
    Word library_lookupmess() const { return saved_; }

private:
    Word saved_ = 0;
};

TEST_F(Messages, ReplacementWithoutTextFallsBackToTheNumber)
{
    G(slot::lookupmess) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<6> F(P);
        // The lookup spoils result2 on purpose: the check for 77 below shows that %m keeps the
        // caller's value.
        G(slot::result2) = 1234;
        return 0;
    });
    G(slot::result2) = 77;
    // With no text the number is written in double angle brackets, which tells this fallback from
    // the library's own text in single ones.
    EXPECT_EQ(format(str("%m %n"), 42, 43), "<<mess:42>> 43");
    EXPECT_EQ(G(slot::result2), 77);
}

TEST_F(Messages, ReplacementTextIsInterpretedFromTheBuffer)
{
    // Static because a lambda that becomes a plain procedure pointer cannot capture a local.
    static Word seen_maxlen;
    G(slot::lookupmess) = word::procedure_value(+[](Word* P, Word, Word buf) -> Word {
        Frame<6> F(P);
        // The third argument has no parameter of its own and is read from the frame, which
        // therefore needs six words.
        seen_maxlen = F[5];
        // The first byte is the length, 9, which covers the text without the terminating zero.
        const char text[] = "\x09got %n/%n";
        std::memcpy(word::at(buf), text, sizeof text);
        return 1;  // any nonzero value: the buffer is what counts
    });
    // %m takes 9, the text takes 1 and 2, and 3 is left for the last %n.
    EXPECT_EQ(format(str("%m;%n"), 9, 1, 2, 3), "got 1/2;3");
    EXPECT_EQ(seen_maxlen, 64);
}

TEST_F(Messages, LibraryTextIsCutToTheLengthAsked)
{
    // Upper bound 16 gives 17 words, or 68 bytes: room for the length byte and the 64 characters
    // of the longest case.
    Word buf = wt::vec(16);
    struct Case {
        Word maxlen;
        const char* text;
    } cases[] = {{64, "<mess:%-%n>"}, {11, "<mess:%-%n>"}, {5, "<mess"}, {0, ""}, {-3, ""}};
    // The full text has 11 characters, so 11 is the smallest length that does not cut it. A length
    // of zero or less gives an empty string, yet the answer is still the buffer.
    for (const Case& c : cases) {
        EXPECT_EQ(wt::call_value(library_lookupmess(), 42, buf, c.maxlen), buf);
        EXPECT_EQ(wt::text(buf), c.text) << c.maxlen;
    }
}

class ConsoleFormat : public wt::WordTest {};

TEST_F(ConsoleFormat, ConwritefmtWritesToTheConsoleThroughExchangedGlobals)
{
    static Word wrch_during, getch_during;
    Word wrch = G(slot::wrch), getch = G(slot::getch), lookupmess = G(slot::lookupmess);
    // The lookup runs in the middle of the formatting, so it can note which reader and writer are
    // installed at that moment.
    G(slot::lookupmess) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<6> F(P);
        wrch_during = G(slot::wrch);
        getch_during = G(slot::getch);
        return 0;
    });
    G(slot::result2) = -12;
    wt::CaptureStdout out;
    call(slot::conwritefmt, "%s %m %x2\n"_ps, "diag"_ps, 5, 255);
    std::string bytes = out.stop();
    G(slot::lookupmess) = lookupmess;
    // The console turns the newline into a carriage return and a newline.
    EXPECT_EQ(bytes, "diag <<mess:5>> FF\r\n");
    EXPECT_EQ(wrch_during, G(slot::conputch));
    EXPECT_EQ(getch_during, G(slot::congetch));
    EXPECT_EQ(G(slot::wrch), wrch);
    EXPECT_EQ(G(slot::getch), getch);
    EXPECT_EQ(G(slot::result2), -12);
}

}  // namespace
