// One Quadrill session with the interpreter's draws: the round loop of the
// exact session (engine/exact/simulator.cpp) on a plan (plan.h), with the
// balance kept by a ledger (ledgers.h).
#pragma once

#include <cstdint>

#include "progression.h"
#if defined(QD_NATIVE_BMI2)
#include "corners_bmi2.h"
#else
#include "corners.h"
#endif
#include "ledgers.h"
#include "plan.h"
#include "session_bmi2.h"

namespace qd {
namespace native {
QD_NATIVE_ISA_BEGIN

// Rounds between two calls of the pause inside a session (a power of two):
// a round costs some tens of nanoseconds, so this is some tens of
// microseconds of work, a small part of the interpreter's switch interval.
constexpr std::uint64_t kPauseEvery = std::uint64_t(1) << 11;

// Where the session stands at the top of a round, for the exact path.
template <class Ledger>
SessionPoint point_of(const Ledger& book, int level, const CornerMasks& c, bool staked) {
    SessionPoint at;
    at.level = level;
    at.balance = book.balance_value();
    at.last_balance = book.mark_value();
    at.staked = staked;
    at.first4 = turned(c.first4);  // turned twice is the plain bit set
    at.first5 = turned(c.first5);
    at.all6 = turned(c.all6);
    return at;
}

// A session that left its plan: the draws made so far are the exact path's,
// so the generator is handed back before the error is raised.
template <class Pause>
Session left_its_plan(Pause& pause) {
    if (pause.hand_back() < 0) return Session::error;
    PyErr_SetString(PyExc_SystemError, "Quadrill native session: level beyond its plan");
    return Session::error;
}

// The rounds counted across sessions and the next pause among them, kept
// as a countdown: a round is one decrement and one branch, and the count
// is worked out only where it is read.
class RoundCount {
public:
    explicit RoundCount(std::uint64_t rounds)
        : next_pause_((rounds | (kPauseEvery - 1)) + 1), left_(next_pause_ - rounds) {}
    // Counts a round; true when it is the one the pause comes before.
    QD_ALWAYS_INLINE bool due() { return --left_ == 0; }
    // After due(): the count, and the next pause from there.
    std::uint64_t at_pause() {
        left_ = kPauseEvery;
        next_pause_ += kPauseEvery;
        return next_pause_ - kPauseEvery;
    }
    std::uint64_t now() const { return next_pause_ - left_; }

private:
    std::uint64_t next_pause_, left_;
};

// The pause before a round of play_session, after `n` rounds, with the
// generator's position stored. It takes copies of the session's state, not
// references: what the session keeps in registers must not have its
// address taken by a call the compiler cannot see into.
template <class Ledger, class Pause>
Paused pause_before_round(std::uint64_t n, std::uint64_t first, std::uint64_t* rounds, Pause& pause,
                          const Ledger book, int level, const CornerMasks c, SessionPoint* at) {
    *rounds = n;
    const Paused r = pause(n);
    if (r == Paused::handed_over) {
        // This round has not begun: the exact path starts it.
        *rounds = n - 1;
        *at = point_of(book, level, c, n - first > 1);
    }
    return r;
}

// A pause that ends the session, as play_session returns it.
inline Session ended_by(Paused r) {
    return r == Paused::handed_over ? Session::handed_over : Session::error;
}

// How a round of play_session ended: the level goes up (a miss), the
// progression starts again from level 1, or the session is over (the goal
// reached, the floor test failed before the stake, or `ended` by the pause
// or by a level beyond the plan).
enum class Round { missed, back_to_one, reached, out, ended };

// A round at one of the fixed levels (1 to 3), where a hit always goes
// back to level 1 (progression.h), on the numbers `covered`.
template <class Ledger>
QD_ALWAYS_INLINE Round fixed_round(Ledger& book, Stream& mt, StakeWitness& witness, int level,
                                   std::uint64_t covered) {
    witness.before_stake(level);
    if (!book.stays(level)) return Round::out;
    book.stake(level);
    if (!covers(covered, mt.spin_less_32())) {
        witness.after_spin(level, false, false);
        return Round::missed;
    }
    book.pay(level);
    if (book.reached()) return Round::reached;
    witness.after_spin(level, true, true);
    book.mark();
    return Round::back_to_one;
}

// The rounds at the doubling levels, on all six corners, from the first
// doubling level: how the progression ended. `climb()` and `pause_now()`
// are play_session's (false: go on).
template <class Ledger, class Climb, class PauseNow>
QD_ALWAYS_INLINE Round doubling_rounds(Ledger& book, Stream& mt, StakeWitness& witness,
                                       const int& level, std::uint64_t all6, RoundCount& count,
                                       const Climb& climb, const PauseNow& pause_now) {
    for (;;) {
        witness.before_stake(level);
        if (!book.stays(level)) return Round::out;
        book.stake(level);
        if (covers(all6, mt.spin_less_32())) {
            book.pay(level);
            if (book.reached()) return Round::reached;
            const bool back_to_one = book.at_mark();
            witness.after_spin(level, true, back_to_one);
            if (back_to_one) {
                book.mark();
                return Round::back_to_one;
            }
            if (count.due() && pause_now()) return Round::ended;
        } else {
            witness.after_spin(level, false, false);
            if (!climb()) return Round::ended;
        }
    }
}

// Plays one session (point.h): its answer, Session::handed_over with *at
// filled when the pause found that the exact path must play on, or
// Session::error with an exception set, the generator handed back with the
// draws made so far. `pause(rounds)` is called every kPauseEvery rounds
// counted in *rounds across sessions, with the generator's position stored,
// and returns a Paused; when something is due it hands the generator
// back to the interpreter, lets the other threads and pending signals run,
// and proves and takes the generator again. `pause.hand_back()` writes the
// generator back before a session that left its plan raises. The outcome of
// a spin stays a branch: folded into the level and balance without
// branches it measured slower, as the next round's stake, floor test and
// corner draw then wait for the spin instead of running ahead on the
// predicted outcome.
//
// The loop is the exact session's with the tests that cannot fire left
// out of the round: the goal is tested where the balance rises (after a
// payout) and once before the first round; the plan's top level where the
// level rises (after a miss); the corner draw opens each progression, so
// the rounds within one do not ask for the level 1 again. The three fixed
// levels are played one after another, each on its own group of corners,
// so that no round chooses the numbers it covers by its level; the
// doubling levels share one loop on all six corners.
template <class Ledger, class Pause>
QD_ALWAYS_INLINE Session play_session(Ledger& book, Mt19937& gen, std::uint64_t* rounds,
                                      Pause& pause, SessionPoint* at) {
    Stream mt(gen);
    const CornerDrawer corner_draw;
    int level = 1;  // `session` is true exactly while the level is above 1
    CornerMasks c;
    StakeWitness witness;
    const std::uint64_t first = *rounds;
    RoundCount count(first);
    Session ended = Session::error;
    auto pause_now = [&]() QD_INLINE_LAMBDA {
        mt.store();
        const Paused r =
            pause_before_round(count.at_pause(), first, rounds, pause, book, level, c, at);
        if (r == Paused::go_on) {
            mt.load();
            return false;
        }
        ended = ended_by(r);
        return true;
    };
    // After a miss: the next level, within the plan (which tables every
    // level a session can reach, a level being reached only after the
    // previous stake was played: this guards the proof, it is not a limit
    // of the strategy), and the pause before its round. False when the
    // session ends there (`ended`).
    auto climb = [&]() QD_INLINE_LAMBDA {
        if (++level > book.top()) {
            mt.store();
            *rounds = count.now();
            ended = left_its_plan(pause);
            return false;
        }
        return !(count.due() && pause_now());
    };
    static_assert(pg::kLastFixedLevel == 3, "the fixed levels are 1, 2 and 3");
    Round r = Round::reached;
    if (!book.reached()) {
        do {  // a progression, from level 1 (where a pause finds it too)
            level = 1;
            if (count.due() && pause_now()) return ended;
            c = corner_draw(mt);
            r = fixed_round(book, mt, witness, 1, c.first4);
            if (r == Round::missed)
                r = climb() ? fixed_round(book, mt, witness, 2, c.first4) : Round::ended;
            if (r == Round::missed)
                r = climb() ? fixed_round(book, mt, witness, 3, c.first5) : Round::ended;
            if (r == Round::missed)
                r = climb()
                        ? doubling_rounds(book, mt, witness, level, c.all6, count, climb, pause_now)
                        : Round::ended;
            if (r == Round::ended) return ended;
        } while (r == Round::back_to_one);
    }
    mt.store();
    *rounds = count.now();
    return r == Round::reached ? Session::yes : Session::no;
}

// The sessions of a Batch: Run::finished, or Run::handed_over or
// Run::error as play_session ends (the batch then counts the sessions
// before that one).
template <class Ledger, class PlanT, class Pause>
Run play_batch(const PlanT& plan, Mt19937& mt, std::uint64_t* rounds, Pause& pause, Batch* b) {
    do {
        Ledger book{plan};
        const Session r = play_session(book, mt, rounds, pause, b->handed_over);
        if (r == Session::handed_over) return Run::handed_over;
        if (r == Session::error) return Run::error;
        b->yes += r == Session::yes;
        ++b->played;
    } while (b->played < b->n && !*b->stop);
    return Run::finished;
}

QD_NATIVE_ISA_END
}  // namespace native
}  // namespace qd
