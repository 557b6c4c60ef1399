#include "live_spins.h"

#include "py_random.h"

namespace qx {
namespace live {

int simulate_spins(const Walked& w, std::int64_t sessions, std::uint64_t seed,
                   std::int64_t max_spins, Work& work, std::vector<std::int64_t>* counts) {
    PyRandom rng(seed);
    std::int64_t total = 0;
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
