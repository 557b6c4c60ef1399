/*
 * Walks a chain's states depth first with its own stack of frames instead of recursion, and
 * computes the chance of the goal from each state on the way back. enter gives a state its id,
 * edge and frame, run follows the edges and tracks the lowest open id each state reaches, and
 * close takes a finished group off the stack and solves it. Groups close after those they lead to,
 * so the values a solve needs from outside its group are already final.
 */
#include "live_walk.h"

#include "live_group.h"
#include "live_ids.h"

namespace qx {
namespace live {
namespace {

constexpr double kUlp = 1.0 / 9007199254740992.0;  // 2**-53
// fl(p1*v1 + p2*v2) with p rounded: at most 4 roundings of values <= 1.
constexpr double kStepError = 4 * kUlp;

struct Frame {
    std::int32_t id;
    int next;  // the edge to take next
    State after[2];
};

class Walker {
public:
    Walker(const Chain& chain, std::int64_t cap, Work& work, Walked* out)
        : chain_(chain), cap_(cap), work_(work), out_(*out), ids_(states_) {}
    WalkRun run(std::int64_t* states);

private:
    bool enter(const State& s);
    void close(std::int32_t root);
    void solve_one(std::int32_t i);
    const Chain& chain_;
    std::int64_t cap_;
    Work& work_;
    Walked& out_;
    std::vector<State> states_;
    StateIds ids_;
    // low_[i] is the lowest open id known to be reachable from i; stack_ holds the ids whose group
    // is not closed yet, in the order of their entry.
    std::vector<std::int32_t> low_, stack_;
    std::vector<bool> open_;
    std::vector<Frame> frames_;
    bool too_wide_ = false;
};

// Gives `s` the next id and a frame; false past the cap.
bool Walker::enter(const State& s) {
    if (std::int64_t(states_.size()) >= cap_) return false;
    const auto i = static_cast<std::int32_t>(states_.size());
    states_.push_back(s);
    // add files the last state of states_, so the push must come first.
    ids_.add();
    low_.push_back(i);
    open_.push_back(true);
    stack_.push_back(i);
    out_.value.push_back(0.0);
    out_.error.push_back(0.0);
    const Step st = chain_.step(s);
    Edge e{st.stop, s.level, s.balance, st.amount, {1.0, 0.0}, {s.balance, s.balance}, {kNo, kNo}};
    if (st.stop == Stop::none) {
        e.chance[0] = st.hit;
        e.chance[1] = st.miss;
        e.after[0] = st.won;
        e.after[1] = st.lost;
        // The 0 is only a placeholder: run overwrites it with the successor's id when it takes the
        // edge.
        e.to[0] = st.hit_settles ? kYes : 0;
        e.to[1] = st.miss_settles ? kYes : 0;
    }
    out_.edges.push_back(e);
    frames_.push_back(Frame{i, 0, {st.after_hit, st.after_miss}});
    return true;
}

WalkRun Walker::run(std::int64_t* states) {
    if (!enter(chain_.start())) return *states = 0, WalkRun::over_cap;
    while (!frames_.empty()) {
        Frame& f = frames_.back();
        const std::int32_t i = f.id;
        Edge& e = out_.edges[i];
        if (f.next < e.count()) {
            const int k = f.next++;
            if (e.stop != Stop::none || e.to[k] == kYes) continue;
            const State next = f.after[k];  // `f` moves when a frame is pushed
            const std::int32_t j = ids_.find(next);
            if (j >= 0) {
                e.to[k] = j;
                // Only an open j can lie in i's group; a closed one is solved and must not lower
                // low_.
                if (open_[j] && j < low_[i]) low_[i] = j;
                continue;
            }
            // Set before enter, whose push may move the edges and leave `e` dangling; the size is
            // the id enter will give.
            e.to[k] = static_cast<std::int32_t>(states_.size());
            if (work_.tick(-1) < 0) return WalkRun::error;
            if (!enter(next)) return *states = std::int64_t(states_.size()), WalkRun::over_cap;
            continue;
        }
        frames_.pop_back();
        if (!frames_.empty()) {
            const std::int32_t parent = frames_.back().id;
            if (low_[i] < low_[parent]) low_[parent] = low_[i];
        }
        if (low_[i] == i) close(i);
        if (too_wide_) return WalkRun::too_wide;
    }
    *states = std::int64_t(states_.size());
    return WalkRun::walked;
}

// The group is the root and what lies above it: with 0, 1, 2, 3 on the stack and root 2, members 2
// and 3 leave and 0, 1 stay.
void Walker::close(std::int32_t root) {
    std::size_t at = stack_.size() - 1;
    while (stack_[at] != root) --at;
    const auto n = static_cast<std::int64_t>(stack_.size() - at);
    out_.group_at.push_back(std::int64_t(out_.members.size()));
    for (std::size_t k = at; k < stack_.size(); ++k) {
        open_[stack_[k]] = false;
        out_.members.push_back(stack_[k]);
    }
    stack_.resize(at);
    if (n == 1) return solve_one(root);
    if (n > out_.largest) out_.largest = n;
    const std::int32_t* members = out_.members.data() + out_.group_at.back();
    if (!solve_group(members, n, out_.edges, &out_.value, &out_.error)) too_wide_ = true;
}

// Solves a state alone in its group, where an edge may still lead back to itself: 0.5 to itself
// and 0.5 to a state worth 0.4 give 0.2 / (1 - 0.5) = 0.4.
void Walker::solve_one(std::int32_t i) {
    std::vector<double>& value = out_.value;
    std::vector<double>& error = out_.error;
    const Edge& e = out_.edges[i];
    double total = 0.0, worst = 0.0, repeat = 0.0;
    for (int k = 0; k < e.count(); ++k) {
        const std::int32_t j = e.to[k];
        if (j == kYes) {
            total += e.chance[k];
        } else if (j == i) {
            repeat += e.chance[k];
        } else if (j != kNo) {
            total += e.chance[k] * value[j];
            if (error[j] > worst) worst = error[j];
        }
    }
    if (repeat != 0) {
        // v = total + repeat * v; the division keeps the weights' sum <= 1
        value[i] = total / (1.0 - repeat);
        // The weights sum to at most 1, so the worst successor's error is not scaled; the rounding
        // grows with the expected passes, to 16 * kUlp at repeat 0.5.
        error[i] = worst + 8 * kUlp / (1.0 - repeat);
    } else {
        value[i] = total;
        error[i] = worst + kStepError;
    }
}

}  // namespace

WalkRun walk(const Chain& chain, std::int64_t cap, Work& work, Walked* out, std::int64_t* states) {
    Walker w(chain, cap, work, out);
    const WalkRun r = w.run(states);
    // The closing entry lets group k be read as members from group_at[k] up to group_at[k + 1],
    // the last group included.
    if (r == WalkRun::walked) out->group_at.push_back(std::int64_t(out->members.size()));
    return r;
}

}  // namespace live
}  // namespace qx
