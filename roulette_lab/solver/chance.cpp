// The chance of the goal, swept from the target down.
//
// v[i], the chance from start B = balance(i), is the sum over the groups
// open at B of weight * v[i + shift] (past the target v is 1), divided by
// 1 minus the weight of the resets onto B itself. Every shift is at least
// 1, so each v[i] needs only values above it.
//
// The error bound. Each v[i] is a dot product of at most n terms summed in
// four lanes: its rounding error is at most (n / 4 + 4) u times the sum of
// the terms, which is at most 1 (u = 2**-53). The weights carry at most
// `roundings` roundings of their own, each a relative u (the chances 16/37,
// ... included), and the division adds a few more. Call the largest of
// these local errors d. The error of v[i] is its local error plus at most
// the largest error among the values it reads, since its weights, divided
// as it divides them, sum to at most 1; and every value read lies at least
// the smallest shift above. Hence the error from the first start is at most
// d times the longest such chain, ceil(count / smallest shift) + 1.
#include <algorithm>
#include <cmath>

#include "passes.h"

namespace qx {
namespace {

constexpr double kUnit = 1.0 / 9007199254740992.0;  // 2**-53

double clamped(double sum, double keep) { return std::min(1.0, std::max(0.0, sum / keep)); }

}  // namespace

// Where the weights at balance(i) hold down to balance(i - 3) (dots.h),
// the four starts i - 3 .. i are one step.
int chance(const Sweep& s, Work& work, Chance* out) {
    std::vector<double> v(static_cast<std::size_t>(s.count) + s.widest + 1, 1.0);
    Weights weights(s, /*from_top=*/true);
    const bool blocks = s.blocks();
    double local = 0;
    for (std::int64_t i = s.count - 1; i >= 0;) {
        if (work.tick(double(s.count - i) / double(s.count)) < 0) return -1;
        const std::size_t n = weights.at(s.balance(i));
        const double keep = 1.0 - weights.still();
        if (blocks && i >= 3 && s.balance(i - 3) >= weights.held_from()) {
            double sum[4];
            dot4(s.kernel, weights.w(), s.shift.data(), n, v.data() + (i - 3), sum);
            for (int k = 0; k < 4; ++k)
                v[static_cast<std::size_t>(i - 3 + k)] = clamped(sum[k], keep);
            i -= 4;
        } else {
            const double sum = dot(weights.w(), s.shift.data(), n, v.data() + i);
            v[static_cast<std::size_t>(i)] = clamped(sum, keep);
            i -= 1;
        }
        const double err = (double(n) / 4 + 8 + 2.0 * (s.roundings + 4)) * kUnit / keep;
        local = std::max(local, err);
    }
    std::int32_t least = s.shift.empty() ? 1 : *std::min_element(s.shift.begin(), s.shift.end());
    const double chain = std::ceil(double(s.count) / double(std::max(least, 1))) + 1;
    out->probability = v[0];
    out->error_bound = local * chain;
    return 0;
}

}  // namespace qx
