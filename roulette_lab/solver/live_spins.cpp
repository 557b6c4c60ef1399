/*
 * Gets the spread of a session's spins in two ways over the same walked edges, both starting from
 * state 0. The exact way moves a vector of chances by state id one spin per round; the sampled way
 * follows single sessions and lists their lengths.
 */
#include "live_spins.h"

#include <algorithm>

#include "py_random.h"

namespace qx {
namespace live {

int spin_quantiles(const Walked& w, const double* qs, int count, double budget, Work& work,
                   std::int64_t* out) {
    const std::size_t n = w.edges.size();
    std::vector<double> mass(n, 0.0), next(n, 0.0);
    mass[0] = 1.0;
    double ended = 0, spent = 0;
    int found = 0;
    for (std::int64_t spins = 0;; ++spins) {
        for (std::size_t i = 0; i < n; ++i)  // these sessions end without a spin more
            if (w.edges[i].stop != Stop::none && mass[i] != 0) ended += mass[i], mass[i] = 0;
        while (found < count && ended >= qs[found]) out[found++] = spins;
        if (found == count) return 1;
        // A round costs n however few states hold mass: with 1000 states and a budget of 5000,
        // five rounds are carried and the sixth returns 0.
        spent += double(n);
        if (spent > budget) return 0;
        if (work.tick(ended) < 0) return -1;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = mass[i];
            if (x == 0) continue;
            const Edge& e = w.edges[i];
            for (int d = 0; d < 2; ++d) {
                if (e.to[d] == kYes)
                    ended += x * e.chance[d];
                else
                    next[e.to[d]] += x * e.chance[d];
            }
        }
        mass.swap(next);
        std::fill(next.begin(), next.end(), 0.0);
    }
}

int simulate_spins(const Walked& w, std::int64_t sessions, std::uint64_t seed,
                   std::int64_t max_spins, Work& work, std::vector<std::int64_t>* counts) {
    PyRandom rng(seed);
    std::int64_t total = 0;
    // The total is tested between sessions, so the last may overshoot: with max_spins 100,
    // sessions of 60 and 70 are both kept.
    while (std::int64_t(counts->size()) < sessions && (counts->empty() || total < max_spins)) {
        if (work.tick(double(total) / double(max_spins > 0 ? max_spins : 1)) < 0) return -1;
        std::int32_t i = 0;
        std::int64_t n = 0;
        for (;;) {
            const Edge& e = w.edges[i];
            if (e.stop != Stop::none) break;
            ++n;
            const double u = rng.random();
            const std::int32_t j = u >= e.chance[0] ? e.to[1] : e.to[0];
            // A negative target is no state id: the spin just counted settled the session.
            if (j < 0) break;
            i = j;
        }
        counts->push_back(n);
        total += n;
    }
    return 0;
}

}  // namespace live
}  // namespace qx
