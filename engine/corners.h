// The corner draw shared by the simulator and the live session, these
// Python statements:
//
// squares = [(1, 2), (7, 8), (13, 14), (19, 20), (25, 26), (31, 32)]
// random.shuffle(squares)
// for k in 1..6: n_k = random.choice(squares[k-1]); square_k = [n, n+1, n+3, n+4]
//
// `random` and its functions are looked up in the module namespace at the
// moment of each call, as the Python statements would, so a test can
// substitute the module.
#pragma once

#include <cstdint>

#include "progression.h"
#include "pyops.h"

namespace qd {

struct Corners {
    Ref n[progression::kPairCount];  // lowest number of each chosen corner (n1..n6)
    // square_k = [n, n+1, n+3, n+4]. For an n that is an exact int the
    // list is not made: its numbers are n's value plus the offsets, and a
    // membership test against them has no effect but its answer.
    Ref square[progression::kPairCount];
    long long value[progression::kPairCount] = {};
    bool plain[progression::kPairCount] = {};
};

// Draws six corners into `out`: 0, or -1 with an exception set.
int corner_draw(PyObject* module, Corners& out);

// The corners whose numbers are the bit sets (number n is bit n) of the
// first four, five and six of a draw, as corner_draw would have kept them;
// the order among the first four is one that covers the same numbers.
// 0, or -1 with an exception set.
int corners_covering(std::uint64_t first4, std::uint64_t first5, std::uint64_t all6, Corners& out);

// `result in square_1 + ... + square_k`: 1, 0, or -1 on error.
int covered(const Corners& c, int k, PyObject* result);

}  // namespace qd
