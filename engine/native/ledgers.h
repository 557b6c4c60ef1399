// The balance of a native session (session.h) on a plan (plan.h), kept by a
// ledger in one of two forms:
//
// DoubleLedger works in doubles. Every step mirrors the exact expression,
// operand for operand and in the same order, so that, within the bounds the
// plan checks, each double equals the value the interpreter computes (an
// int value is held exactly; a float value is the same IEEE double):
//   stake      4 * u, 8 * u, 20 * u, 48 * u, (2**(level-1) * 6) * u
//   payout     round(9 * base_unit, 2), round(18 * ...), round(36 * ...),
//              round((9 * 2**(level-1)) * base_unit, 2)
//   balance    round(balance - round(bet_amount, 2), 2),
//              round(balance + payout, 2)
// with u = round(base_unit, 2). Stakes and payouts depend on the level only,
// so they are tabled once per plan.
//
// CentsLedger is the same balance as a whole number of cents, every test
// against it turned, once per plan, into a test of that whole number;
// plan.h (CentsPlan) says why that is exact.
#pragma once

#include <cassert>
#include <cstdint>

#include "isa.h"
#include "plan.h"
#include "progression.h"
#include "round2.h"

namespace qd {
namespace native {
QD_NATIVE_ISA_BEGIN

template <bool RoundBalance>
struct DoubleLedger {
    const Plan& p;
    double balance = p.start;
    double last_balance = p.start;  // round() of a rounded value is itself

    static double settle(double x) { return RoundBalance ? round2(x) : x; }
    int top() const { return p.top; }
    bool reached() const { return balance >= p.target; }
    // The floor test with the unrounded stake: balance - bet_amount >= floor.
    bool stays(int level) const { return !(balance - p.stake[level] < p.floor); }
    void stake(int level) { balance = settle(balance - p.paid_stake[level]); }
    void pay(int level) { balance = settle(balance + p.payout[level]); }
    bool at_mark() const { return balance >= last_balance; }
    void mark() { last_balance = balance; }
    double balance_value() const { return balance; }
    double mark_value() const { return last_balance; }
};

struct CentsLedger {
    const CentsPlan& p;
    std::int64_t balance = p.start;
    std::int64_t last_balance = p.start;

    int top() const { return p.top; }
    bool reached() const { return balance >= p.target; }
    bool stays(int level) const { return balance >= p.floor_at[level]; }
    void stake(int level) { balance -= p.paid[level]; }
    void pay(int level) { balance += p.payout[level]; }
    bool at_mark() const { return balance >= last_balance; }
    void mark() { last_balance = balance; }
    // c(k) of plan.h: the double the interpreter holds for k cents.
    double balance_value() const { return static_cast<double>(balance) / 100.0; }
    double mark_value() const { return static_cast<double>(last_balance) / 100.0; }
};

// `i_passed` and `can_i_double` of the exact session only choose between
// computing the level's stake afresh and repeating the previous round's
// bet_amount. The native loop always takes the tabled stake of the level:
// a repeat only arises at the level the previous round was played at, whose
// stake the same expression gave, and level 4's first bet, 48 * u, is the
// doubling stake of level 4 (progression.h asserts it). Debug builds replay
// the flags round by round and check that argument.
class StakeWitness {
public:
    void before_stake(int level) {
#if !defined(NDEBUG)
        const bool afresh = level < progression::kFirstDoublingLevel ||
                            (level == progression::kFirstDoublingLevel && !i_passed_) ||
                            (i_passed_ && can_i_double_);
        assert((afresh || last_level_ == level) && "a repeated stake is the level's own");
        last_level_ = level;
#else
        (void)level;
#endif
    }
    void after_spin(int level, bool hit, bool back_to_one) {
#if !defined(NDEBUG)
        if (level < progression::kFirstDoublingLevel) return;
        can_i_double_ = !hit;
        i_passed_ = !(hit && back_to_one);
#else
        (void)level, (void)hit, (void)back_to_one;
#endif
    }

private:
#if !defined(NDEBUG)
    bool i_passed_ = false, can_i_double_ = false;
    int last_level_ = 0;
#endif
};

QD_NATIVE_ISA_END
}  // namespace native
}  // namespace qd
