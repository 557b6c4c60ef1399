// The corner draw of corners.h with the bit scatter and gather of BMI2
// (pdep, pext), for session_bmi2.cpp: the seventh of the last seven draws'
// marks is one scatter, the draws' values are gathered from the window's bit
// planes, and the covered numbers come from small tables (PairTable) by
// those values instead of six shifts.
#pragma once

#if !defined(QD_NATIVE_BMI2)
#error "corners_bmi2.h is compiled only for BMI2 (session_bmi2.cpp)"
#endif

#include <immintrin.h>

#include <cstdint>

#include "corners.h"

namespace qd {
namespace native {
QD_NATIVE_ISA_BEGIN

// The six pairs' corners cover disjoint blocks of numbers: pair p's two
// corners lie within the six numbers from its lower one, and the blocks do
// not overlap. So the six corners drawn are the corners of the six lower
// numbers, with those of the pairs that chose the higher number moved up
// one within their blocks; the first five and four leave out the blocks of
// the pairs at positions 5 and 4. All masks are turned (CornerMasks).
constexpr int kBlock = 6;
constexpr bool blocks_apart() {
    for (int p = 0; p < kPairCount; ++p) {
        if (pg::kPairs[p][1] != pg::kPairs[p][0] + 1) return false;
        if (p > 0 && pg::kPairs[p][0] < pg::kPairs[p - 1][0] + kBlock) return false;
    }
    return (kCorner0 << 1) >> kBlock == 0 && pg::kPairs[kPairCount - 1][0] + kBlock <= 64;
}
static_assert(blocks_apart(), "each pair's corners fit in its own block of six numbers");

// The shuffle's last swap (i = 1) exchanges positions 0 and 1 when j1 is
// 0, which is the same as exchanging the choices made at positions 0 and 1:
// so the tables are by the first four shuffle draws (j5 to j2) alone, and
// j1 goes with the choices into the index of the corners.
struct PairTable {
    // By the bits of the shuffle's first four draws (draw_corners_bits):
    // bits 0-3 are bit 6 of j5, j4, j3 and j2's top bytes, bits 4-6 bit 5
    // of j5, j4 and j3's, bits 7-9 bit 7 of j5, j4 and j2's. lo and hi are
    // the rows of `corners` of the pairs at positions 0-2 (as they stand
    // when j1 is 1) and 3-5, times 16; at45 the pairs at positions 4 and 5
    // (at4 * 6 + at5). Draws no test accepts (j5 >= 6, j4 >= 5) give 0.
    std::uint16_t lo[1 << 10], hi[1 << 10];
    unsigned char at45[1 << 10];
    // By at45: every number but the blocks of the pair at 5 (keep5), of the
    // pairs at 4 and 5 (keep4).
    std::uint64_t keep5[kPairCount * kPairCount], keep4[kPairCount * kPairCount];
    // By an ordered triple of pairs (its row, times 16) and j1 | c0 << 1 |
    // c1 << 2 | c2 << 3: the corners of the three pairs with the choices c0
    // to c2 in order, the first two pairs exchanged when j1 is 0.
    static constexpr int kTriples = kPairCount * (kPairCount - 1) * (kPairCount - 2);
    std::uint64_t corners[kTriples * 16];

    explicit PairTable(const ShuffleTable& t);

    // The masks from the shuffle's first four draws' bits (as lo's index)
    // and `seven`, bit 0 j1 and bits 1-6 the six choices, bit k + 1 for
    // position k. The pairs at positions 3-5 take no swap: bit 0 of their
    // index is 1, and bits 1-3 their choices.
    QD_ALWAYS_INLINE CornerMasks masks(unsigned bits, unsigned seven) const {
        const std::uint64_t first3 = corners[lo[bits] | (seven & 15)];
        const std::uint64_t last3 = corners[hi[bits] | (seven >> 3 | 1)];
        const unsigned at = at45[bits];
        CornerMasks c;
        c.all6 = first3 | last3;
        c.first5 = first3 | (last3 & keep5[at]);
        c.first4 = first3 | (last3 & keep4[at]);
        return c;
    }
};

inline int pair_of_low(int low) {
    for (int p = 0; p < kPairCount; ++p)
        if (pg::kPairs[p][0] == low) return p;
    return 0;
}

// The corner of pair p that `second` (0 or 1) chooses, turned.
constexpr std::uint64_t pair_corner(int p, unsigned second) {
    return turned(kCorner0 << (pg::kPairs[p][0] + second));
}

inline PairTable::PairTable(const ShuffleTable& t) {
    int row[kPairCount][kPairCount][kPairCount] = {};
    int rows = 0;
    for (int a = 0; a < kPairCount; ++a)
        for (int b = 0; b < kPairCount; ++b)
            for (int c = 0; c < kPairCount; ++c) {
                if (a == b || a == c || b == c) continue;
                row[a][b][c] = rows;
                for (unsigned v = 0; v < 16; ++v) {
                    const int first = v & 1 ? a : b, second = v & 1 ? b : a;
                    corners[rows * 16 + v] = pair_corner(first, v >> 1 & 1) |
                                             pair_corner(second, v >> 2 & 1) |
                                             pair_corner(c, v >> 3 & 1);
                }
                ++rows;
            }
    for (unsigned b = 0; b < (1u << 10); ++b) {
        auto bit = [b](int k) { return b >> k & 1; };
        const unsigned j5 = 4 * bit(7) + 2 * bit(0) + bit(4), j4 = 4 * bit(8) + 2 * bit(1) + bit(5);
        const unsigned j3 = 2 * bit(2) + bit(6), j2 = 2 * bit(9) + bit(3);
        lo[b] = hi[b] = at45[b] = 0;
        if (!(j5 < 6 && j4 < 5 && j3 < 4 && j2 < 3)) continue;
        const unsigned char* low = t.low[shuffle_code(j5, j4, j3, j2, 1)];
        int pair[kPairCount];
        for (int k = 0; k < kPairCount; ++k) pair[k] = pair_of_low(low[k]);
        lo[b] = static_cast<std::uint16_t>(row[pair[0]][pair[1]][pair[2]] * 16);
        hi[b] = static_cast<std::uint16_t>(row[pair[3]][pair[4]][pair[5]] * 16);
        at45[b] = static_cast<unsigned char>(pair[4] * kPairCount + pair[5]);
    }
    std::uint64_t block[kPairCount];
    for (int p = 0; p < kPairCount; ++p)
        block[p] = turned(std::uint64_t((1 << kBlock) - 1) << pg::kPairs[p][0]);
    for (int at4 = 0; at4 < kPairCount; ++at4) {
        for (int at5 = 0; at5 < kPairCount; ++at5) {
            keep5[at4 * kPairCount + at5] = ~block[at5];
            keep4[at4 * kPairCount + at5] = ~(block[at4] | block[at5]);
        }
    }
}

inline const PairTable& pair_table() {
    static const PairTable table(shuffle_table());
    return table;
}

// draw_corners of corners.h: the same window, positions and fallbacks.
// Each position's candidates are the marks of its test above the previous
// draw's (x & ~(y ^ (y - 1)): the marks above y's lowest); the last seven
// draws (j1 and the six choices, all "top bit 0") take the seven lowest
// marks of `rest`. A test with no mark left gives 0 to every test after it
// (y ^ (y - 1) of 0 is all ones), so "no seventh mark" is every way the
// window falls short. The values are gathered from the bit planes of the
// window in draw order (bits 5, 6 and 7 of the shuffle's first four draws,
// bit 6 of j1 and of the six choices), and the covered numbers are looked up
// from those bits (PairTable::masks).
template <bool RunOn = true>
QD_ALWAYS_INLINE CornerMasks draw_corners_bits(Stream& mt, const ShuffleTable& table,
                                               const PairTable& pairs) {
    const Stream::CornerWindow w = mt.corner_window();
    auto upto = [](std::uint64_t x) { return x ^ (x - 1); };
    auto lowest = [](std::uint64_t x) { return x & (0 - x); };
    const std::uint64_t x4 = w.five & ~upto(w.six);
    const std::uint64_t x3 = w.half & ~upto(x4);
    const std::uint64_t x2 = w.six & ~upto(x3);
    const std::uint64_t rest = w.half & ~upto(x2);
    const std::uint64_t seventh = _pdep_u64(std::uint64_t(1) << 6, rest);
    if (seventh == 0) {
        if (RunOn && mt.near_block_end()) {  // draw_corners says why
            mt.run_on();
            return draw_corners_bits<false>(mt, table, pairs);
        }
        return corners_plain(mt, table);
    }
    // The shuffle's bits need only its first four positions, not the
    // seventh mark: its tables are read while the scatter settles.
    const std::uint64_t first2 = lowest(w.six) | lowest(x4);
    const std::uint64_t at5 = first2 | lowest(x3);  // j5, j4, j3: bit 5
    const std::uint64_t at7 = first2 | lowest(x2);  // j5, j4, j2: bit 7
    const std::uint64_t at6 = at5 | lowest(x2);     // j5 to j2: bit 6
    const auto b6 = static_cast<unsigned>(_pext_u64(w.bit6, at6));
    const auto b5 = static_cast<unsigned>(_pext_u64(w.bit5, at5));
    const auto b7 = static_cast<unsigned>(_pext_u64(~w.half, at7));
    // j1 and the six choices: the marks of `rest` up to the seventh.
    const auto seven = static_cast<unsigned>(_pext_u64(w.bit6, rest & upto(seventh)));
    mt.skip_with_window(lowest_bit(seventh) + 1, w.spin);
    return pairs.masks(b6 | b5 << 4 | b7 << 7, seven);
}

// The corner draw of this compilation's sessions.
struct CornerDrawer {
    const ShuffleTable& table = shuffle_table();
    const PairTable& pairs = pair_table();
    QD_ALWAYS_INLINE CornerMasks operator()(Stream& mt) const {
        return draw_corners_bits(mt, table, pairs);
    }
};

QD_NATIVE_ISA_END
}  // namespace native
}  // namespace qd
