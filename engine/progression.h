// The numbers of the strategy, in one place.
//
// Two level-to-stake rules exist and are never merged:
//  * the progression that the simulator and the live modes play: stakes in
//    units of round(base_unit, 2), payouts of a hit in units of base_unit,
//    and how many of the six drawn corners a level covers;
//  * the stake ladder that bet_amount_per_level and nearest_level offer the
//    host.
// Every path (the exact simulator, the native plans, the ladder, the live
// modes) reads its numbers from here.
#pragma once

#include <cstdint>

namespace qd::progression {

// The six corner pairs of the draw: one corner is chosen from each pair.
// A corner named n covers n, n + 1, n + 3 and n + 4.
constexpr int kPairs[6][2] = {{1, 2}, {7, 8}, {13, 14}, {19, 20}, {25, 26}, {31, 32}};
constexpr int kCornerOffsets[4] = {0, 1, 3, 4};
constexpr int kWheelSize = 37;  // the numbers 0 to 36

// The numbers corner n covers, as bits of a set of 0..kWheelSize-1.
constexpr std::uint64_t corner_bits(int n) {
    std::uint64_t bits = 0;
    for (int offset : kCornerOffsets) bits |= std::uint64_t(1) << (n + offset);
    return bits;
}

// Levels 1 to 3 have a stake of their own; a hit there pays a fixed number
// of base units and resets the progression.
struct Row {
    int stake_units;   // stake = stake_units * round(base_unit, 2)
    int payout_units;  // payout of a hit = round(payout_units * base_unit, 2)
    int corners;       // corners covered: the first 4, 5 or 6 of the draw
};
constexpr Row kFixedRows[3] = {
    {4, 9, 4},    // level 1
    {8, 18, 4},   // level 2
    {20, 36, 5},  // level 3
};
constexpr int kLastFixedLevel = 3;

// From level 4 on, all six corners are covered and both numbers double
// with each level: stake 6 * 2 ** (level - 1) units, payout 9 * 2 ** (level
// - 1) units. The powers are formed first, exactly, then multiplied.
constexpr int kDoublingStakeFactor = 6;
constexpr int kDoublingPayoutFactor = 9;
constexpr int kDoublingCorners = 6;
constexpr int kFirstDoublingLevel = kLastFixedLevel + 1;

constexpr const Row* fixed_row(long long level) {
    return level >= 1 && level <= kLastFixedLevel ? &kFixedRows[level - 1] : nullptr;
}

constexpr int corners_covered(long long level) {
    return level <= kLastFixedLevel ? fixed_row(level < 1 ? 1 : level)->corners
                                    : kDoublingCorners;
}

// Stake and payout units of a doubling level (level >= 4) while they fit.
constexpr std::uint64_t doubling_stake_units(int level) {
    return static_cast<std::uint64_t>(kDoublingStakeFactor) << (level - 1);
}
constexpr std::uint64_t doubling_payout_units(int level) {
    return static_cast<std::uint64_t>(kDoublingPayoutFactor) << (level - 1);
}

// Hit chances of 4, 5 and 6 corners of four numbers on a 37-number wheel.
constexpr int hits_of(int corners) { return 4 * corners; }

// The stake ladder of bet_amount_per_level: levels 1 and 2 share one stake,
// then 8 and 20 units, then 6 * 2 ** (level - 3) units from level 5 on.
constexpr int kLadderUnits[4] = {4, 4, 8, 20};  // levels 1 to 4
constexpr int kLadderDoublingFactor = 6;
constexpr int kLadderDoublingFrom = 5;
constexpr int kLadderExponentOffset = 3;  // 2 ** (level - 3)

// What the strategy relies on, checked where the numbers stand.
static_assert(doubling_stake_units(kFirstDoublingLevel) == 48,
              "level 4 stakes 48 units, the first doubling stake");
static_assert(doubling_payout_units(kFirstDoublingLevel) == 72,
              "level 4 pays 72 units, twice level 3's payout");
static_assert(kFixedRows[1].payout_units == 2 * kFixedRows[0].payout_units &&
                  kFixedRows[2].payout_units == 2 * kFixedRows[1].payout_units,
              "the payouts of levels 1 to 3 double as the doubling levels' do");
static_assert(corners_covered(1) == 4 && corners_covered(2) == 4 &&
                  corners_covered(3) == 5 && corners_covered(4) == 6 &&
                  corners_covered(40) == 6,
              "corners covered by level");
static_assert(corner_bits(0) == 0x1B && corner_bits(kPairs[5][1]) >> (kWheelSize - 1) == 1,
              "a corner is four bits, the last one reaching 36");
static_assert(hits_of(4) == 16 && hits_of(5) == 20 && hits_of(6) == 24,
              "hit chances 16/37, 20/37, 24/37");
static_assert(kLadderDoublingFactor << (kLadderDoublingFrom - kLadderExponentOffset) == 24,
              "the ladder's level 5 stakes 24 units");

}  // namespace qd::progression
