// The search's worker threads (relay.h).
#include "relay.h"

#include "chains.h"

namespace qd {
namespace native {
namespace {

// The turns (relax(), workers.h) a thread waits for its next chain before
// it goes back to the pool: about a millisecond when the processor has
// nothing else to run, far longer than the search's own steps between two
// estimates take, and it is given up at once to any other thread that can
// run.
constexpr long kWaitingTurns = 4096;

}  // namespace

Relay::~Relay() {
    quit_.store(true, std::memory_order_release);
    while (alive_.load(std::memory_order_acquire) > 0) relax();
}

int Relay::run(Crew* crew, int n, std::atomic<int>* running) {
    if (n > kThreads) n = kThreads;
    int m = 0;
    for (int k = 1; k <= n; ++k, ++m) {
        Seat& s = seats_[k];
        // The chains of the last crew have all been played (it waited for
        // them): every seat waits, or has gone.
        s.crew = crew;
        s.running = running;
        int waiting = kWaiting;
        if (s.state.compare_exchange_strong(waiting, kHanded, std::memory_order_acq_rel)) continue;
        // No thread there: one from the pool, handed its chain before it starts.
        s.relay = this;
        s.k = k;
        s.state.store(kHanded, std::memory_order_relaxed);
        alive_.fetch_add(1, std::memory_order_relaxed);
        if (pool_run(seated, &s, 1, &alive_) == 1) continue;
        alive_.fetch_sub(1, std::memory_order_relaxed);
        s.state.store(kGone, std::memory_order_relaxed);
        break;
    }
    return m;
}

void Relay::seated(void* seat, int) {
    Seat& s = *static_cast<Seat*>(seat);
    s.relay->serve(s);
}

void Relay::serve(Seat& s) {
    long turns = 0;
    for (;;) {
        if (s.state.load(std::memory_order_acquire) == kHanded) {
            Crew* crew = s.crew;
            std::atomic<int>* running = s.running;
            // Waiting again before the chain's end is told: the next crew
            // hands its chain only once this one has been played.
            s.state.store(kWaiting, std::memory_order_relaxed);
            crew->play_chain(s.k);
            running->fetch_sub(1, std::memory_order_release);
            turns = 0;
            continue;
        }
        if (quit_.load(std::memory_order_acquire) || ++turns > kWaitingTurns) {
            int waiting = kWaiting;
            if (s.state.compare_exchange_strong(waiting, kGone, std::memory_order_acq_rel)) return;
            continue;  // handed a chain meanwhile
        }
        relax();
    }
}

}  // namespace native
}  // namespace qd
