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

#include "chains.h"
#include "guard.h"
#include "pause.h"
#include "plan.h"
#include "play.h"
#include "spread.h"
#include "state_io.h"

namespace qd {
namespace native {
namespace {

const bool kNeverStop = false;

// The sessions an estimate plays first, on the calling thread alone: they
// show the mean outputs per session that the multi-core estimate (spread.h)
// spaces its chains by, and whether the rest is long enough to spread.
long pilot_sessions(long repetition) {
    const long pilot = repetition / 128;
    return pilot > 32 ? pilot : 32;
}

// not_applicable for a guard that does not hold, error for one that failed.
Run unproven(int found) { return found < 0 ? Run::error : Run::not_applicable; }

}  // namespace

Run try_simulator(PyObject* module, const Amounts& a, bool* yes, SessionPoint* at) {
    Plans plan;
    if (!make_plan(a, &plan)) return Run::not_applicable;
    // The set-up rounds the amounts even when no round is played.
    const int rounds_own = own_round(module);
    if (rounds_own <= 0) return unproven(rounds_own);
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
    const Run r = play(plan, mt, &rounds, pause, &one);
    if (r != Run::finished) return r;  // handed over: the state is written back
    *yes = one.yes != 0;
    return write_state(g, mt) < 0 ? Run::error : Run::finished;
}

Run try_percentage(PyObject* module, const Amounts& a, long repetition, Tally* done,
                   SessionPoint* at, Relay* relay) {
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
    mt.twists = 0;
    const std::uint64_t first = position_of(mt);
    std::uint64_t rounds = 0;
    Pause pause(module, &g, &mt);
    const long pilot =
        pilot_sessions(repetition) < repetition ? pilot_sessions(repetition) : repetition;
    bool spread = false;  // the rest has been offered to the multi-core estimate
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
        if (!spread && done->played >= pilot) {
            spread = true;
            const Run r =
                spread_rest(module, plan, pause, &rounds, repetition, first, done, at, relay);
            if (r == Run::not_applicable) return Run::finished;  // the state is written back
            if (r != Run::finished) return r;
            continue;
        }
        Batch b{(spread ? repetition : pilot) - done->played, &pause.held, at};
        const Run outcome = play(plan, mt, &rounds, pause, &b);
        if (outcome == Run::error) return outcome;
        done->yes += b.yes;
        done->played += b.played;
        if (outcome == Run::handed_over) return outcome;  // the state is written back
    }
    return write_state(g, mt) < 0 ? Run::error : Run::finished;
}

}  // namespace native
}  // namespace qd
