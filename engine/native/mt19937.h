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
#pragma once

#include <cstdint>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace qd {
namespace native {

struct Mt19937 {
    static constexpr int N = 624;
    static constexpr int M = 397;

    std::uint32_t mt[N];     // the state words, as getstate() shows them
    int index = N;           // position of the next output
    std::uint32_t out[N];    // mt[] tempered: the outputs of this block

    // After mt[] and index were set from outside: temper the block.
    void loaded() { temper(); }

    // Regenerates the 624 words in place, exactly as the interpreter does,
    // and tempers the new block in one pass (which vectorises).
    void twist() {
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
        temper();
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
    void temper() {
        for (int i = 0; i < N; ++i) {
            std::uint32_t y = mt[i];
            y ^= (y >> 11);
            y ^= (y << 7) & 0x9d2c5680u;
            y ^= (y << 15) & 0xefc60000u;
            y ^= (y >> 18);
            out[i] = y;
        }
    }
};

// A reading position in a generator, kept in a local so that the draws of a
// session run from registers; store() hands the position back to the
// generator (before its state is written out), load() takes it again.
class Stream {
public:
    explicit Stream(Mt19937& mt) : mt_(mt), out_(mt.out), i_(mt.index) {}
    void store() { mt_.index = i_; }
    void load() { i_ = mt_.index; }

    std::uint32_t next() {
        if (i_ >= Mt19937::N) {
            mt_.twist();
            i_ = 0;
        }
        return out_[i_++];
    }

    // Random._randbelow(Bound) for a constant bound of bit length Bits: the
    // top Bits bits of an output, drawn again while they are >= Bound.
    // Inside a block it looks at the next four outputs at once and takes the
    // first acceptable one without a data-dependent branch (rejections are
    // frequent and unpredictable); the draws are those of the plain loop.
    template <std::uint32_t Bound, int Bits>
    std::uint32_t below() {
        static_assert(Bound > 0 && (Bound >> (Bits - 1)) == 1, "Bits must be Bound.bit_length()");
        constexpr int shift = 32 - Bits;
        if (i_ <= Mt19937::N - 4) {
            const std::uint32_t* o = out_ + i_;
            const unsigned accepted = unsigned((o[0] >> shift) < Bound) |
                                      unsigned((o[1] >> shift) < Bound) << 1 |
                                      unsigned((o[2] >> shift) < Bound) << 2 |
                                      unsigned((o[3] >> shift) < Bound) << 3;
            if (accepted) {
                // Position of the lowest set bit of a nonzero 4-bit mask.
                static constexpr unsigned char first[16] = {0, 0, 1, 0, 2, 0, 1, 0,
                                                            3, 0, 1, 0, 2, 0, 1, 0};
                const int p = first[accepted];
                i_ += p + 1;
                return o[p] >> shift;
            }
            i_ += 4;
        }
        std::uint32_t r = next() >> shift;
        while (r >= Bound) r = next() >> shift;
        return r;
    }

    // Six draws of Random._randbelow(2) in a row (a choice between the two
    // numbers of each corner pair): each takes the next output whose top bit
    // is 0 and answers its bit 30. Instead of six dependent loops, the next
    // 32 outputs are scanned once for acceptable ones; when fewer than six
    // lie among them (or the block ends first) the plain draws run instead.
    void below2_times6(unsigned* bit) {
        if (i_ <= Mt19937::N - 32) {
            const std::uint32_t* o = out_ + i_;
            std::uint64_t accepted = 0;
            for (int k = 0; k < 32; ++k) accepted |= std::uint64_t((~o[k]) >> 31) << k;
            int pos[6];
            int found = 0;
            for (; found < 6 && accepted; ++found) {
                pos[found] = lowest_bit(accepted);
                accepted &= accepted - 1;
            }
            if (found == 6) {
                for (int n = 0; n < 6; ++n) bit[n] = (o[pos[n]] >> 30) & 1u;
                i_ += pos[5] + 1;
                return;
            }
        }
        for (int n = 0; n < 6; ++n) bit[n] = below<2, 2>();
    }

private:
    // Index of the lowest set bit of a nonzero word.
    static int lowest_bit(std::uint64_t x) {
#if defined(_MSC_VER)
        unsigned long i;
        _BitScanForward64(&i, x);
        return static_cast<int>(i);
#else
        return __builtin_ctzll(x);
#endif
    }

    Mt19937& mt_;
    const std::uint32_t* out_;
    int i_;
};

}  // namespace native
}  // namespace qd
