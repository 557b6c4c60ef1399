// The interpreter's Mersenne Twister and the draws random.Random builds on
// it, reproduced output for output:
//   * next()        one 32-bit output (genrand_uint32 of the _random module);
//   * below(n)      Random._randbelow_with_getrandbits(n) for 0 < n < 2**32
//                   (Stream::below<n, k> for a constant n):
//                   getrandbits(k), k = n.bit_length(), drawn again while the
//                   result is >= n; getrandbits(k <= 32) keeps the top k bits
//                   of one output.
// The state is the one getstate() shows: 624 words and the position of the
// next word to temper (624: a new block is generated first).
//
// The session's draws are rejection loops whose outcome is a coin toss to
// the branch predictor. A Stream over a keyed block (Mt19937::key) finds
// the output a draw accepts with a compare of sixteen keys and a bit scan
// instead, taking exactly the outputs the plain loop would take.
#pragma once

#include <cstdint>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QD_NATIVE_SSE2 1
#endif

namespace qd {
namespace native {

// Index of the lowest set bit of a nonzero word.
inline int lowest_bit(std::uint64_t x) {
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

    std::uint32_t mt[N];     // the state words, as getstate() shows them
    int index = N;           // position of the next output
    std::uint32_t out[N];    // mt[] tempered: the outputs of this block

    // The top byte of each output with its top bit flipped, as a signed
    // byte, kept only by the *_marked calls: an output is below c << 24
    // (0 < c < 256) exactly when its key is below the signed byte of
    // c ^ 0x80, so each test of a draw is one byte compare, sixteen at a
    // time. Past the block the keys are kAcceptsNone.
    static constexpr int kKeyPad = 48;
    static constexpr std::int8_t kAcceptsNone = 127;
    std::int8_t key[N + kKeyPad];

    // After mt[] and index were set from outside: temper the block.
    void loaded() { temper(); }
    // The same, also keying the outputs for the session's draws.
    void loaded_marked() { temper_marked(); }

    // Regenerates the 624 words in place, exactly as the interpreter does,
    // and tempers the new block in one pass (which vectorises).
    void twist() {
        regenerate();
        temper();
    }
    void twist_marked() {
        regenerate();
        temper_marked();
    }

    std::uint32_t next() {
        if (index >= N) twist();
        return out[index++];
    }

    static int bit_length(std::uint32_t n) {
        int k = 0;
        while (n) {
            ++k;
            n >>= 1;
        }
        return k;
    }

    // Precondition: 0 < n. Uniform in [0, n), with the interpreter's draws.
    std::uint32_t below(std::uint32_t n) {
        const int shift = 32 - bit_length(n);
        std::uint32_t r = next() >> shift;
        while (r >= n) r = next() >> shift;
        return r;
    }

private:
    void regenerate() {
        constexpr std::uint32_t upper = 0x80000000u, lower = 0x7fffffffu;
        constexpr std::uint32_t matrix_a = 0x9908b0dfu;
        int kk = 0;
        std::uint32_t y;
        for (; kk < N - M; ++kk) {
            y = (mt[kk] & upper) | (mt[kk + 1] & lower);
            mt[kk] = mt[kk + M] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
        }
        for (; kk < N - 1; ++kk) {
            y = (mt[kk] & upper) | (mt[kk + 1] & lower);
            mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
        }
        y = (mt[N - 1] & upper) | (mt[0] & lower);
        mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
        index = 0;
    }

    static std::uint32_t tempered(std::uint32_t y) {
        y ^= (y >> 11);
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= (y >> 18);
        return y;
    }

    void temper() {
        for (int i = 0; i < N; ++i) out[i] = tempered(mt[i]);
    }

    // Tempers the block and keys it in the same pass, the outputs being in
    // registers anyway.
    void temper_marked() {
        static_assert(N % 16 == 0, "the block is keyed sixteen outputs at a time");
#if defined(QD_NATIVE_SSE2)
        const __m128i t1 = _mm_set1_epi32(static_cast<int>(0x9d2c5680u));
        const __m128i t2 = _mm_set1_epi32(static_cast<int>(0xefc60000u));
        const __m128i flip = _mm_set1_epi8(-128);  // 0x80 in every byte
        for (int i = 0; i < N; i += 16) {
            __m128i top[4];
            for (int q = 0; q < 4; ++q) {
                __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + i + 4 * q));
                y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
                y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), t1));
                y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), t2));
                y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * q), y);
                top[q] = _mm_srli_epi32(y, 24);  // 0..255: the packs below saturate nothing
            }
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(top[0], top[1]),
                                                   _mm_packs_epi32(top[2], top[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(key + i), _mm_xor_si128(bytes, flip));
        }
#else
        for (int i = 0; i < N; ++i) {
            out[i] = tempered(mt[i]);
            key[i] = static_cast<std::int8_t>(static_cast<int>(out[i] >> 24) - 128);
        }
#endif
        for (int i = N; i < N + kKeyPad; ++i) key[i] = kAcceptsNone;
    }
};

// A reading position in a generator, kept in a local so that the draws of a
// session run from registers; store() hands the position back to the
// generator (before its state is written out), load() takes it again. The
// generator must have been loaded with loaded_marked(): the stream keeps its
// blocks keyed.
class Stream {
public:
    explicit Stream(Mt19937& mt) : mt_(mt), i_(mt.index) {}
    void store() { mt_.index = i_; }
    void load() { i_ = mt_.index; }

    // The position of the next output in the block (N: block used up) and
    // the block's outputs, for draws that look ahead.
    int pos() const { return i_; }
    void skip_to(int i) { i_ = i; }
    const std::uint32_t* outputs() const { return mt_.out; }

    // Limits of key tests (see Mt19937::key): an output is accepted by
    //   kSpin   _randbelow(37): top 6 bits < 37, i.e. output < 0x94 << 24;
    //   kSix    _randbelow(6) (top 3 bits < 6) and _randbelow(3) (top 2
    //           bits < 3): both output < 0xC0 << 24;
    //   kFive   _randbelow(5): top 3 bits < 5, output < 0xA0 << 24;
    //   kHalf   _randbelow(4) (top 3 bits < 4) and _randbelow(2) (top 2
    //           bits < 2): both top bit 0, output < 0x80 << 24.
    static constexpr int kSpin = 0x94 ^ 0x80, kSix = 0xC0 ^ 0x80, kFive = 0xA0 ^ 0x80, kHalf = 0;

    // Bit b (b < 16) set when output pos() + skip + b passes the key test
    // `limit`; outputs past the block pass none. 0 <= skip <= 32.
    std::uint32_t accepted16(int skip, int limit) const {
        const std::int8_t* k = mt_.key + i_ + skip;
#if defined(QD_NATIVE_SSE2)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(limit)), v)));
#else
        std::uint32_t m = 0;
        for (int b = 0; b < 16; ++b) m |= std::uint32_t(k[b] < limit) << b;
        return m;
#endif
    }

    std::uint32_t next() {
        if (i_ >= Mt19937::N) {
            mt_.twist_marked();
            i_ = 0;
        }
        return mt_.out[i_++];
    }

    // Random._randbelow(Bound) for a constant bound of bit length Bits: the
    // top Bits bits of an output, drawn again while they are >= Bound.
    template <std::uint32_t Bound, int Bits>
    std::uint32_t below() {
        static_assert(Bound > 0 && (Bound >> (Bits - 1)) == 1, "Bits must be Bound.bit_length()");
        constexpr int shift = 32 - Bits;
        std::uint32_t r = next() >> shift;
        while (r >= Bound) r = next() >> shift;
        return r;
    }

    // random.choice(range(37)), i.e. _randbelow(37): the top 6 bits of the
    // first output whose top 6 bits are < 37. The keys of the next sixteen
    // outputs name that output at once: the lowest set bit of their test.
    // Rejections are frequent (27 in 64) and unpredictable, so this saves
    // the mispredicted branches of the plain loop; the outputs taken are
    // the plain loop's. With no accepted output among them (before the
    // block's end, say) the plain loop runs from the same position.
    std::uint32_t spin() {
        const std::uint32_t m = accepted16(0, kSpin);
        if (m) {
            const int p = i_ + lowest_bit(m);
            i_ = p + 1;
            return mt_.out[p] >> 26;
        }
        return below<37, 6>();
    }

private:
    Mt19937& mt_;
    int i_;
};

}  // namespace native
}  // namespace qd
