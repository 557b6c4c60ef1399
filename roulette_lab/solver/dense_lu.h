// A dense square system solved by LU with partial pivoting (the row of
// the largest entry of each column taken as its pivot), in place.
#pragma once

#include <cstddef>
#include <vector>

namespace qx {

// a: n * n, row-major, overwritten by its factors; rhs: n rows of
// `columns` right-hand sides, row-major, overwritten by the solutions.
void dense_solve(std::vector<double>& a, std::size_t n, std::vector<double>& rhs,
                 std::size_t columns);

}  // namespace qx
