// What the two compilations of the sessions share (isa.h): the pause and
// the batch of sessions they take, and the entry of the cents sessions
// compiled for BMI2 and AVX2 (session_bmi2.cpp), which run where
// bit_gather_is_fast() (mt_block.cpp).
#pragma once

#include <cstdint>

#include "mt19937.h"
#include "plan.h"
#include "point.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define QD_NATIVE_HAS_BMI2_SESSIONS 1
#endif

namespace qd {
namespace native {

// play_session's `pause` across the two compilations.
struct PauseHook {
    Paused (*call)(void* context, std::uint64_t rounds);
    int (*hand_back_call)(void* context);
    void* context;
    Paused operator()(std::uint64_t rounds) const { return call(context, rounds); }
    int hand_back() const { return hand_back_call(context); }
};

// Sessions played one after another on fresh ledgers (play_batch): while
// fewer than `n` are played and *stop is false (`stop` is set by the
// pause). So an estimate's loop between sessions (native.cpp) is back at
// the first boundary where it has something to do, and a call pays its
// setup once for many sessions. A session that the pause hands over to the
// exact path (Session::handed_over) is not counted; *handed_over then says where it
// stood.
struct Batch {
    long n;
    const bool* stop;
    SessionPoint* handed_over;  // where the session the pause handed over stood
    long played = 0;
    long yes = 0;  // sessions that answered "yes"
};

#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
// play_batch on CentsLedgers, for a processor where bit_gather_is_fast().
Run play_cents_bmi2(const CentsPlan& plan, Mt19937& mt, std::uint64_t* rounds,
                    const PauseHook& pause, Batch* batch);
#endif

}  // namespace native
}  // namespace qd
