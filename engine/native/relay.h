// The worker threads of one base-unit search, kept running from one chip's
// estimate to the next.
//
// Each estimate of a search spreads its sessions over the cores as on its
// own (spread.h): its chains are its own, from its own first session, and
// its answer and the generator's state are the single thread's. What the
// relay adds is the threads: a parked thread takes a while to wake (a tenth
// of a millisecond or more on a loaded machine, as long as the whole
// estimate of a large chip), and an estimate on its own wakes its workers,
// and waits for them to go back, every time. In a search they stay awake
// between the chips instead, each waiting (yielding its processor) for its
// chain of the next estimate, and go back to the pool when the search ends,
// or when no estimate has come for a while (the search's own Python
// operations between two chips, a signal handler, say, took long).
#pragma once

#include <atomic>

#include "workers.h"

namespace qd {
namespace native {

class Crew;

class Relay {
public:
    static constexpr int kThreads = kPoolThreads;

    Relay() = default;
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Has chains 1..n of `crew` played (Crew::play_chain) on the relay's
    // threads, waking or starting them where needed; returns m, the chains
    // handed out (1..m; fewer than n when no thread could be had). Each
    // played chain is followed by running->fetch_sub(1), the thread's last
    // touch of the crew; *running must be m or more before the call.
    int run(Crew* crew, int n, std::atomic<int>* running);

private:
    // A thread's place: its state, and the chain it is handed.
    struct alignas(64) Seat {
        std::atomic<int> state{0};  // kGone, kWaiting or kHanded
        Crew* crew = nullptr;       // with kHanded: the crew whose chain k it plays
        std::atomic<int>* running = nullptr;
        Relay* relay = nullptr;
        int k = 0;
    };
    static constexpr int kGone = 0, kWaiting = 1, kHanded = 2;

    static void seated(void* seat, int unused);
    void serve(Seat& seat);

    Seat seats_[kThreads + 1];  // seat k plays chain k (seat 0 unused)
    std::atomic<bool> quit_{false};
    std::atomic<int> alive_{0};  // threads in serve() (their pool job not yet returned)
};

}  // namespace native
}  // namespace qd
