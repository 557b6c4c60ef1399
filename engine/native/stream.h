// A reading position in a keyed generator (Mt19937::key), kept in a local
// so that the draws of a session run from registers; store() hands the
// position back to the generator (before its state is written out), load()
// takes it again.
//
// The session's draws are rejection loops whose outcome is a coin toss to
// the branch predictor. The keys of the next sixteen outputs, compared at
// once, name the output a draw accepts with a bit scan instead, taking
// exactly the outputs the plain loop would take.
#pragma once

#include <cstdint>
#include <cstring>

#include "progression.h"
#include "isa.h"
#include "mt19937.h"

#if defined(QD_NATIVE_BMI2)
#include <immintrin.h>  // in the BMI2 compilation (isa.h), which has AVX2 too
#endif
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QD_NATIVE_STREAM_SSE2 1
#endif

namespace qd {
namespace native {
QD_NATIVE_ISA_BEGIN

class Stream {
public:
    explicit Stream(Mt19937& mt) : mt_(mt), at_(mt.key() + mt.index) { look_ahead(); }
    void store() { mt_.index = static_cast<int>(at_ - mt_.key()); }
    Mt19937& generator() const { return mt_; }
    void load() {  // the generator may have been reseeded meanwhile
        at_ = mt_.key() + mt_.index;
        spin_window_ = 0;
        look_ahead();
    }

    // Whether a window of 32 keys from here is cut short by the block's end.
    bool near_block_end() const { return mt_.key() + Mt19937::N - at_ < 32; }
    // Near the block's end (near_block_end): makes the next block, with the
    // last kKeyLead keys of this one copied in front of its keys, and stands
    // at the same output, now before the new block's first key; so a window
    // from here runs on into the next block. For a corner draw that does not
    // fit in what is left of the block: its draws end in the next block, so
    // the position is within that block again (index >= 0) when the draw is
    // done, before anything stores it.
    void run_on() {
        static_assert(Mt19937::kKeyLead >= 32, "a window from the block's last 32 keys");
        std::memcpy(mt_.keys, mt_.key() + Mt19937::N - Mt19937::kKeyLead, Mt19937::kKeyLead);
        mt_.twist_keyed();
        at_ -= Mt19937::N;
        look_ahead();
    }

    // Limits of key tests: an output is accepted by
    //   kSpin   _randbelow(37): top 6 bits < 37, i.e. output < 0x94 << 24
    //           (37 = progression::kWheelSize, asserted below);
    //   kSix    _randbelow(6) (top 3 bits < 6) and _randbelow(3) (top 2
    //           bits < 3): both output < 0xC0 << 24;
    //   kFive   _randbelow(5): top 3 bits < 5, output < 0xA0 << 24;
    //   kHalf   _randbelow(4) (top 3 bits < 4) and _randbelow(2) (top 2
    //           bits < 2): both top bit 0, output < 0x80 << 24.
    static_assert(progression::kWheelSize == 0x94 >> 2, "kSpin is the wheel's test");
    static constexpr int kSpin = 0x94 ^ 0x80, kSix = 0xC0 ^ 0x80, kFive = 0xA0 ^ 0x80, kHalf = 0;

    // Bit b (b < 16) set when the output skip + b from here passes the key test
    // `limit`; outputs past the block pass none. 0 <= skip <= 32.
    std::uint32_t accepted16(int skip, int limit) const {
        const std::int8_t* k = at_ + skip;
#if defined(QD_NATIVE_STREAM_SSE2)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(limit)), v)));
#else
        std::uint32_t m = 0;
        for (int b = 0; b < 16; ++b) m |= std::uint32_t(k[b] < limit) << b;
        return m;
#endif
    }

    // Bits 0..31: accepted16 of the 32 outputs from here.
    std::uint64_t accepted32(int limit) const {
#if defined(QD_NATIVE_BMI2)
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_));
        const __m256i lim = limit == kSpin   ? spin_
                            : limit == kSix  ? six_
                            : limit == kFive ? five_
                                             : half_;
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(lim, v)));
#else
        return std::uint64_t(accepted16(0, limit)) | std::uint64_t(accepted16(16, limit)) << 16;
#endif
    }

    // Bits 0..31: bit `Bit` (5 or 6) of the top bytes of the 32 outputs from
    // here, found by doubling the keys (the flipped top bit drops out).
    template <int Bit>
    std::uint64_t top_bits32() const {
        static_assert(Bit == 5 || Bit == 6, "bits 5 and 6 of the top byte");
#if defined(QD_NATIVE_BMI2)
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_));
        for (int s = Bit; s < 7; ++s) v = _mm256_add_epi8(v, v);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
#else
        return std::uint64_t(top_bits16<Bit>(0)) | std::uint64_t(top_bits16<Bit>(16)) << 16;
#endif
    }

#if defined(QD_NATIVE_BMI2)
    // The tests a corner draw and the spins after it make of the 32 outputs
    // from here, from the keys look_ahead loaded: bit b for the output b
    // from here. `half` is the keys' sign (kHalf: top bit 0), `bit6` and
    // `bit5` the bits of the top bytes (top_bits32), `spin` accepted32(kSpin).
    struct CornerWindow {
        std::uint64_t six, five, half, bit6, bit5, spin;
    };
    CornerWindow corner_window() const {
        const __m256i v = ahead_;  // the keys from here (look_ahead)
        auto marks = [](__m256i x) {
            return std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(x)));
        };
        const __m256i twice = _mm256_add_epi8(v, v);
        CornerWindow w;
        w.six = marks(_mm256_cmpgt_epi8(six_, v));
        w.five = marks(_mm256_cmpgt_epi8(five_, v));
        w.half = marks(v);
        w.bit6 = marks(twice);
        w.bit5 = marks(_mm256_add_epi8(twice, twice));
        w.spin = marks(_mm256_cmpgt_epi8(spin_, v));
        return w;
    }
#endif

    // Random._randbelow(Bound) for a constant bound of bit length Bits <= 8:
    // the top Bits bits of an output, drawn again while they are >= Bound.
    template <std::uint32_t Bound, int Bits>
    std::uint32_t below() {
        static_assert(Bits <= 8 && Bound > 0 && (Bound >> (Bits - 1)) == 1,
                      "Bits must be Bound.bit_length(), within the key's byte");
        constexpr int shift = 8 - Bits;
        spin_window_ = 0;  // the position moves on without it
        // The first output among the next sixteen that the loop would
        // accept, by a scan; past the block's end none is accepted. Sixteen
        // rejected are skipped at once, and the block's end is where the
        // loop goes on into the next block.
        constexpr int limit = static_cast<int>(Bound << shift) - 0x80;
        for (;;) {
            if (const std::uint32_t m = accepted16(0, limit)) {
                const std::int8_t* p = at_ + lowest_bit(m);
                at_ = p + 1;
                return top_byte(p) >> shift;
            }
            if (mt_.key() + Mt19937::N - at_ > 16) {
                at_ += 16;
            } else {
                mt_.twist_keyed();
                at_ = mt_.key();
            }
        }
    }

    // Moves on by `skip` (at most 32) outputs, given the kSpin tests of
    // the 32 outputs from here (accepted32), which become the spin window:
    // the tests of the outputs from the current position to the end of
    // those 32, so that the spins that follow one another are a bit scan
    // and a shift each.
    void skip_with_window(int skip, std::uint64_t accepted) {
        at_ += skip;
        spin_window_ = accepted >> skip;
    }

    // random.choice(range(37)), i.e. _randbelow(37), less 32, modulo 64
    // in the low six bits of the result (covers() reads only those): the
    // top 6 bits of the first output whose top 6 bits are < 37, which the
    // arithmetic shift of its key by 2 gives less 32 (the key is the top
    // byte less 128). Rejections are frequent (27 in 64) and unpredictable;
    // the scan of the window saves the mispredicted branches of the plain
    // loop. With no accepted output left in the window, a window is taken
    // from here; with none in that either (at the block's end, say), the
    // plain loop runs from the same position.
    int spin_less_32() {
        std::uint64_t m = spin_window_;
        if (!m) m = accepted32(kSpin);
        if (m) {
            // The key is read off the next eight, loaded before the scan
            // settles, rather than loaded after it: the spin's outcome is
            // what the session's unpredictable branch waits for.
            const int r = lowest_bit(m);
            const std::int8_t* p = at_ + r;
            std::uint64_t ahead;
            std::memcpy(&ahead, at_, sizeof ahead);
            at_ = p + 1;
            look_ahead();
            spin_window_ = m >> (r + 1);  // r < 32
            if (r < 8)
                return static_cast<int>(ahead >> (8 * r + 2));  // key r's bits 2..7 and above
            return *p >> 2;
        }
        const int spin = static_cast<int>(below<progression::kWheelSize, 6>()) - 32;
        look_ahead();
        return spin;
    }

private:
    template <int Bit>
    std::uint32_t top_bits16(int skip) const {
        const std::int8_t* k = at_ + skip;
#if defined(QD_NATIVE_STREAM_SSE2)
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
        for (int s = Bit; s < 7; ++s) v = _mm_add_epi8(v, v);  // bit Bit to the sign
        return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
#else
        std::uint32_t m = 0;
        for (int b = 0; b < 16; ++b)
            m |= std::uint32_t((static_cast<std::uint8_t>(k[b]) >> Bit) & 1) << b;
        return m;
#endif
    }

#if defined(QD_NATIVE_BMI2)
    // The limits as vectors, made once per stream and hidden from the
    // optimiser, which otherwise rebuilds one at every test (a broadcast,
    // then a min and an equality in place of one compare).
    static __m256i opaque_limit(int limit) {
        __m256i v = _mm256_set1_epi8(static_cast<char>(limit));
        asm("" : "+x"(v));
        return v;
    }
    const __m256i spin_ = opaque_limit(kSpin), six_ = opaque_limit(kSix);
    const __m256i five_ = opaque_limit(kFive), half_ = opaque_limit(kHalf);
#endif
#if defined(QD_NATIVE_BMI2)
    // The 32 keys from the position, loaded as soon as a spin has named it
    // (and wherever the position is set afresh), for the corner draw that
    // follows the spin when it was a hit: where the spin's branch was
    // mispredicted, the draw then starts from keys already loaded. The empty
    // asm keeps the load here rather than after the branch, on the path
    // that uses it.
    QD_ALWAYS_INLINE void look_ahead() {
        ahead_ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_));
        asm volatile("" : "+x"(ahead_));
    }
    __m256i ahead_;
#else
    void look_ahead() {}
#endif
    // The top byte of the output whose key is *k.
    static std::uint32_t top_byte(const std::int8_t* k) {
        return static_cast<std::uint8_t>(*k ^ 0x80);
    }

    Mt19937& mt_;
    const std::int8_t* at_;  // the key of the next output (mt_.key() + N: block used up)
    std::uint64_t spin_window_ = 0;
};

QD_NATIVE_ISA_END
}  // namespace native
}  // namespace qd
