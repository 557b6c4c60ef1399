// Where the sessions of a walked live chain end (live_walk.h), as
// roulette_lab/exact/flow.py and live_answer.py find it: the expected
// visits of every state, solved group by group in the order sessions pass
// them; the final balances, the stakes and spins expected, the bets the
// limit check stopped by kind and by the session end's result text.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "live_walk.h"

namespace qx {
namespace live {

// {balance: chance} in the order its balances were first met.
class Tally {
public:
    void add(double balance, double chance);
    const std::vector<std::pair<double, double>>& items() const { return items_; }

private:
    std::vector<std::pair<double, double>> items_;
    std::vector<std::int64_t> slots_;  // index + 1, 0 for empty
};

// The kinds of stop (live_answer.LIVE_END_KINDS but the goal) and the
// result texts (live_answer.RESULTS), in their order.
enum StopKind { next_stake_crosses_floor, floor_reached, corner_limit, kStopKinds };
enum Result { won, lost, tied, table_limit, kResults };

struct Flow {
    Tally ends;
    double wagered = 0, spins = 0, progressions = 0;
    Tally kinds[kStopKinds];
    double results[kResults] = {};
};

// 0, or -1 with an exception set (the lock held again).
int flow(const Chain& chain, const Walked& w, Work& work, Flow* out);

}  // namespace live
}  // namespace qx
