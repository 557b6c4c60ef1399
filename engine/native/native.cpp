// The native simulation path's entry points.
//
// A call runs natively only when it is provably the same computation as the
// exact path: same answers, same draws, same generator state afterwards.
// The proof has three parts, checked afresh on every call, and any doubt
// sends the call to the exact path (nothing touched):
//  1. the generator (guard.h): `random` leads to the interpreter's own
//     random.Random methods on one instance;
//  2. the amounts (plan.cpp): plain numbers within bounds where doubles, or
//     whole cents, compute exactly what the interpreter computes;
//  3. for the estimate, `Quadrill_Simulator` in the namespace is this
//     module's own built-in function.
// Then the generator's state is read (state_io.h), drawn from natively and
// written back before returning, also on interruption.
#include "native.h"

#include <cstdint>

#include "guard.h"
#include "plan.h"
#include "session.h"
#include "session_bmi2.h"
#include "state_io.h"

namespace qd {
namespace native {
namespace {

// Hands the generator back, lets pending signals run, and takes it again: a
// handler that raises ends the run with the state already written; one that
// returns may have drawn from or reseeded the generator, which then goes on
// from where the handler left it; one that rebound `random` or the simulator
// is seen at the next session of an estimate (`held`).
struct Pause {
    const Generator& g;
    Mt19937& mt;
    bool held = false;
    int operator()() {
        held = true;
        if (write_state(g, mt) < 0) return -1;
        if (PyErr_CheckSignals() < 0) return -1;
        return read_state(g, &mt);
    }
};

// The sessions of `b` on the plan's ledger: 0, or -1 with an exception set
// and the state written back (unless writing it was what failed).
int play(const Plans& p, Mt19937& mt, std::uint64_t* rounds, Pause& pause, Batch* b) {
    if (p.in_cents) {
#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
        if (bit_gather_is_fast()) {
            const PauseHook hook{[](void* c) { return (*static_cast<Pause*>(c))(); }, &pause};
            return play_cents_bmi2(p.c, mt, rounds, hook, b);
        }
#endif
        return play_batch<CentsLedger>(p.c, mt, rounds, pause, b);
    }
    if (p.d.round_balance) return play_batch<DoubleLedger<true>>(p.d, mt, rounds, pause, b);
    return play_batch<DoubleLedger<false>>(p.d, mt, rounds, pause, b);
}

// When the estimate lets the interpreter's other threads run: between two
// sessions, when their turn is due (ThreadTurnClock, engine/pyops.h); the
// clock is read only every kRoundsPerClockRead rounds, some tens of
// microseconds.
class ThreadTurns {
public:
    // The round count from which due() reads the clock again.
    std::uint64_t next_read() const { return read_at_ + kRoundsPerClockRead; }
    bool due(std::uint64_t rounds) {
        if (rounds - read_at_ < kRoundsPerClockRead) return false;
        read_at_ = rounds;
        return clock_.due();
    }

private:
    static constexpr std::uint64_t kRoundsPerClockRead = 2048;
    ThreadTurnClock clock_;
    std::uint64_t read_at_ = 0;
};

// Gives the other threads their turn: the state is handed back, the GIL
// released and taken again, pending signals run. Another thread may have
// drawn, reseeded or rebound anything meanwhile, exactly as between two
// bytecodes of the exact path's Python operations, so the guard is proven
// again. 1: the estimate goes on natively (the state taken
// again, possibly of a newly bound generator); 0: the guard no longer holds
// (the state is written back, the remaining sessions take the exact path);
// -1: error. After a pause (signal handlers ran inside the last session)
// the guard is proven again without a release: releasing more often than
// the switch interval would keep a waiting thread from ever asking.
int take_turn(PyObject* module, Generator* g, Mt19937* mt, bool release) {
    if (write_state(*g, *mt) < 0) return -1;
    if (release) let_other_threads_run();
    if (PyErr_CheckSignals() < 0) return -1;
    const int own = own_simulator(module);
    if (own <= 0) return own;
    Generator now;
    const int found = find_generator(module, &now);
    if (found <= 0) return found;
    *g = std::move(now);
    return read_state(*g, mt) < 0 ? -1 : 1;
}

}  // namespace

int try_simulator(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss, PyObject** answer) {
    Plans plan;
    if (!make_plan(base_unit, initial_balance, goal, max_loss, &plan)) return 0;
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return found;

    int yes = 1;  // a goal already reached plays no round and draws nothing
    if (plan.d.start < plan.d.target) {
        Mt19937 mt;
        if (read_state(g, &mt) < 0) return -1;
        std::uint64_t rounds = 0;
        Pause pause{g, mt};
        Batch one{1, ~std::uint64_t(0), &pause.held};
        if (play(plan, mt, &rounds, pause, &one) < 0) return -1;
        yes = static_cast<int>(one.yes);
        if (write_state(g, mt) < 0) return -1;
    }
    *answer = PyUnicode_FromString(yes ? "yes" : "no");
    return *answer ? 1 : -1;
}

int try_percentage(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                   PyObject* goal, PyObject* max_loss, long repetition, long* successes,
                   long* played) {
    *successes = *played = 0;
    Plans plan;
    if (repetition <= 0 || !make_plan(base_unit, initial_balance, goal, max_loss, &plan)) return 0;
    const int own = own_simulator(module);
    if (own <= 0) return own;
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return found;
    if (plan.d.start >= plan.d.target) {  // every session "yes" without a draw
        *successes = *played = repetition;
        return 0;
    }
    Mt19937 mt;
    if (read_state(g, &mt) < 0) return -1;
    std::uint64_t rounds = 0;
    Pause pause{g, mt};
    ThreadTurns turns;
    long count = 0, i = 0;
    while (i < repetition) {
        const bool due = turns.due(rounds);
        if (due || pause.held) {
            pause.held = false;
            const int native = take_turn(module, &g, &mt, due);
            if (native < 0) return -1;
            if (native == 0) break;  // the state is written back
        }
        Batch b{repetition - i, turns.next_read(), &pause.held};
        if (play(plan, mt, &rounds, pause, &b) < 0) return -1;
        count += b.yes;
        i += b.played;
    }
    if (i == repetition && write_state(g, mt) < 0) return -1;
    *successes = count;
    *played = i;
    return 0;
}

}  // namespace native
}  // namespace qd
