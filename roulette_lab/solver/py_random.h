// The interpreter's own generator, bit for bit: random.Random(seed) for an
// int seed (the Mersenne Twister seeded by init_by_array with the seed's
// 32-bit words) and its random() (53 bits from two draws), so that a
// native run of a seeded Python simulation draws the same numbers.
#pragma once

#include <cstdint>

namespace qx {

class PyRandom {
public:
    // random.Random(seed) for 0 <= seed < 2**64 (Python seeds with abs(seed)).
    explicit PyRandom(std::uint64_t seed);
    double random() {
        const std::uint32_t a = next() >> 5, b = next() >> 6;
        return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
    }

private:
    static constexpr int kN = 624;
    std::uint32_t next();
    void init(std::uint32_t s);
    std::uint32_t mt_[kN];
    int at_ = kN;
};

}  // namespace qx
