// The queue of the worker pool (workers.h), one for both platforms: which
// parked thread is handed which job, and a parked thread's turn of taking
// and running its jobs. The platforms' files (workers_posix.cpp,
// workers_windows.cpp) keep only their primitives: the threads, the pool's
// lock and each thread's wake-up, handed in here as calls. Everything here
// runs with the pool's lock held, but the jobs themselves.
#pragma once

#include <atomic>

#include "workers.h"

namespace qd {
namespace native {

// fn(arg, k), then running->fetch_sub(1): the thread's last touch of the
// job, after which the caller may let its memory go.
struct Job {
    void (*fn)(void*, int) = nullptr;
    void* arg = nullptr;
    int k = 0;
    std::atomic<int>* running = nullptr;

    void run() const { fn(arg, k); }
    void done() const { running->fetch_sub(1, std::memory_order_release); }
};

// What the queue keeps of a parked thread; each platform's slot adds its
// thread's and its wake-up's handles.
struct Parked {
    bool quit = false;     // the thread is to end (POSIX: before a fork)
    bool busy = false;     // handed a job that has not returned
    bool has_job = false;  // a job waits to be taken
    Job job;
};

// The pool's parked threads (Slot: a Parked of the platform's), at most
// kPoolThreads; process-wide, with the pool's lock.
template <class Slot>
class WorkQueue {
public:
    // Hands fn(arg, k), k = 1..n, to idle slots, and to new ones from
    // make() (a slot with its thread started, or nullptr when none can be
    // had) where none is idle and the queue has room; wake(slot) tells each
    // of its job. Returns m, the number handed out.
    template <class Make, class Wake>
    int hand_out(void (*fn)(void*, int), void* arg, int n, std::atomic<int>* running, Make make,
                 Wake wake) {
        int k = 0;
        while (k < n) {
            Slot* s = idle_slot(make);
            if (!s) break;
            ++k;
            s->busy = s->has_job = true;
            s->job = Job{fn, arg, k, running};
            wake(s);
        }
        return k;
    }

    // A parked thread's turn: waits (wait(s) returns with the lock held
    // again, woken or not) for a job or the word to end, and runs each job
    // with the lock let go (unlock(), then lock()). Returns, the lock
    // held, once s is to end.
    template <class Wait, class Unlock, class Lock>
    static void serve(Slot* s, Wait wait, Unlock unlock, Lock lock) {
        for (;;) {
            while (!s->has_job && !s->quit) wait(s);
            if (s->quit) return;
            s->has_job = false;
            const Job job = s->job;
            unlock();
            job.run();
            lock();
            // Idle before the job is told it is done, so that a fork right
            // after it finds this thread idle, and ends it.
            s->busy = false;
            job.done();
        }
    }

    // Takes the idle slots out of the queue into `out` (room for
    // kPoolThreads), the busy ones kept in their order; their number.
    int take_idle(Slot** out) {
        int n = 0, kept = 0;
        for (int i = 0; i < count_; ++i) {
            Slot* s = slots_[i];
            if (s->busy) {
                slots_[kept++] = s;
            } else {
                out[n++] = s;
            }
        }
        count_ = kept;
        return n;
    }

    // Empties the queue without a look at its slots (a forked child's:
    // their threads are the parent's).
    void forget() { count_ = 0; }

private:
    template <class Make>
    Slot* idle_slot(Make make) {
        for (int i = 0; i < count_; ++i)
            if (!slots_[i]->busy) return slots_[i];
        if (count_ == kPoolThreads) return nullptr;
        Slot* s = make();
        if (s) slots_[count_++] = s;
        return s;
    }

    Slot* slots_[kPoolThreads] = {};
    int count_ = 0;
};

}  // namespace native
}  // namespace qd
