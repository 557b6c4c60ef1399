// The instruction set the session headers (stream.h, corners.h, session.h)
// are compiled for. They are compiled twice: for the baseline of the
// processor family in native.cpp, and with the bit-scatter instructions
// (BMI2) and AVX2 in session_bmi2.cpp, which defines QD_NATIVE_BMI2 first. Each
// compilation puts them in its own inline namespace, so that no function
// compiled for BMI2 can stand in for its baseline twin at link time.
#pragma once

#include "common/inline.h"  // QD_ALWAYS_INLINE, for the functions they define

// A lambda of the sessions inlined wherever it is called, so that what it
// captures by reference stays in registers: `[&]() QD_INLINE_LAMBDA {...}`.
#if defined(_MSC_VER)
#define QD_INLINE_LAMBDA
#else
#define QD_INLINE_LAMBDA __attribute__((always_inline))
#endif

#if defined(QD_NATIVE_BMI2)
#define QD_NATIVE_ISA_BEGIN inline namespace bmi2 {
#else
#define QD_NATIVE_ISA_BEGIN inline namespace baseline {
#endif
#define QD_NATIVE_ISA_END }
