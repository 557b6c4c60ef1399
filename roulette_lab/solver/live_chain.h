// The money of a live session ("Agressive" or "Conservative") as a chain,
// one state between two spins: the same states and the same arithmetic as
// roulette_lab/exact/live.py, on doubles. Python's round(x, 2) is
// qd::round2, its float remainder and math.ceil are repeated here, and an
// int amount is taken as its float value (the caller checks that it is
// exact), so every balance the chain reaches is the one a session books.
#pragma once

#include <cstdint>

namespace qx {
namespace live {

enum class Mode : std::uint8_t { aggressive, conservative };

// What ended a session at a state whose bet the limit check refused.
enum class Stop : std::uint8_t { none, floor, corner };

// can_i_double of a state: None, False or True.
enum class Flag : std::uint8_t { none, no, yes };

struct State {
    double balance;
    int level;
    bool i_passed;
    Flag can_i_double;
    double last_balance;
    bool has_bet;       // bet_amount is not None
    double bet_amount;  // 0 where has_bet is false
};

bool same(const State& a, const State& b);
std::uint64_t hash_of(const State& s);

// The targets of a step: a state's id, or one of these.
constexpr std::int32_t kYes = -1;
constexpr std::int32_t kNo = -2;

// One pass played from a state: the limit check's stop, or a win and a loss.
struct Step {
    Stop stop;
    double amount;     // bet_amount as the session computes it
    double hit, miss;  // the chances of a win and of a loss
    double won, lost;  // the balances after them
    State after_hit, after_miss;
    bool hit_settles, miss_settles;  // the state after is at or above the target
};

class Chain {
public:
    // The amounts as live.LiveSession takes them; max_corner infinite for none.
    Chain(Mode mode, double base_unit, double initial_balance, double goal, double max_loss,
          double max_corner);
    const State& start() const { return start_; }
    bool settled(const State& s) const { return !(s.balance < target_); }
    Step step(const State& s) const;
    double target() const { return target_; }
    double floor() const { return floor_; }
    double initial() const { return initial_; }

private:
    void bet(const State& s, Step* out, int* corners, double* pays) const;
    void aggressive(const State& s, double* amount, int* corners, double* pays) const;
    void conservative(const State& s, double* amount, int* corners, double* pays) const;
    double partial(const State& s) const;
    Mode mode_;
    double base_, unit_, initial_, target_, floor_, max_corner_;
    State start_;
};

}  // namespace live
}  // namespace qx
