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

const bool kNeverStop = false;

// Rounds between two looks for pending signals inside a session: a few
// milliseconds of work, well inside the tenth of a second in which a Ctrl-C
// must take effect.
constexpr std::uint64_t kSignalsEvery = std::uint64_t(1) << 16;

// The pause of play_session: the other threads' turn when it is due
// (ThreadTurnClock, engine/pyops.h: the same clock the exact loops use, so
// no call keeps another thread waiting much beyond two switch intervals,
// whatever its limits), and pending signals every kSignalsEvery rounds.
// Either hands the generator back, lets the others (or the handlers) run,
// and proves the guard again, as between two bytecodes of the exact path's
// Python operations: another thread may have drawn, reseeded or rebound
// anything meanwhile. The generator then found (the same, or a newly bound
// one that the guard proves) goes on natively; when the guard no longer
// holds, the rest of the session is the exact path's (Paused::handed_over,
// the state written back). A handler that raises ends the run with the state
// already written. `held` tells an estimate to look at `Quadrill_Simulator`
// again before its next session.
class Pause {
public:
    Pause(PyObject* module, Generator* g, Mt19937* mt) : module_(module), g_(g), mt_(mt) {}
    bool held = false;

    Mt19937& mt() { return *mt_; }

    Paused operator()(std::uint64_t rounds) {
        const bool turn = clock_.due();
        const bool signals = rounds - signals_at_ >= kSignalsEvery;
        if (!turn && !signals) return Paused::go_on;
        signals_at_ = rounds;
        held = true;
        if (write_state(*g_, *mt_) < 0) return Paused::error;
        if (turn) let_other_threads_run();
        if (PyErr_CheckSignals() < 0) return Paused::error;
        Generator now;
        const int found = find_generator(module_, &now);
        if (found < 0) return Paused::error;
        if (found == 0) return Paused::handed_over;
        *g_ = std::move(now);
        return read_state(*g_, mt_) < 0 ? Paused::error : Paused::go_on;
    }

    // The draws made so far are the exact path's: the state is written
    // back before a session that left its plan raises. 0, or -1 on error.
    int hand_back() { return write_state(*g_, *mt_); }

private:
    PyObject* module_;
    Generator* g_;
    Mt19937* mt_;
    ThreadTurnClock clock_;
    std::uint64_t signals_at_ = 0;
};

// The sessions of `b` on the plan's ledger: finished, handed_over when the
// last was handed over to the exact path (the state written back), or
// error with the state written back (unless writing it was what failed).
Run play(const Plans& p, std::uint64_t* rounds, Pause& pause, Batch* b) {
    Mt19937& mt = pause.mt();
    if (p.in_cents) {
#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
        if (bit_gather_is_fast()) {
            const PauseHook hook{
                [](void* c, std::uint64_t r) { return (*static_cast<Pause*>(c))(r); },
                [](void* c) { return static_cast<Pause*>(c)->hand_back(); }, &pause};
            return play_cents_bmi2(p.c, mt, rounds, hook, b);
        }
#endif
        return play_batch<CentsLedger>(p.c, mt, rounds, pause, b);
    }
    if (p.d.round_balance) return play_batch<DoubleLedger<true>>(p.d, mt, rounds, pause, b);
    return play_batch<DoubleLedger<false>>(p.d, mt, rounds, pause, b);
}

// not_applicable for a guard that does not hold, error for one that failed.
Run unproven(int found) { return found < 0 ? Run::error : Run::not_applicable; }

}  // namespace

Run try_simulator(PyObject* module, const Amounts& a, bool* yes, SessionPoint* at) {
    Plans plan;
    if (!make_plan(a, &plan)) return Run::not_applicable;
    // A goal already reached plays no round and draws nothing: `random` is
    // never looked at, so neither is the generator.
    *yes = true;
    if (plan.d.start >= plan.d.target) return Run::finished;
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return unproven(found);
    Mt19937 mt;
    if (read_state(g, &mt) < 0) return Run::error;
    std::uint64_t rounds = 0;
    Pause pause(module, &g, &mt);
    Batch one{1, &kNeverStop, at};
    const Run r = play(plan, &rounds, pause, &one);
    if (r != Run::finished) return r;  // handed over: the state is written back
    *yes = one.yes != 0;
    return write_state(g, mt) < 0 ? Run::error : Run::finished;
}

Run try_percentage(PyObject* module, const Amounts& a, long repetition, Tally* done,
                   SessionPoint* at) {
    *done = Tally{};
    Plans plan;
    if (repetition <= 0 || !make_plan(a, &plan)) return Run::not_applicable;
    const int own = own_simulator(module);
    if (own <= 0) return unproven(own);
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return unproven(found);
    if (plan.d.start >= plan.d.target) {  // every session "yes" without a draw
        done->played = done->yes = repetition;
        return Run::finished;
    }
    Mt19937 mt;
    if (read_state(g, &mt) < 0) return Run::error;
    std::uint64_t rounds = 0;
    Pause pause(module, &g, &mt);
    while (done->played < repetition) {
        if (pause.held) {
            // The other threads (or signal handlers) ran during the last
            // session: the next one calls whatever `Quadrill_Simulator`
            // names now.
            pause.held = false;
            const int still = own_simulator(module);
            if (still < 0) return Run::error;
            if (still == 0) break;
        }
        Batch b{repetition - done->played, &pause.held, at};
        const Run outcome = play(plan, &rounds, pause, &b);
        if (outcome == Run::error) return outcome;
        done->yes += b.yes;
        done->played += b.played;
        if (outcome == Run::handed_over) return outcome;  // the state is written back
    }
    return write_state(g, mt) < 0 ? Run::error : Run::finished;
}

}  // namespace native
}  // namespace qd
