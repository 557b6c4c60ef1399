// The speculative chains (chains.h): a worker's sessions and their records.
#include "chains.h"

#include <cstring>
#include <new>

#include "play.h"
#include "relay.h"
#include "workers.h"

namespace qd {
namespace native {
namespace {

const bool kNeverStop = false;

// Sessions a chain plays between two publications of its records.
constexpr long kPublishEvery = 8;

// A worker's pause: nothing of the interpreter's to hand back or look at.
// It ends the session (as a hand-over, which the chain does not record) as
// soon as the call needs the worker no more, and makes a session that
// leaves its plan end without raising: the calling thread plays that
// session itself and raises there.
struct ChainPause {
    const std::atomic<bool>* stop;
    Paused operator()(std::uint64_t) const {
        return stop->load(std::memory_order_relaxed) ? Paused::handed_over : Paused::go_on;
    }
    int hand_back() const { return -1; }
};

// The generator at `at`, from the stream of `origin`; false when the call
// needed the chain no more before it got there (far positions of long
// sessions take a while).
bool seek(const Mt19937& origin, std::uint64_t at, const std::atomic<bool>* stop, Mt19937* mt) {
    std::memcpy(mt->mt, origin.mt, sizeof mt->mt);
    mt->twists = 0;
    const std::uint64_t block = at / Mt19937::N;
    while (mt->twists < block) {
        mt->twist();
        if (mt->twists % 256 == 0 && stop->load(std::memory_order_relaxed)) return false;
    }
    mt->index = static_cast<int>(at - block * Mt19937::N);
    mt->loaded_keyed();
    return true;
}

}  // namespace

bool Chain::prepare(std::uint64_t begin, long capacity) {
    begin_ = begin;
    capacity_ = capacity;
    records_.reset(new (std::nothrow) ChainRecord[capacity > 0 ? capacity : 1]);
    return records_ != nullptr;
}

long Chain::find(std::uint64_t at, long* cursor, long* published) const {
    const long n = published_.load(std::memory_order_acquire);  // starts 0..n are known
    *published = n;
    if (at < begin_) return -1;
    // The least i >= *cursor with start(i) >= at (or n): a step or two from
    // the last look as a rule, else a binary search over the rest.
    long lo = *cursor;
    for (int step = 0; step < 4 && lo < n && start(lo) < at; ++step) ++lo;
    if (lo < n && start(lo) < at) {
        long hi = n;
        while (lo < hi) {
            const long mid = lo + (hi - lo) / 2;
            if (start(mid) < at)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    *cursor = lo;
    return start(lo) == at ? lo : -1;
}

void Chain::play(const Plans& plan, const Mt19937& origin, const Chain* next,
                 const std::atomic<bool>* stop) {
    Mt19937 mt;
    ChainPause pause{stop};
    std::uint64_t rounds = 0;
    SessionPoint unused;
    long n = 0, cursor = 0, next_published = 0;
    const bool there = seek(origin, begin_, stop, &mt);
    for (std::uint64_t at = begin_;
         there && n < capacity_ && !stop->load(std::memory_order_relaxed);) {
        // Joined: the next chain plays on from here.
        if (next && at >= next->begin() && next->find(at, &cursor, &next_published) >= 0) break;
        Batch one{1, &kNeverStop, &unused};
        const std::uint64_t before = rounds;
        if (native::play(plan, mt, &rounds, pause, &one) != Run::finished) break;
        at = position_of(mt);
        records_[n] = ChainRecord{at, rounds - before, static_cast<std::uint64_t>(one.yes)};
        if (++n % kPublishEvery == 0) published_.store(n, std::memory_order_release);
    }
    published_.store(n, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
}

bool Crew::start(int threads, const std::uint64_t* offset, long capacity, Relay* relay) {
    const int n = (threads < kMaxThreads ? threads : kMaxThreads) - 1;
    if (n <= 0) return false;
    chains_.reset(new (std::nothrow) Chain[n]);
    if (!chains_) return false;
    for (int k = 1; k <= n; ++k)
        if (!chains_[k - 1].prepare(origin_.index + offset[k - 1], capacity)) return false;
    count_ = n;
    running_.store(n, std::memory_order_relaxed);
    const int started = relay ? relay->run(this, n, &running_) : pool_run(run, this, n, &running_);
    // The chains no thread took: none of their sessions is ever recorded.
    for (int k = started + 1; k <= n; ++k) chains_[k - 1].abandon();
    running_.fetch_sub(n - started, std::memory_order_relaxed);
    return true;
}

void Crew::run(void* crew, int k) { static_cast<Crew*>(crew)->play_chain(k); }

void Crew::play_chain(int k) {
    const Chain* next = k < count_ ? &chains_[k] : nullptr;
    chains_[k - 1].play(plan_, origin_, next, &stop_);
}

void Crew::stop() {
    stop_.store(true, std::memory_order_relaxed);
    while (running_.load(std::memory_order_acquire) > 0) relax();
}

}  // namespace native
}  // namespace qd
