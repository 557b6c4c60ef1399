// Block generation of Mt19937: the twist of the 624 words and the keys of
// the new block's outputs.
//
// One build runs everywhere: the AVX2 routines are compiled for that target
// by function attribute and chosen at load time only when the processor
// has AVX2; otherwise SSE2 (every x86-64) or plain C++ does the same work.
// All of them compute the interpreter's words and outputs exactly; only the
// width of the steps differs.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mt19937.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QD_NATIVE_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define QD_NATIVE_AVX2 1
#define QD_AVX2 __attribute__((target("avx2")))
#endif

namespace qd {
namespace native {
namespace {

constexpr int N = Mt19937::N, M = Mt19937::M;
constexpr std::uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu, kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kTemperB = 0x9d2c5680u, kTemperC = 0xefc60000u;

// The keys need only the top byte of each tempered output, and tempering's
// last step, y ^= y >> 18, never changes it: y >> 18 is below 2**14, so the
// step flips bits 0 to 13 only and leaves bits 14 to 31, the top byte among
// them, as they were. So the keys are the top bytes of the first three
// steps: top_byte(tempered(y)) == top_byte(keyed(y)) for every word y (the
// selftest module keys blocks with every routine this machine can run, and
// the suite compares each with the interpreter's outputs).
static_assert((0xffffffffu >> 18) < (1u << 14), "the last tempering step stays below bit 14");
inline std::uint32_t keyed(std::uint32_t y) {
    y ^= (y >> 11);
    y ^= (y << 7) & kTemperB;
    y ^= (y << 15) & kTemperC;
    return y;
}

// mt[kk] from the old mt[kk], mt[kk + 1] and the word `far` steps away.
inline std::uint32_t twisted(std::uint32_t cur, std::uint32_t next, std::uint32_t far) {
    const std::uint32_t y = (cur & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

// The interpreter's loop, word by word, from word `from` on.
void twist_words(std::uint32_t* mt, int from) {
    int kk = from;
    for (; kk < N - M; ++kk) mt[kk] = twisted(mt[kk], mt[kk + 1], mt[kk + M]);
    for (; kk < N - 1; ++kk) mt[kk] = twisted(mt[kk], mt[kk + 1], mt[kk + (M - N)]);
    mt[N - 1] = twisted(mt[N - 1], mt[0], mt[M - 1]);
}

void twist_plain(std::uint32_t* mt) { twist_words(mt, 0); }

// Keys of a block: the top byte of each tempered output, top bit flipped.
void key_scalar(const std::uint32_t* mt, std::int8_t* key) {
    for (int i = 0; i < N; ++i) key[i] = static_cast<std::int8_t>((keyed(mt[i]) >> 24) ^ 0x80u);
}

#if defined(QD_NATIVE_SSE2)
void key_sse2(const std::uint32_t* mt, std::int8_t* key) {
    static_assert(N % 16 == 0, "the block is keyed sixteen outputs at a time");
    const __m128i b = _mm_set1_epi32(static_cast<int>(kTemperB));
    const __m128i c = _mm_set1_epi32(static_cast<int>(kTemperC));
    const __m128i flip = _mm_set1_epi8(-128);
    for (int i = 0; i < N; i += 16) {
        __m128i top[4];
        for (int q = 0; q < 4; ++q) {
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mt + i + 4 * q));
            y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
            y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
            y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));  // no >> 18: keyed()
            top[q] = _mm_srli_epi32(y, 24);  // 0..255: the packs below saturate nothing
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(top[0], top[1]), _mm_packs_epi32(top[2], top[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(key + i), _mm_xor_si128(bytes, flip));
    }
}
#endif

#if defined(QD_NATIVE_AVX2)
// Eight words of the twist at kk, the far words starting at `far`.
QD_AVX2 inline void twist8(std::uint32_t* mt, int kk, int far) {
    const __m256i upper = _mm256_set1_epi32(static_cast<int>(kUpper));
    const __m256i a = _mm256_set1_epi32(static_cast<int>(kMatrixA));
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + kk));
    const __m256i nxt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + kk + 1));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mt + far));
    const __m256i y =
        _mm256_or_si256(_mm256_and_si256(cur, upper), _mm256_andnot_si256(upper, nxt));
    // The low bit of y spread to a whole word: all ones or zero.
    const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
    const __m256i w =
        _mm256_xor_si256(_mm256_xor_si256(f, _mm256_srli_epi32(y, 1)), _mm256_and_si256(odd, a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mt + kk), w);
}

// The same loop as twist_words, eight words at a time where the words read
// are all old (mt[kk + 1], mt[kk + M]) or all already new (mt[kk + M - N]).
QD_AVX2 void twist_avx2(std::uint32_t* mt) {
    int kk = 0;
    for (; kk + 8 <= N - M; kk += 8) twist8(mt, kk, kk + M);
    for (; kk < N - M; ++kk) mt[kk] = twisted(mt[kk], mt[kk + 1], mt[kk + M]);
    // mt[kk + 8] (the last word read as next) is still old up to N - 1.
    for (; kk + 8 <= N - 1; kk += 8) twist8(mt, kk, kk + (M - N));
    twist_words(mt, kk);
}

// Top bytes of eight tempered words, as 32-bit lanes.
QD_AVX2 inline __m256i top8(const std::uint32_t* p) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(kTemperB));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(kTemperC));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));  // no >> 18: keyed()
    return _mm256_srli_epi32(y, 24);
}

// 32 keys from four vectors of top bytes. The packs work within 128-bit
// lanes, so the 4-byte groups come out as v0lo v1lo v2lo v3lo | v0hi ...
// and one permutation puts them back in order.
QD_AVX2 inline __m256i keys32(__m256i v0, __m256i v1, __m256i v2, __m256i v3) {
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(v0, v1), _mm256_packs_epi32(v2, v3));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    return _mm256_xor_si256(_mm256_permutevar8x32_epi32(bytes, order), _mm256_set1_epi8(-128));
}

QD_AVX2 void key_avx2(const std::uint32_t* mt, std::int8_t* key) {
    static_assert(N % 32 == 16, "the block is keyed 32 outputs at a time, then 16");
    int i = 0;
    for (; i + 32 <= N; i += 32) {
        const __m256i k =
            keys32(top8(mt + i), top8(mt + i + 8), top8(mt + i + 16), top8(mt + i + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(key + i), k);
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = keys32(top8(mt + i), top8(mt + i + 8), zero, zero);
    // Keys i .. i + 15 are the low half: v0lo v0hi v1lo v1hi.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key + i), _mm256_castsi256_si128(k));
}
#endif

struct Kernel {
    void (*twist)(std::uint32_t*);
    void (*key)(const std::uint32_t*, std::int8_t*);
    const char* name;
};

Kernel choose_kernel() {
#if defined(QD_NATIVE_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {twist_avx2, key_avx2, "avx2"};
#endif
#if defined(QD_NATIVE_SSE2)
    return {twist_plain, key_sse2, "sse2"};
#else
    return {twist_plain, key_scalar, "c++"};
#endif
}

const Kernel kKernel = choose_kernel();

bool choose_bit_gather() {
    const char* isa = std::getenv("QUADRILL_NATIVE_ISA");
    if (isa && std::strcmp(isa, "baseline") == 0) return false;
#if defined(QD_NATIVE_AVX2)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("bmi2") || !__builtin_cpu_supports("avx2")) return false;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return false;
    const bool amd =
        ebx == 0x68747541u && edx == 0x69746e65u && ecx == 0x444d4163u;  // "AuthenticAMD"
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned family = ((eax >> 8) & 0xf) + ((eax >> 20) & 0xff);
    return !amd || family >= 0x19;
#else
    return false;
#endif
}

}  // namespace

void Mt19937::loaded_keyed() {
    kKernel.key(mt, key());
    std::memset(key() + N, kAcceptsNone, kKeyPad);
}

void Mt19937::twist_keyed() {
    kKernel.twist(mt);
    kKernel.key(mt, key());
    index = 0;
    ++twists;
}

void Mt19937::twist() {
    kKernel.twist(mt);
    index = 0;
    ++twists;
}

const char* block_kernel_name() { return kKernel.name; }

bool key_block_with(const char* kernel, const std::uint32_t* mt, std::int8_t* key) {
    if (std::strcmp(kernel, "c++") == 0) {
        key_scalar(mt, key);
        return true;
    }
#if defined(QD_NATIVE_SSE2)
    if (std::strcmp(kernel, "sse2") == 0) {
        key_sse2(mt, key);
        return true;
    }
#endif
#if defined(QD_NATIVE_AVX2)
    if (std::strcmp(kernel, "avx2") == 0 && __builtin_cpu_supports("avx2")) {
        key_avx2(mt, key);
        return true;
    }
#endif
    return false;
}

bool bit_gather_is_fast() {
    static const bool fast = choose_bit_gather();
    return fast;
}

}  // namespace native
}  // namespace qd
