// The inner products of the two sweeps (passes.h), one start at a time or
// four consecutive starts at once.
//
// At a start i a sweep reads or writes v[i + shift[g]] for each open group
// g. Where four consecutive starts share their weights and the smallest
// shift is at least 4, none of the four reads what another writes, and
// their values at group g lie side by side: one load of four doubles and
// one multiply-add per group stand for four gathers. The blocked dot
// product sums each start's terms in the order of the single one (four
// lanes by g mod 4, each product rounded, then (a0 + a1) + (a2 + a3)), so
// its four results are the single one's bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx {

// How the sweeps form their products.
enum class Kernel {
    plain,    // one start at a time
    blocked,  // four starts at a time, in vectors the compiler forms for the baseline
    avx2,     // the same in 256-bit vectors, where the processor has AVX2
};

// The fastest kernel this processor runs.
Kernel best_kernel();
bool kernel_runs(Kernel k);

// Sum over g < n of w[g] * v[shift[g]].
double dot(const double* w, const std::int32_t* shift, std::size_t n, const double* v);

// out[k] = dot(w, shift, n, v + k) for k < 4, bit for bit (k not plain).
void dot4(Kernel k, const double* w, const std::int32_t* shift, std::size_t n, const double* v,
          double* out);

// v[shift[g] + j] += x[j] * w[g] for g < n, j < 4 (k not plain). Each
// v[...] receives its terms by group, not by start, so where two of the
// four starts add to the same value the sum may round otherwise than one
// start at a time.
void scatter4(Kernel k, const double* w, const std::int32_t* shift, std::size_t n, const double* x,
              double* v);

}  // namespace qx
