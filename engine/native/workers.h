// The worker threads of the multi-core estimate (spread.h): plain native
// threads that never touch the interpreter, kept parked between calls
// (starting a thread can cost milliseconds, more than a whole estimate),
// and the number of processors this process may run on. One file per
// platform (workers_posix.cpp, workers_windows.cpp): the Windows build's
// compiler has no std::thread.
#pragma once

#include <atomic>

namespace qd {
namespace native {

// The most threads the pool keeps (across every call running at once).
constexpr int kPoolThreads = 63;

// Hands fn(arg, k), k = 1..n, to parked threads of the pool, starting new
// ones where none is idle; returns m, the number handed out (fn runs for
// k = 1..m only; fewer than n when no thread could be had). Each run of
// fn is followed by running->fetch_sub(1), the thread's last touch of the
// job, so the caller knows when its memory may go: *running must be m or
// more before the call.
int pool_run(void (*fn)(void* arg, int k), void* arg, int n, std::atomic<int>* running);

// One step of a wait for another thread: gives up the rest of the time
// slice, so that a worker sharing the processor runs.
void relax();

// The processors this process may run on (its CPU affinity where the
// system has one), at least 1.
int usable_cores();

}  // namespace native
}  // namespace qd
