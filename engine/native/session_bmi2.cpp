// play_session on a CentsLedger compiled a second time, for processors with
// AVX2 and BMI2 whose pdep and pext take a cycle or so (corners_bmi2.h; the
// windows of stream.h are then one 32-byte compare): everything from here
// on is compiled for that target, in its own namespace (isa.h).
// The headers shared with the baseline compilation come first, compiled as
// everywhere else.
#include "session_bmi2.h"

#if defined(QD_NATIVE_HAS_BMI2_SESSIONS)
#include <immintrin.h>

#include <cassert>
#include <cstdint>

#include "progression.h"
#include "mt19937.h"
#include "plan.h"
#include "round2.h"

#define QD_NATIVE_BMI2 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#include "session.h"

namespace qd {
namespace native {

Run play_cents_bmi2(const CentsPlan& plan, Mt19937& mt, std::uint64_t* rounds,
                    const PauseHook& pause, Batch* batch) {
    return play_batch<CentsLedger>(plan, mt, rounds, pause, batch);
}

}  // namespace native
}  // namespace qd

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
