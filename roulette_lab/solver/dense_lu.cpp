/*
 * Reduces a dense system to triangular form, then reads the solutions off it from the last row up.
 * Each row step is applied to the right-hand sides at once, so no record of the row swaps is
 * needed. The recorded row ends keep the inner loop short where rows stop early. The matrix must
 * be nonsingular, since each pivot is divided by without a test.
 */
#include "dense_lu.h"

#include <cmath>
#include <utility>

namespace qx {
namespace {

// The row at or below `col` whose entry in that column is largest.
std::size_t pivot_row(const std::vector<double>& a, std::size_t n, std::size_t col) {
    std::size_t best = col;
    double most = std::fabs(a[col * n + col]);
    for (std::size_t r = col + 1; r < n; ++r) {
        const double v = std::fabs(a[r * n + col]);
        if (v > most) {
            most = v;
            best = r;
        }
    }
    return best;
}

void swap_rows(std::vector<double>& m, std::size_t width, std::size_t r, std::size_t s) {
    for (std::size_t c = 0; c < width; ++c) std::swap(m[r * width + c], m[s * width + c]);
}

// One past the last nonzero entry of each row: the elimination of a row
// by a pivot row touches no column past the pivot row's end.
std::vector<std::size_t> row_ends(const std::vector<double>& a, std::size_t n) {
    std::vector<std::size_t> end(n, 0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = n; c > 0; --c)
            if (a[r * n + c - 1] != 0) {
                end[r] = c;
                break;
            }
    return end;
}

}  // namespace

void dense_solve(std::vector<double>& a, std::size_t n, std::vector<double>& rhs,
                 std::size_t columns) {
    std::vector<std::size_t> end = row_ends(a, n);
    for (std::size_t col = 0; col < n; ++col) {
        const std::size_t p = pivot_row(a, n, col);
        if (p != col) {
            swap_rows(a, n, p, col);
            swap_rows(rhs, columns, p, col);
            // The end moves with its row; otherwise `stop` could cut the pivot row short.
            std::swap(end[p], end[col]);
        }
        const double pivot = a[col * n + col];
        const double* prow = &a[col * n];
        const std::size_t stop = end[col];
        for (std::size_t r = col + 1; r < n; ++r) {
            double* row = &a[r * n];
            if (row[col] == 0) continue;
            const double f = row[col] / pivot;
            row[col] = f;
            for (std::size_t c = col + 1; c < stop; ++c) row[c] -= f * prow[c];
            // Fill-in: a row ending at 3, less a multiple of one ending at 5, now reaches 5 as
            // well.
            if (stop > end[r]) end[r] = stop;
            for (std::size_t c = 0; c < columns; ++c)
                rhs[r * columns + c] -= f * rhs[col * columns + c];
        }
    }
    // The rows below `col` already hold their solutions in rhs. Testing before the decrement ends
    // the unsigned count at 0.
    for (std::size_t col = n; col-- > 0;) {
        const double* row = &a[col * n];
        for (std::size_t c = 0; c < columns; ++c) {
            double s = rhs[col * columns + c];
            for (std::size_t k = col + 1; k < n; ++k) s -= row[k] * rhs[k * columns + c];
            rhs[col * columns + c] = s / row[col];
        }
    }
}

}  // namespace qx
