// The speculative chains of the multi-core estimate (spread.h).
//
// The outputs an estimate draws are fixed by the generator's state at the
// call's start; only where each session starts depends on the sessions
// before. A chain plays sessions one after another from a guessed output
// position, on a worker thread, on its own copy of the generator (never the
// interpreter's: a worker touches no Python object), and records where each
// of its sessions ended, its rounds and its answer. Once a chain's session
// starts where another chain's did, the two play the same sessions from
// there, draw for draw; so a chain stops at its first session start that
// the next chain has recorded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mt19937.h"
#include "plan.h"
#include "workers.h"

namespace qd {
namespace native {

// An output position: twists * N + index of the generator (mt19937.h), the
// blocks counted from the call's first session.
inline std::uint64_t position_of(const Mt19937& mt) {
    return mt.twists * Mt19937::N + static_cast<std::uint64_t>(mt.index);
}

struct ChainRecord {
    std::uint64_t end;     // the position after the session's last draw
    std::uint64_t rounds;  // the rounds it played
    std::uint64_t yes;     // 1 when it reached the goal
};

class alignas(64) Chain {
public:
    // A chain of up to `capacity` sessions from `begin`; false when the
    // memory for its records could not be had.
    bool prepare(std::uint64_t begin, long capacity);

    std::uint64_t begin() const { return begin_; }
    // The sessions published so far (their records may be read): a few at
    // a time, so that the line the reader polls is not written after every
    // short session.
    long published() const { return published_.load(std::memory_order_acquire); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    const ChainRecord& record(long i) const { return records_[i]; }

    // The index i <= *published (published(), read once) of the session
    // that starts at `at` (session 0 at begin(), session i at the end of
    // session i - 1), or -1 when no published start is `at`. *cursor: the
    // caller's place from one look to the next, 0 at first, for positions
    // that never go back (the search goes on from there).
    long find(std::uint64_t at, long* cursor, long* published) const;

    // The worker's loop: sessions from begin() on `origin`'s stream (words
    // and index at position origin.index, twists 0) until *stop, the
    // capacity, a session that leaves its plan, or a start that `next`
    // (nullable) has recorded.
    void play(const Plans& plan, const Mt19937& origin, const Chain* next,
              const std::atomic<bool>* stop);
    // A chain whose thread could not be started: no sessions, finished.
    void abandon() { finished_.store(true, std::memory_order_release); }

private:
    std::uint64_t start(long i) const { return i == 0 ? begin_ : records_[i - 1].end; }

    std::uint64_t begin_ = 0;
    long capacity_ = 0;
    std::unique_ptr<ChainRecord[]> records_;
    // On a line of their own: the worker writes them after every session,
    // while the others read begin() and the records.
    alignas(64) std::atomic<long> published_{0};
    std::atomic<bool> finished_{false};
};

class Relay;

// The workers of one call: chains 1..count() (chain 0 is the calling
// thread's own play) on the pool's threads, or on those of a search's relay
// (relay.h), started together, and stopped and waited for when the crew
// goes, on every way out of the call.
class Crew {
public:
    static constexpr int kMaxThreads = kPoolThreads + 1;

    // `origin`: the generator at the call's first session (twists 0).
    Crew(const Plans& plan, const Mt19937& origin) : plan_(plan), origin_(origin) {}
    ~Crew() { stop(); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Chains 1..threads-1, chain k from origin.index + offset[k - 1]
    // (offsets increasing), each of up to `capacity` sessions, on the
    // relay's threads (nullable: the pool's); false (none started) when
    // their memory could not be had.
    bool start(int threads, const std::uint64_t* offset, long capacity, Relay* relay);
    void stop();
    // A worker's part: plays chain k.
    void play_chain(int k);

    int count() const { return count_; }
    const Chain& chain(int k) const { return chains_[k - 1]; }

private:
    static void run(void* crew, int k);

    const Plans& plan_;
    const Mt19937 origin_;
    // On a line of their own, never written while the chains play (every
    // chain reads stop_ after each session): the crew lives among the
    // calling thread's busiest variables.
    alignas(64) std::atomic<bool> stop_{false};
    std::unique_ptr<Chain[]> chains_;
    std::atomic<int> running_{0};  // chains whose thread has not yet returned
    int count_ = 0;
};

}  // namespace native
}  // namespace qd
