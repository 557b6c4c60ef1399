// The corner draw of corners.h with the bit scatter and gather of BMI2
// (pdep, pext), for session_bmi2.cpp: the seventh of the last seven draws'
// marks is one scatter, the draws' values are gathered from the window's bit
// planes, and the shuffle's code and the covered numbers come from small
// tables (PairTable) instead of six shifts.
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

struct PairTable {
    // By shuffle code and the choices at positions 0-2 (lo) or 3-5 (hi):
    // the pairs (bit p for kPairs[p]) that chose their higher number.
    unsigned char moved_lo[720][8], moved_hi[720][8];
    // By shuffle code, the pairs at positions 4 and 5 (at4 * 6 + at5); by
    // those, every number but the blocks of the pair at 5 (keep5), of the
    // pairs at 4 and 5 (keep4): the first four are one step from the six.
    unsigned char at45[720];
    std::uint64_t keep5[kPairCount * kPairCount], keep4[kPairCount * kPairCount];
    // By the pairs (bit p for kPairs[p]) that chose their higher number:
    // the six corners drawn.
    std::uint64_t all6[64];
    // The shuffle's code by the bits of its five draws (draw_corners_bits):
    // bits 0-4 are bit 6 of j5, j4, j3, j2 and j1's top bytes, bits 5-7
    // bit 5 of j5, j4 and j3's, bits 8-10 bit 7 of j5, j4 and j2's. Codes
    // of draws no test accepts (j5 >= 6, j4 >= 5) are 0.
    std::uint16_t code[1 << 11];

    explicit PairTable(const ShuffleTable& t);

    // The masks from the shuffle's code and the six choices, bit k for
    // position k.
    QD_ALWAYS_INLINE CornerMasks masks(unsigned code, unsigned choices) const {
        CornerMasks c;
        c.all6 = all6[moved_lo[code][choices & 7] | moved_hi[code][choices >> 3]];
        const unsigned at = at45[code];
        c.first5 = c.all6 & keep5[at];
        c.first4 = c.all6 & keep4[at];
        return c;
    }
};

inline int pair_of_low(int low) {
    for (int p = 0; p < kPairCount; ++p)
        if (pg::kPairs[p][0] == low) return p;
    return 0;
}

// Moving a corner up one number is a rotation of its turned mask.
inline PairTable::PairTable(const ShuffleTable& t) {
    std::uint64_t block[kPairCount];
    for (int p = 0; p < kPairCount; ++p)
        block[p] = turned(std::uint64_t((1 << kBlock) - 1) << pg::kPairs[p][0]);
    for (int d = 0; d < 64; ++d) {
        all6[d] = 0;
        for (int p = 0; p < kPairCount; ++p) {
            const std::uint64_t corner = turned(kCorner0 << pg::kPairs[p][0]);
            all6[d] |= d >> p & 1 ? (corner << 1 | corner >> 63) : corner;
        }
    }
    for (int code = 0; code < 720; ++code) {
        int pair[kPairCount];
        for (int k = 0; k < kPairCount; ++k) pair[k] = pair_of_low(t.low[code][k]);
        for (int c = 0; c < 8; ++c) {
            int lo = 0, hi = 0;
            for (int k = 0; k < 3; ++k) {
                if (c >> k & 1) lo |= 1 << pair[k];
                if (c >> k & 1) hi |= 1 << pair[k + 3];
            }
            moved_lo[code][c] = static_cast<unsigned char>(lo);
            moved_hi[code][c] = static_cast<unsigned char>(hi);
        }
        at45[code] = static_cast<unsigned char>(pair[4] * kPairCount + pair[5]);
    }
    for (unsigned b = 0; b < (1u << 11); ++b) {
        auto bit = [b](int k) { return b >> k & 1; };
        const unsigned j5 = 4 * bit(8) + 2 * bit(0) + bit(5), j4 = 4 * bit(9) + 2 * bit(1) + bit(6);
        const unsigned j3 = 2 * bit(2) + bit(7), j2 = 2 * bit(10) + bit(3), j1 = bit(4);
        const bool drawn = j5 < 6 && j4 < 5 && j3 < 4 && j2 < 3;
        code[b] = static_cast<std::uint16_t>(drawn ? shuffle_code(j5, j4, j3, j2, j1) : 0);
    }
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
// window in draw order (bits 5, 6 and 7 of the shuffle's five draws, bit 6
// of the six choices), and the shuffle's code is looked up from its eleven
// bits (PairTable::code).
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
    // The shuffle's bits need only the first five positions, not the
    // seventh mark: its code is looked up while the scatter settles.
    const std::uint64_t first2 = lowest(w.six) | lowest(x4);
    const std::uint64_t at5 = first2 | lowest(x3);              // j5, j4, j3: bit 5
    const std::uint64_t at7 = first2 | lowest(x2);              // j5, j4, j2: bit 7
    const std::uint64_t at6 = at5 | lowest(x2) | lowest(rest);  // j5 to j1: bit 6
    const auto b6 = static_cast<unsigned>(_pext_u64(w.bit6, at6));
    const auto b5 = static_cast<unsigned>(_pext_u64(w.bit5, at5));
    const auto b7 = static_cast<unsigned>(_pext_u64(~w.half, at7));
    const unsigned code = pairs.code[b6 | b5 << 5 | b7 << 8];
    // The six choices: the marks of `rest` after j1's, up to the seventh.
    const auto choices = static_cast<unsigned>(_pext_u64(w.bit6, rest & upto(seventh))) >> 1;
    mt.skip_with_window(lowest_bit(seventh) + 1, w.spin);
    return pairs.masks(code, choices);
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
