// The corner draw of a progression, with the interpreter's draws:
//
//   squares = [(1, 2), (7, 8), ..., (31, 32)]; random.shuffle(squares);
//   then random.choice(pair) for each pair in order
//
// (tests/quadrill_model.py, Quadrill_Simulator), answered as the bit sets of
// the numbers the first four, five and six corners cover.
#pragma once

#include <cstdint>

#include "../progression.h"
#include "stream.h"

#if defined(_MSC_VER)
#define QD_NATIVE_INLINE __forceinline
#else
#define QD_NATIVE_INLINE inline __attribute__((always_inline))
#endif

namespace qd {
namespace native {

namespace pg = qd::progression;

// The numbers covered by the corners a progression bets on, by how many of
// the six drawn corners a level covers (progression::corners_covered).
struct CornerMasks {
    std::uint64_t first4 = 0, first5 = 0, all6 = 0;
};
static_assert(pg::corners_covered(1) == 4 && pg::corners_covered(2) == 4 &&
                  pg::corners_covered(3) == 5 && pg::corners_covered(pg::kFirstDoublingLevel) == 6,
              "CornerMasks holds the groups the levels cover");

constexpr int kPairCount = 6;
static_assert(sizeof(pg::kPairs) / sizeof(pg::kPairs[0]) == kPairCount, "six corner pairs");

// The corner of the lower number of pair p; the higher number is the next
// one, whose corner is the same bits one place up.
constexpr std::uint64_t low_corner(int p) { return pg::corner_bits(pg::kPairs[p][0]); }
static_assert(pg::kPairs[0][1] == pg::kPairs[0][0] + 1 && pg::kPairs[3][1] == pg::kPairs[3][0] + 1 &&
                  pg::kPairs[5][1] == pg::kPairs[5][0] + 1,
              "the two corners of a pair are neighbours");

// The shuffle of six makes five draws j5 < 6, j4 < 5, j3 < 4, j2 < 3,
// j1 < 2 (for i in reversed(range(1, 6)): swap x[i], x[j_i]); its 720
// outcomes are tabled once as the pair at each position afterwards, so a
// corner draw needs no swaps at run time.
struct ShuffleTable {
    unsigned char pair[720][kPairCount];
    std::uint64_t low[kPairCount];
    ShuffleTable() {
        for (int p = 0; p < kPairCount; ++p) low[p] = low_corner(p);
        for (int code = 0; code < 720; ++code) {
            int j[kPairCount];
            int rest = code;
            for (int i = 1; i < kPairCount; ++i) {  // code = (((j5*5 + j4)*4 + j3)*3 + j2)*2 + j1
                j[i] = rest % (i + 1);
                rest /= i + 1;
            }
            int order[kPairCount] = {0, 1, 2, 3, 4, 5};
            for (int i = kPairCount - 1; i >= 1; --i) {
                const int t = order[i];
                order[i] = order[j[i]];
                order[j[i]] = t;
            }
            for (int k = 0; k < kPairCount; ++k) pair[code][k] = static_cast<unsigned char>(order[k]);
        }
    }
};

inline const ShuffleTable& shuffle_table() {
    static const ShuffleTable table;
    return table;
}

// The masks from the shuffle's code and the six choices (0 or 1 each).
inline CornerMasks corners_from(const ShuffleTable& table, unsigned code, const unsigned* second) {
    const unsigned char* pair = table.pair[code];
    std::uint64_t corner[kPairCount];
    for (int k = 0; k < kPairCount; ++k) corner[k] = table.low[pair[k]] << second[k];
    CornerMasks c;
    c.first4 = corner[0] | corner[1] | corner[2] | corner[3];
    c.first5 = c.first4 | corner[4];
    c.all6 = c.first5 | corner[5];
    return c;
}

// The same draws one by one, as the interpreter makes them.
inline CornerMasks corners_plain(Stream& mt, const ShuffleTable& table) {
    unsigned code = mt.below<6, 3>();
    code = code * 5 + mt.below<5, 3>();
    code = code * 4 + mt.below<4, 3>();
    code = code * 3 + mt.below<3, 2>();
    code = code * 2 + mt.below<2, 2>();
    unsigned second[kPairCount];
    for (int k = 0; k < kPairCount; ++k) second[k] = mt.below<2, 2>();
    return corners_from(table, code, second);
}

// That is eleven draws in a row, each taking the first output after the
// previous draw's that its test accepts:
//   shuffle  _randbelow(6)  top 3 bits < 6      (kSix)
//            _randbelow(5)  top 3 bits < 5      (kFive)
//            _randbelow(4)  top 3 bits < 4      (kHalf: top bit 0)
//            _randbelow(3)  top 2 bits < 3      (kSix: the same outputs)
//            _randbelow(2)  top 2 bits < 2      (kHalf)
//   choices  _randbelow(2) six times            (kHalf)
// so within a window of the next 32 outputs' keys the eleven positions
// follow from bit scans alone, without the eleven mispredicted loops. Bits
// 32 to 63 of each window are stop marks standing for "none in the window":
// a scan that reaches them finds a position of 32 or more (eleven scans
// never use up all 32), and the fast draw then gives way to the plain draws
// from the same position (which see the same outputs). Eleven draws take 20
// outputs on average and more than 32 about once in a hundred; near the end
// of a block the window is shorter and the plain draws run more often.
QD_NATIVE_INLINE CornerMasks draw_corners(Stream& mt, const ShuffleTable& table) {
    constexpr int kWindow = 32;
    constexpr std::uint64_t stops = ~std::uint64_t(0) << kWindow;
    auto window = [&mt](int limit) {
        return std::uint64_t(mt.accepted16(0, limit)) | std::uint64_t(mt.accepted16(16, limit)) << 16 |
               stops;
    };
    const std::uint64_t w6 = window(Stream::kSix);
    const std::uint64_t w5 = window(Stream::kFive);
    const std::uint64_t w0 = window(Stream::kHalf);
    // The marks of `w` after position p (p < 63, so the shift is defined).
    auto after = [](std::uint64_t w, int p) { return w & (~std::uint64_t(0) << (p + 1)); };
    int p[11];
    p[0] = lowest_bit(w6);
    p[1] = lowest_bit(after(w5, p[0]));
    p[2] = lowest_bit(after(w0, p[1]));
    p[3] = lowest_bit(after(w6, p[2]));
    std::uint64_t rest = after(w0, p[3]);
    p[4] = lowest_bit(rest);
    for (int n = 5; n < 11; ++n) {
        rest &= rest - 1;
        p[n] = lowest_bit(rest);
    }
    if (p[10] >= kWindow) return corners_plain(mt, table);
    // Positions only grow, so all eleven are real.
    const int i = mt.pos();
    unsigned code = mt.top_byte(i + p[0]) >> 5;
    code = code * 5 + (mt.top_byte(i + p[1]) >> 5);
    code = code * 4 + (mt.top_byte(i + p[2]) >> 5);
    code = code * 3 + (mt.top_byte(i + p[3]) >> 6);
    code = code * 2 + (mt.top_byte(i + p[4]) >> 6);
    unsigned second[kPairCount];
    for (int k = 0; k < kPairCount; ++k) second[k] = mt.top_byte(i + p[5 + k]) >> 6;  // 0 or 1
    mt.skip_to(i + p[10] + 1);
    return corners_from(table, code, second);
}

}  // namespace native
}  // namespace qd
