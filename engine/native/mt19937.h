// The interpreter's Mersenne Twister, reproduced output for output, in the
// two forms the native path needs:
//   * next()        one 32-bit output (genrand_uint32 of the _random module),
//                   tempered on the fly, as the interpreter does;
//   * below(n)      Random._randbelow_with_getrandbits(n) for 0 < n < 2**32:
//                   getrandbits(k), k = n.bit_length(), drawn again while the
//                   result is >= n; getrandbits(k <= 32) keeps the top k bits
//                   of one output;
// and, for the sessions, a keyed block: every draw a session makes keeps at
// most the top 6 bits of an output, so a block is generated into the top
// byte of each output only (Mt19937::key), never into whole outputs.
// The state is the one getstate() shows: 624 words and the position of the
// next word to temper (624: a new block is generated first).
#pragma once

#include <cstdint>

#include "common/inline.h"

namespace qd {
namespace native {

// Index of the lowest set bit of a nonzero word. Always inlined, as are the
// other small members the sessions use: their sessions are compiled for two
// instruction sets (isa.h), and no out-of-line copy may be shared.
QD_ALWAYS_INLINE int lowest_bit(std::uint64_t x) {
#if defined(_MSC_VER)
    unsigned long i;
    _BitScanForward64(&i, x);
    return static_cast<int>(i);
#else
    return __builtin_ctzll(x);
#endif
}

struct Mt19937 {
    static constexpr int N = 624;
    static constexpr int M = 397;

    std::uint32_t mt[N];  // the state words, as getstate() shows them
    int index = N;        // position of the next output
    // Blocks generated since this was last set to 0: an output's position
    // in the stream is twists * N + index (the multi-core estimate's
    // positions, spread.h).
    std::uint64_t twists = 0;

    // The top byte of each output of the block with its top bit flipped, as
    // a signed byte: an output is below c << 24 (0 < c < 256) exactly when
    // its key is below the signed byte of c ^ 0x80, so each test of a draw
    // is one byte compare, sixteen at a time. Past the block the keys are
    // kAcceptsNone. Before it, kKeyLead keys of the block before are copied
    // where a window of keys runs on from that block's end into this one
    // (Stream::run_on). Kept only by the *_keyed calls.
    static constexpr int kKeyPad = 48;
    static constexpr int kKeyLead = 32;
    static constexpr std::int8_t kAcceptsNone = 127;
    alignas(32) std::int8_t keys[kKeyLead + N + kKeyPad];

    // The key of output i of the block is key()[i] (i may be negative,
    // down to -kKeyLead, while a window runs on).
    QD_ALWAYS_INLINE std::int8_t* key() { return keys + kKeyLead; }
    QD_ALWAYS_INLINE const std::int8_t* key() const { return keys + kKeyLead; }

    // The top byte of output i of the block, from its key.
    QD_ALWAYS_INLINE std::uint32_t top_byte(int i) const {
        return static_cast<std::uint8_t>(key()[i] ^ 0x80);
    }

    // After mt[] and index were set from outside: key the current block.
    void loaded_keyed();
    // Regenerates the 624 words in place, exactly as the interpreter does,
    // and keys the new block (index 0).
    void twist_keyed();
    // Regenerates the words only (index 0), for next().
    void twist();

    std::uint32_t next() {
        if (index >= N) twist();
        return tempered(mt[index++]);
    }

    static int bit_length(std::uint32_t n) {
        int k = 0;
        for (; n; n >>= 1) ++k;
        return k;
    }

    // Precondition: 0 < n. Uniform in [0, n), with the interpreter's draws.
    std::uint32_t below(std::uint32_t n) {
        const int shift = 32 - bit_length(n);
        std::uint32_t r = next() >> shift;
        while (r >= n) r = next() >> shift;
        return r;
    }

    static std::uint32_t tempered(std::uint32_t y) {
        y ^= (y >> 11);
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= (y >> 18);
        return y;
    }
};

// The block routines behind Mt19937 (mt_block.cpp), chosen once for the
// machine: AVX2 where the processor has it, else SSE2 or plain C++.
const char* block_kernel_name();

// Keys the block mt[] into key[] with the named routine ("avx2", "sse2",
// "c++") instead of the chosen one, for the tests; false where this build
// or processor cannot run it.
bool key_block_with(const char* kernel, const std::uint32_t* mt, std::int8_t* key);

// Whether the cents sessions run their BMI2 compilation (session_bmi2.h):
// the processor has AVX2 and BMI2, and its pdep/pext are not the slow microcoded ones
// of AMD processors before family 19h. QUADRILL_NATIVE_ISA=baseline in the
// environment at load keeps the baseline compilation (for comparisons).
bool bit_gather_is_fast();

}  // namespace native
}  // namespace qd
