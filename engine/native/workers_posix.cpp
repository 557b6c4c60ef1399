// The worker pool on POSIX systems: pthreads, one condition variable per
// parked thread under the pool's lock, around the shared queue
// (work_queue.h); the affinity mask where the system has one (Linux), else
// the processors online.
// fork() ends the parked threads first (they come back with the next call
// that needs them): the interpreter warns of a fork in a process that
// runs other threads, rightly so for threads of its own, and a parked
// worker should not be one. A child has none of the parent's threads: it
// starts an empty pool of its own.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <new>

#include "work_queue.h"
#include "workers.h"

namespace qd {
namespace native {
namespace {

struct Slot : Parked {
    pthread_t id;
    pthread_cond_t wake;
};

// Process-wide and never destroyed: a parked thread may outlive any
// module object, up to the process's exit.
struct Pool {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    WorkQueue<Slot> queue;
};
Pool* const pool = new Pool;
pthread_once_t fork_handlers = PTHREAD_ONCE_INIT;

void* park(void* p) {
    Slot* s = static_cast<Slot*>(p);
    pthread_mutex_lock(&pool->lock);
    WorkQueue<Slot>::serve(
        s, [](Slot* t) { pthread_cond_wait(&t->wake, &pool->lock); },
        [] { pthread_mutex_unlock(&pool->lock); }, [] { pthread_mutex_lock(&pool->lock); });
    pthread_mutex_unlock(&pool->lock);
    return nullptr;
}

// A new slot with its thread; nullptr when none can be had.
Slot* new_slot() {
    Slot* s = new (std::nothrow) Slot;
    if (!s) return nullptr;
    pthread_cond_init(&s->wake, nullptr);
    if (pthread_create(&s->id, nullptr, park, s) != 0) {
        pthread_cond_destroy(&s->wake);
        delete s;
        return nullptr;
    }
    return s;
}

// Ends the idle threads, and leaves the lock held for the fork. A busy
// thread (an estimate of another thread of the caller's under way) is left
// to its work.
void lock_for_fork() {
    Slot* ending[kPoolThreads];
    pthread_mutex_lock(&pool->lock);
    const int n = pool->queue.take_idle(ending);
    for (int i = 0; i < n; ++i) {
        ending[i]->quit = true;
        pthread_cond_signal(&ending[i]->wake);
    }
    pthread_mutex_unlock(&pool->lock);
    for (int i = 0; i < n; ++i) {
        pthread_join(ending[i]->id, nullptr);
        pthread_cond_destroy(&ending[i]->wake);
        delete ending[i];
    }
    pthread_mutex_lock(&pool->lock);
}
void unlock_after_fork() { pthread_mutex_unlock(&pool->lock); }
void forget_after_fork() {
    // The slots' threads are the parent's: the child's pool starts empty
    // (the slots' memory is left as it is).
    pthread_mutex_init(&pool->lock, nullptr);
    pool->queue.forget();
}
void install_fork_handlers() {
    pthread_atfork(lock_for_fork, unlock_after_fork, forget_after_fork);
}

}  // namespace

int pool_run(void (*fn)(void*, int), void* arg, int n, std::atomic<int>* running) {
    pthread_once(&fork_handlers, install_fork_handlers);
    pthread_mutex_lock(&pool->lock);
    const int k = pool->queue.hand_out(fn, arg, n, running, new_slot,
                                       [](Slot* s) { pthread_cond_signal(&s->wake); });
    pthread_mutex_unlock(&pool->lock);
    return k;
}

void relax() { sched_yield(); }

int usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace native
}  // namespace qd
