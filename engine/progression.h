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
constexpr int kPairCount = 6;
constexpr int kPairs[kPairCount][2] = {{1, 2}, {7, 8}, {13, 14}, {19, 20}, {25, 26}, {31, 32}};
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
    return level <= kLastFixedLevel ? fixed_row(level < 1 ? 1 : level)->corners : kDoublingCorners;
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
constexpr int kLadderSharedLevels = 2;  // levels 1 and 2, and any below, share the first stake
constexpr int kLadderDoublingFactor = 6;
constexpr int kLadderDoublingFrom = 5;
constexpr int kLadderExponentOffset = 3;  // 2 ** (level - 3)

// ---- The live modes ------------------------------------------------------
//
// "Agressive" plays the rows above level by level: levels 1 to 3, its first
// six-corner bet at level 4, then the doubling levels. "Conservative" plays
// the level-1 bet twice (its level 2 repeats it at the same stake) and then
// the same rows one level later, up to its first six-corner bet at level 5;
// from there on it has a recovery stake of its own (below).

// Stake units of the first bet at levels 1 to kFirstDoublingLevel: 4, 8, 20
// and 48.
constexpr int first_bet_stake_units(int level) {
    return level <= kLastFixedLevel ? fixed_row(level < 1 ? 1 : level)->stake_units
                                    : static_cast<int>(doubling_stake_units(kFirstDoublingLevel));
}

// Units on each covered corner of that bet: 1, 2, 4 and 8.
constexpr int units_per_corner(int level) {
    return first_bet_stake_units(level) / corners_covered(level);
}

// Levels 3 and 4 add a corner to the bet before them: the repeat press puts
// that bet back, the new corner gets its units per corner, and the double
// press doubles everything on the table.
constexpr int added_corner_units(int level) { return units_per_corner(level - 1); }

// The double press doubles every chip on the table.
constexpr int kDoublePress = 2;

// "Conservative": the level that repeats the level-1 bet, the level of its
// first six-corner bet, and the row that a level up to that one plays.
constexpr int kConservativeRepeatLevel = 2;
constexpr int kConservativeSixCornerLevel = kFirstDoublingLevel + 1;
constexpr int conservative_row(long long level) {
    return static_cast<int>(level < kConservativeRepeatLevel ? level : level - 1);
}

// A corner returns its stake and eight times it: one unit on each corner
// of the level-1 bet pays 9 units.
constexpr int kCornerPayout = kFixedRows[0].payout_units;

// The recovery stake (from the second six-corner bet on):
//  * a bet that is not partial is paid round(3 * (bet_amount / 2), 2): the
//    corner payout of a sixth of the stake, written as Python writes it;
//  * a partial bet puts difference / 3 on each of the six corners: a win
//    then gains 9 - 6 = 3 stakes, exactly what is missing. Its whole stake is
//    2 * difference, and it is chosen when that is below the previous bet.
constexpr int kSixCornerPayoutTimes = 3;
constexpr int kSixCornerPayoutPer = 2;
constexpr int kPartialDivisor = kCornerPayout - kDoublingCorners;
constexpr int kPartialStakeFactor = kDoublingCorners / kPartialDivisor;

static_assert(first_bet_stake_units(1) == 4 && first_bet_stake_units(2) == 8 &&
                  first_bet_stake_units(3) == 20 && first_bet_stake_units(4) == 48,
              "the first bets of levels 1 to 4");
static_assert(kDoublePress * first_bet_stake_units(1) == first_bet_stake_units(2),
              "level 2 is the level-1 bet, repeated and doubled");
static_assert(kDoublePress * (first_bet_stake_units(2) + added_corner_units(3)) ==
                      first_bet_stake_units(3) &&
                  kDoublePress * (first_bet_stake_units(3) + added_corner_units(4)) ==
                      first_bet_stake_units(4),
              "levels 3 and 4: the bet before, one corner more, doubled");
static_assert(added_corner_units(3) == 2 && added_corner_units(4) == 4,
              "2 units on corner 5, 4 on corner 6");
static_assert(conservative_row(1) == 1 && conservative_row(2) == 1 && conservative_row(3) == 2 &&
                  conservative_row(4) == 3 &&
                  conservative_row(kConservativeSixCornerLevel) == kFirstDoublingLevel,
              "the rows of the Conservative levels");
static_assert(kSixCornerPayoutTimes * kDoublingCorners == kCornerPayout * kSixCornerPayoutPer,
              "a six-corner bet pays 9 / 6 of its stake");
static_assert(kPartialDivisor * kPartialStakeFactor == kDoublingCorners,
              "the partial bet's whole stake is an exact multiple of difference");

// What the strategy relies on, checked where the numbers stand.
static_assert(doubling_stake_units(kFirstDoublingLevel) == 48,
              "level 4 stakes 48 units, the first doubling stake");
static_assert(doubling_payout_units(kFirstDoublingLevel) == 72,
              "level 4 pays 72 units, twice level 3's payout");
static_assert(kFixedRows[1].payout_units == 2 * kFixedRows[0].payout_units &&
                  kFixedRows[2].payout_units == 2 * kFixedRows[1].payout_units,
              "the payouts of levels 1 to 3 double as the doubling levels' do");
static_assert(corners_covered(1) == 4 && corners_covered(2) == 4 && corners_covered(3) == 5 &&
                  corners_covered(4) == 6 && corners_covered(40) == 6,
              "corners covered by level");
static_assert(corner_bits(0) == 0x1B && corner_bits(kPairs[5][1]) >> (kWheelSize - 1) == 1,
              "a corner is four bits, the last one reaching 36");
static_assert(hits_of(4) == 16 && hits_of(5) == 20 && hits_of(6) == 24,
              "hit chances 16/37, 20/37, 24/37");
static_assert(kLadderUnits[0] == kLadderUnits[kLadderSharedLevels - 1],
              "the levels up to kLadderSharedLevels share the first stake");
static_assert(kLadderDoublingFactor << (kLadderDoublingFrom - kLadderExponentOffset) == 24,
              "the ladder's level 5 stakes 24 units");

}  // namespace qd::progression
