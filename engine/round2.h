// round(x, 2) for doubles, bit for bit what the interpreter's
// float.__round__(2) returns, for every double.
//
// The interpreter rounds the exact binary value of x half to even at two
// decimals and then takes the double nearest to that decimal. Doing the same
// through printf-style formatting is not an option: rounding modes and
// accuracy of the C runtime differ between platforms. Here the first step is
// done in integer arithmetic on the exact value, the second by one correctly
// rounded IEEE division.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qd {

// Below this magnitude 100 * |x| stays under 2**53, so the rounded count of
// hundredths converts to double exactly and k / 100.0 is one correctly
// rounded division. At or above it the spacing of doubles is at least 2**-6,
// wider than twice the largest rounding step (0.005), so the double nearest
// to the rounded decimal is x itself.
constexpr double kRound2Identity = 70368744177664.0;  // 2**46

inline double round2(double x) {
    double ax = std::fabs(x);
    // Large values, infinities and NaN come back unchanged, as in Python.
    if (!(ax < kRound2Identity)) return x;

    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mant = bits & ((std::uint64_t(1) << 52) - 1);
    int exp2;  // ax == mant * 2**exp2 exactly
    if (biased == 0) {
        exp2 = -1074;  // subnormal (or zero)
    } else {
        mant |= std::uint64_t(1) << 52;
        exp2 = biased - 1075;
    }
    if (exp2 >= 0) return x;  // a whole number: nothing to round

    // 100 * ax == n * 2**exp2 with n < 2**60, exact in 64 bits.
    const std::uint64_t n = mant * 100u;
    const int shift = -exp2;
    std::uint64_t k;
    if (shift >= 64) {
        k = 0;  // 100 * ax < 2**60 * 2**-64 < 1/2: rounds to zero
    } else {
        k = n >> shift;
        const std::uint64_t rest = n & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (k & 1u))) ++k;
    }
    // k <= 100 * 2**46 < 2**53: exact as a double. k / 100 is never a tie
    // between two doubles (it is dyadic only when it is itself a double).
    const double r = static_cast<double>(k) / 100.0;
    return std::copysign(r, x);  // the sign survives, also for a zero result
}

}  // namespace qd
