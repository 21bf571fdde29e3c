// SPDX-License-Identifier: MIT
// The double-length a * b / c the machine has no instruction for.
#include "host_ops.h"
#include "word/slots.h"

namespace host_ops {

Word muldiv32(Word a, Word b, Word c, Word* remainder)
{
    if (c == 0) c = 1;
    UWord ua = a < 0 ? 0u - static_cast<UWord>(a) : static_cast<UWord>(a);
    UWord ub = b < 0 ? 0u - static_cast<UWord>(b) : static_cast<UWord>(b);
    UWord uc = c < 0 ? 0u - static_cast<UWord>(c) : static_cast<UWord>(c);
    bool quotient_negative = ((a < 0) + (b < 0) + (c < 0)) % 2 == 1;
    bool remainder_negative = (a < 0) != (b < 0);
    UWord qn = ub / uc, rn = ub % uc, q = 0, r = 0;
    while (ua != 0) {
        if (ua & 1) {
            q += qn;
            r += rn;
            if (r >= uc) {
                q += 1;
                r -= uc;
            }
        }
        ua >>= 1;
        qn <<= 1;
        rn <<= 1;
        if (rn >= uc) {
            qn += 1;
            rn -= uc;
        }
    }
    *remainder = static_cast<Word>(remainder_negative ? 0u - r : r);
    return static_cast<Word>(quotient_negative ? 0u - q : q);
}

Word hostmuldiv(Word* P, Word* G)
{
    return muldiv32(sys_arg(P, 1), sys_arg(P, 2), sys_arg(P, 3), &G[slot::result2]);
}

}  // namespace host_ops
