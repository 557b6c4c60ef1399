// Always inlined. The native path's sessions are compiled for two
// instruction sets (engine/native/isa.h), and no out-of-line copy of a
// function they use may be shared between the two.
#pragma once

#if defined(_MSC_VER)
#define QD_ALWAYS_INLINE __forceinline
#else
#define QD_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
