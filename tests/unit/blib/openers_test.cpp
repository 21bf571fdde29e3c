// SPDX-License-Identifier: MIT
// BLIB's thin openers, cutprefix and setaux.
#include "word/streams.h"
#include "word_test.h"

namespace {

using wt::call;

class Openers : public wt::WordTest {};

TEST_F(Openers, CutprefixCopiesUpToTheCharacter)
{
    // Positions count from 1, and the answer is the position after the separator, or 0 if none was
    // met. From 3 in a:b:c the prefix is b, the separator is at 4 and the answer is 5. A start
    // past the end gives an empty prefix and 0.
    struct Case {
        std::string str;
        Word ptr;
        std::string prefix;
        Word next;
    } cases[] = {
        {"nil:x", 1, "nil", 5},
        {"abc", 1, "abc", 0},
        {"a:b:c", 3, "b", 5},
        {"a:b:c", 5, "c", 0},
        {":x", 1, "", 2},
        {"", 1, "", 0},
        {"abc", 4, "", 0},
    };
    for (const Case& c : cases) {
        Word pfx = wt::vec(64);
        word::at(pfx)[0] = -1;  // a stale length byte must be replaced
        EXPECT_EQ(call(slot::cutprefix, pfx, ':', wt::str(c.str), c.ptr), c.next) << c.str << " from " << c.ptr;
        EXPECT_EQ(wt::text(pfx), c.prefix) << c.str << " from " << c.ptr;
    }
}

TEST_F(Openers, SetauxStoresTheSpareWordOnly)
{
    Word s = wt::vec(scb::upb);
    call(slot::setaux, s, 1234);
    // The other words must still be 0, so a store in the wrong place or of too many words is
    // caught.
    for (int i = 0; i <= scb::upb; ++i) EXPECT_EQ(word::at(s)[i], i == scb::aux ? 1234 : 0) << i;
}

// Each opener hands openstream its direction (and openinpath its variable) and returns
// its answer unchanged.
TEST_F(Openers, EachOpenerGivesItsDirection)
{
    static std::vector<Word> seen;
    Word saved = G(slot::openstream);
    G(slot::openstream) = word::procedure_value(+[](Word* P, Word name, Word id) -> Word {
        Frame<6> F(P);
        // The name is reduced to 1 or 0 so that all three arguments fit one vector of words; the
        // path variable is the third argument, in frame word 5.
        seen = {wt::text(name) == "n" ? 1 : 0, id, F[5]};
        return 4321;
    });
    struct Case {
        int opener;
        Word id;
        Word pathvar;
    } cases[] = {{slot::openin, scb::idin, 0},
                 {slot::openout, scb::idout, 0},
                 {slot::openinout, scb::idinout, 0},
                 {slot::openrw, scb::idinout, 0},
                 {slot::openinpath, scb::idin, 99}};
    Word name = wt::str("n");
    for (const Case& c : cases) {
        seen.clear();
        // Every opener is given 99, but only openinpath may pass it on; the others must hand over
        // 0.
        Word r = call(c.opener, name, 99);
        EXPECT_EQ(r, 4321);
        EXPECT_EQ(seen, (std::vector<Word>{1, c.id, c.pathvar})) << c.opener;
    }
    G(slot::openstream) = saved;
}

}  // namespace
