/*
 * Plays sessions spin by spin and collects how many spins each took. Levels are first turned into
 * counts of winning numbers, so a spin needs one bounded draw and one comparison. A single
 * generator runs through the sessions in turn, so a session's draws depend on the spins before it
 * as well as on the seed.
 */
#include "sessions.h"

#include "progression.h"

namespace qx {
namespace {

namespace pg = qd::progression;

class Xoshiro {
public:
    explicit Xoshiro(std::uint64_t seed) {
        // The seed advances at each call, so the four words come from different inputs and cannot
        // all be zero, a state the generator would never leave.
        for (auto& word : s_) word = splitmix(seed);
    }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9, t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Uniform on 0..n-1, without bias (Lemire's multiply and reject).
    std::uint32_t below(std::uint32_t n) {
        for (;;) {
            const std::uint64_t x = next() >> 32;
            const std::uint64_t m = x * n;
            // The threshold is 2^32 mod n: for n = 37 it is 7, so low halves 0 to 6 are drawn
            // again. n must not be 0.
            if (static_cast<std::uint32_t>(m) >= (0u - n) % n)
                return static_cast<std::uint32_t>(m >> 32);
        }
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t s_[4];
};

// One session: the spins it plays, or -1 past the plan's levels.
std::int64_t one_session(const qd::native::CentsPlan& p, const std::uint32_t* hits, Xoshiro& rng) {
    std::int64_t balance = p.start, mark = p.start, spins = 0;
    int level = 1;
    while (balance < p.target && balance >= p.floor_at[level]) {
        balance -= p.paid[level];
        ++spins;
        if (rng.below(pg::kWheelSize) < hits[level]) {
            balance += p.payout[level];
            // Above the fixed levels a hit that leaves the balance under the mark changes neither
            // mark nor level: the same stake is played again.
            if (level <= pg::kLastFixedLevel || balance >= mark) {
                mark = balance;
                level = 1;
            }
        } else if (++level > p.top) {
            return -1;
        }
    }
    return spins;
}

}  // namespace

SpinsRun simulate_spins(const qd::native::CentsPlan& p, std::int64_t sessions, std::uint64_t seed,
                        std::uint64_t max_rounds, Work& work, std::vector<std::int64_t>* spins) {
    std::uint32_t hits[qd::native::kMaxLevels + 1] = {};
    for (int level = 1; level <= p.top; ++level)
        hits[level] = static_cast<std::uint32_t>(pg::hits_of(pg::corners_covered(level)));
    Xoshiro rng(seed);
    std::uint64_t rounds = 0;
    // The cap is tested between sessions, so the total may pass it: with a cap of 100 and sessions
    // of 60 spins, two are played, 120 in all.
    for (std::int64_t k = 0; k < sessions && (k == 0 || rounds < max_rounds); ++k) {
        if (work.tick(double(rounds) / double(max_rounds)) < 0) return SpinsRun::error;
        const std::int64_t n = one_session(p, hits, rng);
        if (n < 0) return SpinsRun::left_plan;
        rounds += static_cast<std::uint64_t>(n);
        spins->push_back(n);
    }
    return SpinsRun::counted;
}

}  // namespace qx
