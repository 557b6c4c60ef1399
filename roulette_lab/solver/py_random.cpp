/*
 * Seeds and steps the Mersenne Twister whose words the header's random() joins into doubles. The
 * constructor mixes the seed into the state and leaves at_ at the end, so the first next() renews
 * the whole state before it gives out a word.
 */
#include "py_random.h"

namespace qx {
namespace {
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;
}  // namespace

void PyRandom::init(std::uint32_t s) {
    mt_[0] = s;
    for (int i = 1; i < kN; ++i)
        mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + std::uint32_t(i);
}

PyRandom::PyRandom(std::uint64_t seed) {
    const std::uint32_t key[2] = {std::uint32_t(seed), std::uint32_t(seed >> 32)};
    // A seed below 2**32 is one word, not two with a zero: the length steers the mixing, so the
    // numbers would differ.
    const int length = (seed >> 32) != 0 ? 2 : 1;
    init(19650218u);
    int i = 1, j = 0;
    for (int k = kN > length ? kN : length; k; --k) {
        mt_[i] =
            (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + std::uint32_t(j);
        ++i;
        ++j;
        if (i >= kN) {
            mt_[0] = mt_[kN - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (int k = kN - 1; k; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - std::uint32_t(i);
        ++i;
        if (i >= kN) {
            mt_[0] = mt_[kN - 1];
            i = 1;
        }
    }
    // Keeps the state from being all zeros, which the generator could never leave.
    mt_[0] = 0x80000000u;
    at_ = kN;
}

std::uint32_t PyRandom::next() {
    if (at_ >= kN) {
        int k = 0;
        for (; k < kN - kM; ++k) {
            const std::uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
            mt_[k] = mt_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        // From k = 227 on, the word mixed in is one already renewed in this pass, starting with
        // mt_[0].
        for (; k < kN - 1; ++k) {
            const std::uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
            mt_[k] = mt_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        const std::uint32_t y = (mt_[kN - 1] & kUpper) | (mt_[0] & kLower);
        mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        at_ = 0;
    }
    std::uint32_t y = mt_[at_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace qx
