// The corner draw of a progression, with the interpreter's draws:
//
//   squares = [(1, 2), (7, 8), ..., (31, 32)]; random.shuffle(squares);
//   then random.choice(pair) for each pair in order
//
// (engine/corners.h), answered as the bit sets of the numbers the first
// four, five and six corners cover.
#pragma once

#include <cstdint>

#include "progression.h"
#include "isa.h"
#include "stream.h"

namespace qd {
namespace native {
QD_NATIVE_ISA_BEGIN

namespace pg = qd::progression;

// The numbers covered by the corners a progression bets on, by how many of
// the six drawn corners a level covers (progression::corners_covered).
// Number n is bit (n + 32) mod 64 ("turned"), so that the spin less 32
// (Stream::spin_less_32), taken mod 64, indexes it directly.
struct CornerMasks {
    std::uint64_t first4 = 0, first5 = 0, all6 = 0;
};

constexpr std::uint64_t turned(std::uint64_t bits) { return bits << 32 | bits >> 32; }

// True when the turned mask covers the spin, given less 32.
QD_ALWAYS_INLINE bool covers(std::uint64_t turned_mask, int spin_less_32) {
    return (turned_mask >> (spin_less_32 & 63)) & 1;
}
static_assert(pg::corners_covered(1) == 4 && pg::corners_covered(2) == 4 &&
                  pg::corners_covered(3) == 5 && pg::corners_covered(pg::kFirstDoublingLevel) == 6,
              "CornerMasks holds the groups the levels cover");

constexpr int kPairCount = 6;
static_assert(sizeof(pg::kPairs) / sizeof(pg::kPairs[0]) == kPairCount, "six corner pairs");

// A corner's numbers are corner_bits(0) moved up to its lowest number, and
// the higher number of a pair is the lower one plus one.
constexpr std::uint64_t kCorner0 = pg::corner_bits(0);
static_assert(pg::corner_bits(pg::kPairs[5][1]) == kCorner0 << pg::kPairs[5][1] &&
                  pg::kPairs[0][1] == pg::kPairs[0][0] + 1 &&
                  pg::kPairs[3][1] == pg::kPairs[3][0] + 1 &&
                  pg::kPairs[5][1] == pg::kPairs[5][0] + 1,
              "a corner is corner 0 shifted; the two corners of a pair are neighbours");

// The shuffle of six makes five draws j5 < 6, j4 < 5, j3 < 4, j2 < 3,
// j1 < 2 (for i in reversed(range(1, 6)): swap x[i], x[j_i]); its 720
// outcomes are tabled once as the lower number of the pair at each
// position afterwards, so a corner draw needs no swaps at run time.
struct ShuffleTable {
    unsigned char low[720][kPairCount];
    ShuffleTable() {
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
            for (int k = 0; k < kPairCount; ++k)
                low[code][k] = static_cast<unsigned char>(pg::kPairs[order[k]][0]);
        }
    }
};

inline const ShuffleTable& shuffle_table() {
    static const ShuffleTable table;
    return table;
}

// The masks from the shuffle's code and the six choices (0 or 1 each).
QD_ALWAYS_INLINE CornerMasks corners_from(const ShuffleTable& table, unsigned code,
                                          const unsigned* second) {
    const unsigned char* low = table.low[code];
    std::uint64_t corner[kPairCount];
    for (int k = 0; k < kPairCount; ++k) corner[k] = turned(kCorner0 << (low[k] + second[k]));
    CornerMasks c;
    c.first4 = (corner[0] | corner[1]) | (corner[2] | corner[3]);
    c.first5 = c.first4 | corner[4];
    c.all6 = c.first5 | corner[5];
    return c;
}

// The code of corners_from from the five shuffle draws, summed in parallel.
QD_ALWAYS_INLINE constexpr unsigned shuffle_code(unsigned j5, unsigned j4, unsigned j3, unsigned j2,
                                                 unsigned j1) {
    return (j5 * 120 + j4 * 24) + (j3 * 6 + j2 * 2) + j1;
}

// The same draws one by one, as the interpreter makes them, from the
// generator's stored position (rarely run: out of line).
inline CornerMasks corners_plain_stored(Mt19937& gen, const ShuffleTable& table) {
    Stream mt(gen);
    const unsigned j5 = mt.below<6, 3>();
    const unsigned j4 = mt.below<5, 3>();
    const unsigned j3 = mt.below<4, 3>();
    const unsigned j2 = mt.below<3, 2>();
    const unsigned j1 = mt.below<2, 2>();
    unsigned second[kPairCount];
    for (int k = 0; k < kPairCount; ++k) second[k] = mt.below<2, 2>();
    mt.store();
    return corners_from(table, shuffle_code(j5, j4, j3, j2, j1), second);
}

// corners_plain_stored from the stream's position. The stream is not handed
// to the call: a stream whose address is taken lives in memory throughout
// the session, its position and window no longer in registers.
QD_ALWAYS_INLINE CornerMasks corners_plain(Stream& mt, const ShuffleTable& table) {
    mt.store();
    const CornerMasks c = corners_plain_stored(mt.generator(), table);
    mt.load();
    return c;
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
// outputs on average and more than 32 about once in a hundred. Near the end
// of a block the window is cut short: where the draws do not fit in what is
// left of it, they end in the next block, which is made then and there
// (Stream::run_on, as the plain draws would make it), and the window is
// taken again from the same position, running on into that block.
template <bool RunOn = true>
QD_ALWAYS_INLINE CornerMasks draw_corners(Stream& mt, const ShuffleTable& table) {
    constexpr int kWindow = 32;
    constexpr std::uint64_t stops = ~std::uint64_t(0) << kWindow;
    const std::uint64_t w6 = mt.accepted32(Stream::kSix) | stops;
    const std::uint64_t w5 = mt.accepted32(Stream::kFive) | stops;
    const std::uint64_t w0 = mt.accepted32(Stream::kHalf) | stops;
    // Each draw's position as a one-bit word: the lowest mark of `w` above
    // the previous draw's bit (b ^ (b - 1): the bits up to b's).
    auto lowest = [](std::uint64_t w) { return w & (0 - w); };
    auto above = [](std::uint64_t w, std::uint64_t b) { return w & ~(b ^ (b - 1)); };
    std::uint64_t b[11];
    b[0] = lowest(w6);
    b[1] = lowest(above(w5, b[0]));
    b[2] = lowest(above(w0, b[1]));
    b[3] = lowest(above(w6, b[2]));
    std::uint64_t rest = above(w0, b[3]);
    for (int n = 4; n < 11; ++n) {
        b[n] = lowest(rest);
        rest &= rest - 1;
    }
    const int last = lowest_bit(b[10]);
    if (last >= kWindow) {
        if (RunOn && mt.near_block_end()) {
            mt.run_on();
            return draw_corners<false>(mt, table);
        }
        return corners_plain(mt, table);
    }
    // Positions only grow, so all eleven are real. Each draw's value is
    // read off bit planes of the window (w0 is "top bit 0"), not loaded
    // from its position: the masks are what the spin's branch waits for.
    const std::uint64_t b6 = mt.top_bits32<6>(), b5 = mt.top_bits32<5>();
    auto on = [](std::uint64_t plane, std::uint64_t bit) { return unsigned((plane & bit) != 0); };
    const unsigned j5 = 4 * (1 - on(w0, b[0])) + 2 * on(b6, b[0]) + on(b5, b[0]);  // top 3 bits
    const unsigned j4 = 4 * (1 - on(w0, b[1])) + 2 * on(b6, b[1]) + on(b5, b[1]);
    const unsigned j3 = 2 * on(b6, b[2]) + on(b5, b[2]);        // top bit 0
    const unsigned j2 = 2 * (1 - on(w0, b[3])) + on(b6, b[3]);  // top 2 bits
    const unsigned j1 = on(b6, b[4]);                           // top bit 0
    unsigned second[kPairCount];
    for (int k = 0; k < kPairCount; ++k) second[k] = on(b6, b[5 + k]);  // top bit 0: bit 6
    mt.skip_with_window(last + 1, mt.accepted32(Stream::kSpin));
    return corners_from(table, shuffle_code(j5, j4, j3, j2, j1), second);
}

// The numbers covered at a level: corners 1 to 4 at levels 1 and 2, 1 to 5
// at level 3, all six from level 4.
QD_ALWAYS_INLINE std::uint64_t covered_at(const CornerMasks& c, int level) {
    return level < pg::kLastFixedLevel    ? c.first4
           : level == pg::kLastFixedLevel ? c.first5
                                          : c.all6;
}
static_assert(pg::corners_covered(pg::kLastFixedLevel - 1) == 4 &&
                  pg::corners_covered(pg::kLastFixedLevel) == 5 &&
                  pg::corners_covered(pg::kFirstDoublingLevel) == 6,
              "covered_at follows corners_covered");

#if !defined(QD_NATIVE_BMI2)
// The corner draw of this compilation's sessions (corners_bmi2.h has the
// other).
struct CornerDrawer {
    const ShuffleTable& table = shuffle_table();
    QD_ALWAYS_INLINE CornerMasks operator()(Stream& mt) const { return draw_corners(mt, table); }
};
#endif

QD_NATIVE_ISA_END
}  // namespace native
}  // namespace qd
