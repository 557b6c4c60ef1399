// The corner draw of corners.h with the bit scatter and gather of BMI2
// (pdep, pext), for session_bmi2.cpp: the seventh of the last seven draws'
// marks is one scatter, the values of the choices one gather, and the
// covered numbers come from small tables (PairTable) instead of six shifts.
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

// draw_corners of corners.h: the same window, positions and fallback.
// Each position's candidates are the marks of its test above the previous
// draw's (x ^ (x - 1): the bits up to x's lowest mark); the last seven
// draws (j1 and the six choices, all "top bit 0") take the seven lowest
// marks of `rest`. The shuffle's values are read from their outputs; the
// seven others are bit 6 of theirs, gathered in order.
QD_ALWAYS_INLINE CornerMasks draw_corners_bits(Stream& mt, const ShuffleTable& table,
                                               const PairTable& pairs) {
    constexpr int kWindow = 32;
    constexpr std::uint64_t stops = ~std::uint64_t(0) << kWindow;
    const std::uint64_t w6 = mt.accepted32(Stream::kSix) | stops;
    const std::uint64_t w5 = mt.accepted32(Stream::kFive) | stops;
    const std::uint64_t w0 = mt.accepted32(Stream::kHalf) | stops;
    auto upto = [](std::uint64_t x) { return x ^ (x - 1); };
    const std::uint64_t x4 = w5 & ~upto(w6);
    const std::uint64_t x3 = w0 & ~upto(x4);
    const std::uint64_t x2 = w6 & ~upto(x3);
    const std::uint64_t rest = w0 & ~upto(x2);
    const std::uint64_t seventh = _pdep_u64(std::uint64_t(1) << 6, rest);
    const int last = lowest_bit(seventh);
    if (last >= kWindow) return corners_plain(mt, table);
    // The shuffle's values from the keys as they are: a key is the top
    // byte less 128, so its arithmetic shift by 5 is the top 3 bits less 4
    // and by 6 the top 2 bits less 2; those offsets add up to one constant
    // of the code (shuffle_code(4, 4, 4, 2, 0)), added once.
    const int i = mt.pos();
    const int s5 = mt.key(i + lowest_bit(w6)) >> 5;
    const int s4 = mt.key(i + lowest_bit(x4)) >> 5;
    const int s3 = mt.key(i + lowest_bit(x3)) >> 5;
    const int s2 = mt.key(i + lowest_bit(x2)) >> 6;
    const auto bits = static_cast<unsigned>(_pext_u64(mt.top_bits32<6>(), rest & upto(seventh)));
    mt.skip_with_window(last + 1, mt.accepted32(Stream::kSpin));
    constexpr int kOffset = static_cast<int>(shuffle_code(4, 4, 4, 2, 0));
    const int code =
        (s5 * 120 + s4 * 24) + (s3 * 6 + s2 * 2) + static_cast<int>(bits & 1) + kOffset;
    return pairs.masks(static_cast<unsigned>(code), bits >> 1);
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
