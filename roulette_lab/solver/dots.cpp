// The blocked products are written once, as GCC vector code of four
// doubles, and compiled twice: for the baseline (two SSE2 halves) and, by
// function attribute, for AVX2, chosen at run time where the processor has
// it. Neither is allowed to fuse a multiply and an add (no FMA in either
// target), so that the blocked results keep the single products' rounding.
#include "dots.h"

#include <cstring>

#include "common/inline.h"

#if defined(__GNUC__)
#define QX_VECTORS 1
#if defined(__x86_64__)
// The target attribute and the processor test below are for x86, so other machines keep to the
// baseline build.
#define QX_AVX2 1
#endif
#endif

namespace qx {
namespace {

#if defined(QX_VECTORS)
typedef double Lanes __attribute__((vector_size(32)));

// Four doubles from p, which need not be aligned.
#define QX_LOAD(x, p) std::memcpy(&(x), (p), sizeof(Lanes))

// Lane k of every sum belongs to the start at v + k. Full blocks send group g to sum g mod 4 and
// the groups left over go to a0, as in dot: with n = 6, a0 takes groups 0, 4 and 5, and the other
// sums one each. Inlining lets the caller's target decide the instructions.
QD_ALWAYS_INLINE void dot4_body(const double* w, const std::int32_t* shift, std::size_t n,
                                const double* v, double* out) {
    Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, x0, x1, x2, x3;
    std::size_t g = 0;
    for (; g + 4 <= n; g += 4) {
        QX_LOAD(x0, v + shift[g]);
        QX_LOAD(x1, v + shift[g + 1]);
        QX_LOAD(x2, v + shift[g + 2]);
        QX_LOAD(x3, v + shift[g + 3]);
        a0 += w[g] * x0;
        a1 += w[g + 1] * x1;
        a2 += w[g + 2] * x2;
        a3 += w[g + 3] * x3;
    }
    for (; g < n; ++g) {
        QX_LOAD(x0, v + shift[g]);
        a0 += w[g] * x0;
    }
    const Lanes sum = (a0 + a1) + (a2 + a3);
    std::memcpy(out, &sum, sizeof sum);
}

// x and v may be the same array, as in carry_up: x is loaded once before the first store, and
// shifts of at least 4 keep the stores off it. The groups go one after another because their
// targets can overlap: shifts 4 and 6 both add to v[6] and v[7].
QD_ALWAYS_INLINE void scatter4_body(const double* w, const std::int32_t* shift, std::size_t n,
                                    const double* x, double* v) {
    Lanes here, to;
    QX_LOAD(here, x);
    for (std::size_t g = 0; g < n; ++g) {
        double* at = v + shift[g];
        QX_LOAD(to, at);
        to += here * w[g];
        std::memcpy(at, &to, sizeof to);
    }
}

void dot4_vector(const double* w, const std::int32_t* shift, std::size_t n, const double* v,
                 double* out) {
    dot4_body(w, shift, n, v, out);
}
void scatter4_vector(const double* w, const std::int32_t* shift, std::size_t n, const double* x,
                     double* v) {
    scatter4_body(w, shift, n, x, v);
}
#else
void dot4_vector(const double* w, const std::int32_t* shift, std::size_t n, const double* v,
                 double* out) {
    for (int k = 0; k < 4; ++k) out[k] = dot(w, shift, n, v + k);
}
void scatter4_vector(const double* w, const std::int32_t* shift, std::size_t n, const double* x,
                     double* v) {
    // Here x is read again for each group, so where x and v are one array the shifts must be at
    // least 4.
    for (std::size_t g = 0; g < n; ++g)
        for (int k = 0; k < 4; ++k) v[shift[g] + k] += x[k] * w[g];
}
#endif

#if defined(QX_AVX2)
__attribute__((target("avx2"))) void dot4_avx2(const double* w, const std::int32_t* shift,
                                               std::size_t n, const double* v, double* out) {
    dot4_body(w, shift, n, v, out);
}
__attribute__((target("avx2"))) void scatter4_avx2(const double* w, const std::int32_t* shift,
                                                   std::size_t n, const double* x, double* v) {
    scatter4_body(w, shift, n, x, v);
}

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

bool kernel_runs(Kernel k) {
#if defined(QX_AVX2)
    // Asked of the processor on the first call; later calls read the kept answer.
    static const bool avx2 = has_avx2();
#else
    constexpr bool avx2 = false;
#endif
    return k != Kernel::avx2 || avx2;
}

Kernel best_kernel() { return kernel_runs(Kernel::avx2) ? Kernel::avx2 : Kernel::blocked; }

// Sets the rounding that dot4 has to match: the four sums, the place of the leftovers and the last
// additions must stay the same in both. With n = 0 the result is 0.
double dot(const double* w, const std::int32_t* shift, std::size_t n, const double* v) {
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    std::size_t g = 0;
    for (; g + 4 <= n; g += 4) {
        a0 += w[g] * v[shift[g]];
        a1 += w[g + 1] * v[shift[g + 1]];
        a2 += w[g + 2] * v[shift[g + 2]];
        a3 += w[g + 3] * v[shift[g + 3]];
    }
    for (; g < n; ++g) a0 += w[g] * v[shift[g]];
    return (a0 + a1) + (a2 + a3);
}

void dot4(Kernel k, const double* w, const std::int32_t* shift, std::size_t n, const double* v,
          double* out) {
#if defined(QX_AVX2)
    // The caller must have asked kernel_runs first, as AVX2 code faults on a processor without it.
    // Any other kernel takes the baseline path.
    if (k == Kernel::avx2) return dot4_avx2(w, shift, n, v, out);
#endif
    (void)k;
    dot4_vector(w, shift, n, v, out);
}

void scatter4(Kernel k, const double* w, const std::int32_t* shift, std::size_t n, const double* x,
              double* v) {
#if defined(QX_AVX2)
    if (k == Kernel::avx2) return scatter4_avx2(w, shift, n, x, v);
#endif
    (void)k;
    scatter4_vector(w, shift, n, x, v);
}

}  // namespace qx
