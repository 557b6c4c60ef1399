// The cents sessions compiled for BMI2 and AVX2 (session_bmi2.cpp), and whether this
// processor runs them (bit_gather_is_fast, mt_block.cpp).
#pragma once

#include <cstdint>

#include "mt19937.h"
#include "plan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define QD_NATIVE_HAS_BMI2_SESSIONS 1
#endif

namespace qd {
namespace native {

// play_session's `pause` across the two compilations.
struct PauseHook {
    int (*call)(void* context);
    void* context;
    int operator()() const { return call(context); }
};

#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
// play_session on a CentsLedger, for a processor where bit_gather_is_fast().
int play_cents_bmi2(const CentsPlan& plan, Mt19937& mt, std::uint64_t* rounds, const PauseHook& pause);
#endif

}  // namespace native
}  // namespace qd
