// A batch of sessions on a plan, in the compilation this processor runs
// best (session_bmi2.h), with any pause: the calling thread's (pause.h) or
// a worker's (chains.h).
#pragma once

#include <cstdint>

#include "plan.h"
#include "point.h"
#include "session.h"
#include "session_bmi2.h"

namespace qd {
namespace native {

// The sessions of `b` on the plan's ledger: finished, handed_over when the
// last was handed over to the exact path (the state written back), or
// error with the state written back (unless writing it was what failed).
template <class P>
Run play(const Plans& p, Mt19937& mt, std::uint64_t* rounds, P& pause, Batch* b) {
    if (p.in_cents) {
#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
        if (bit_gather_is_fast()) {
            const PauseHook hook{[](void* c, std::uint64_t r) { return (*static_cast<P*>(c))(r); },
                                 [](void* c) { return static_cast<P*>(c)->hand_back(); }, &pause};
            return play_cents_bmi2(p.c, mt, rounds, hook, b);
        }
#endif
        return play_batch<CentsLedger>(p.c, mt, rounds, pause, b);
    }
    if (p.d.round_balance) return play_batch<DoubleLedger<true>>(p.d, mt, rounds, pause, b);
    return play_batch<DoubleLedger<false>>(p.d, mt, rounds, pause, b);
}

}  // namespace native
}  // namespace qd
