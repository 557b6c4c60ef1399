/*
 * Solves the states of one group together, where they can lead back to one another and no order of
 * single steps would do. One solver finds each member's chance of reaching the goal, with an error
 * bound, and needs the values of the states outside the group beforehand. The other finds the
 * expected visits from the inflow already stored for the members, and uses the transposed matrix.
 * Both overwrite the members' entries in the caller's vectors.
 */
#include "live_group.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "dense_lu.h"

namespace qx {
namespace live {
namespace {

constexpr double kUlp = 1.0 / 9007199254740992.0;  // 2**-53

using Where = std::unordered_map<std::int32_t, std::size_t>;

Where where_of(const std::int32_t* members, std::size_t n) {
    Where where;
    where.reserve(2 * n);
    for (std::size_t k = 0; k < n; ++k) where.emplace(members[k], k);
    return where;
}

// I - Q (row k: member k's chances) and the right-hand sides [b, 1].
struct System {
    std::vector<double> a, rhs;
    double worst = 0;  // the largest error of the states outside the group it leads to
};

System value_system(const std::int32_t* members, std::size_t n, const Where& where,
                    const std::vector<Edge>& edges, const std::vector<double>& value,
                    const std::vector<double>& error) {
    System s{std::vector<double>(n * n, 0.0), std::vector<double>(2 * n, 0.0)};
    for (std::size_t k = 0; k < n; ++k) {
        // Entries are added, not assigned, because a member may lead to itself or have both
        // outcomes reach one state.
        s.a[k * n + k] += 1.0;
        s.rhs[2 * k + 1] = 1.0;
        const Edge& e = edges[members[k]];
        for (int d = 0; d < e.count(); ++d) {
            const std::int32_t j = e.to[d];
            if (j == kYes) {
                s.rhs[2 * k] += e.chance[d];
            } else if (j == kNo) {
                continue;
            } else if (auto it = where.find(j); it != where.end()) {
                s.a[k * n + it->second] += -e.chance[d];
            } else {
                // A state outside the group is already solved, so it enters as a constant. Its
                // error is weighted by a chance, so the largest such error passes on without
                // growing.
                s.rhs[2 * k] += e.chance[d] * value[j];
                s.worst = std::max(s.worst, error[j]);
            }
        }
    }
    return s;
}

// max |b - A x| over the rows, A given as the members' edges.
double residual(const std::int32_t* members, std::size_t n, const Where& where,
                const std::vector<Edge>& edges, const std::vector<double>& b,
                const std::vector<double>& x) {
    double most = 0;
    for (std::size_t k = 0; k < n; ++k) {
        double ax = x[2 * k];
        const Edge& e = edges[members[k]];
        for (int d = 0; d < e.count(); ++d) {
            if (e.to[d] < 0) continue;
            if (auto it = where.find(e.to[d]); it != where.end())
                ax -= e.chance[d] * x[2 * it->second];
        }
        most = std::max(most, std::fabs(b[k] - ax));
    }
    return most;
}

}  // namespace

bool solve_group(const std::int32_t* members, std::int64_t count, const std::vector<Edge>& edges,
                 std::vector<double>* value, std::vector<double>* error) {
    if (count > kDenseLimit) return false;
    const auto n = static_cast<std::size_t>(count);
    const Where where = where_of(members, n);
    System s = value_system(members, n, where, edges, *value, *error);
    // dense_solve leaves the solution in rhs, so the right-hand side is copied first for the
    // residual.
    std::vector<double> b(n);
    for (std::size_t k = 0; k < n; ++k) b[k] = s.rhs[2 * k];
    dense_solve(s.a, n, s.rhs, 2);
    const double res = residual(members, n, where, edges, b, s.rhs);
    double rounds = 0;
    // The second solution is each member's expected number of steps inside the group, and its
    // largest entry is how far a residual can be magnified. A lone state repeating with chance 0.5
    // gives 2. The factor 1.01 leaves room for rounding in this figure itself.
    for (std::size_t k = 0; k < n; ++k) rounds = std::max(rounds, s.rhs[2 * k + 1]);
    rounds *= 1.01;
    // Every row has at most three entries: 8 ulps cover the residual's own
    // rounding, and the answer is a probability, clipped to [0, 1].
    const double bound = s.worst + rounds * (res + 8 * kUlp);
    for (std::size_t k = 0; k < n; ++k) {
        (*value)[members[k]] = std::min(1.0, std::max(0.0, s.rhs[2 * k]));
        (*error)[members[k]] = bound;
    }
    return true;
}

void solve_inflow(const std::int32_t* members, std::int64_t count, const std::vector<Edge>& edges,
                  std::vector<double>* visits) {
    const auto n = static_cast<std::size_t>(count);
    const Where where = where_of(members, n);
    std::vector<double> a(n * n, 0.0), rhs(n);
    for (std::size_t k = 0; k < n; ++k) {
        a[k * n + k] += 1.0;
        rhs[k] = (*visits)[members[k]];
        const Edge& e = edges[members[k]];
        for (int d = 0; d < e.count(); ++d) {
            if (e.to[d] < 0) continue;
            // Row and column are swapped against value_system: a member's visits are its inflow
            // plus what other members send it. With A to B at 0.5, B to A at 0.4 and an inflow of
            // 1 at A, A gets 1.25 visits and B 0.625.
            if (auto it = where.find(e.to[d]); it != where.end())
                a[it->second * n + k] += -e.chance[d];
        }
    }
    dense_solve(a, n, rhs, 1);
    // Expected visits cannot be negative, so a result pushed below zero by rounding becomes 0.
    for (std::size_t k = 0; k < n; ++k) (*visits)[members[k]] = std::max(0.0, rhs[k]);
}

}  // namespace live
}  // namespace qx
