// The ids of a live chain's states (live_chain.h): a hash table of their
// exact doubles and flags, open addressing, the states themselves held by
// the caller's vector.
#pragma once

#include <cstdint>
#include <vector>

#include "live_chain.h"

namespace qx {
namespace live {

class StateIds {
public:
    explicit StateIds(const std::vector<State>& states) : states_(states), slots_(1024, 0) {}

    // The id of `s`, or -1 where it has none yet.
    std::int32_t find(const State& s) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash_of(s) & mask;; at = (at + 1) & mask) {
            const std::int32_t slot = slots_[at];
            if (slot == 0) return -1;
            if (same(states_[slot - 1], s)) return slot - 1;
        }
    }

    // Files the last state of the caller's vector under its id.
    void add() {
        if (2 * (states_.size() + 1) > slots_.size()) grow();
        put(static_cast<std::int32_t>(states_.size() - 1));
    }

private:
    void put(std::int32_t id) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash_of(states_[id]) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = id + 1;
    }
    void grow() {
        slots_.assign(slots_.size() * 2, 0);
        for (std::size_t id = 0; id + 1 < states_.size(); ++id) put(std::int32_t(id));
    }
    const std::vector<State>& states_;
    std::vector<std::int32_t> slots_;  // id + 1, 0 for empty
};

}  // namespace live
}  // namespace qx
