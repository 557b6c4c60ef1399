// The worker pool on POSIX systems: pthreads, one condition variable per
// parked thread under the pool's lock; the affinity mask where the system
// has one (Linux), else the processors online.
// fork() ends the parked threads first (they come back with the next call
// that needs them): the interpreter warns of a fork in a process that
// runs other threads, rightly so for threads of its own, and a parked
// worker should not be one. A child has none of the parent's threads: it
// starts an empty pool of its own.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <new>

#include "workers.h"

namespace qd {
namespace native {
namespace {

struct Slot {
    pthread_t id;
    pthread_cond_t wake;
    bool quit = false;     // the thread is to end (before a fork)
    bool busy = false;     // handed a job that has not returned
    bool has_job = false;  // a job waits to be taken
    void (*fn)(void*, int) = nullptr;
    void* arg = nullptr;
    int k = 0;
    std::atomic<int>* running = nullptr;
};

// Process-wide and never destroyed: a parked thread may outlive any
// module object, up to the process's exit.
struct Pool {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    Slot* slots[kPoolThreads] = {};
    int count = 0;
};
Pool* const pool = new Pool;
pthread_once_t fork_handlers = PTHREAD_ONCE_INIT;

void* park(void* p) {
    Slot* s = static_cast<Slot*>(p);
    pthread_mutex_lock(&pool->lock);
    for (;;) {
        while (!s->has_job && !s->quit) pthread_cond_wait(&s->wake, &pool->lock);
        if (s->quit) break;
        s->has_job = false;
        void (*fn)(void*, int) = s->fn;
        void* arg = s->arg;
        const int k = s->k;
        std::atomic<int>* running = s->running;
        pthread_mutex_unlock(&pool->lock);
        fn(arg, k);
        pthread_mutex_lock(&pool->lock);
        // Idle before the job is told it is done, so that a fork right after
        // it finds this thread idle, and ends it.
        s->busy = false;
        running->fetch_sub(1, std::memory_order_release);
    }
    pthread_mutex_unlock(&pool->lock);
    return nullptr;
}

// An idle slot, or a new one with its thread; nullptr when none can be had.
Slot* idle_slot() {
    for (int i = 0; i < pool->count; ++i)
        if (!pool->slots[i]->busy) return pool->slots[i];
    if (pool->count == kPoolThreads) return nullptr;
    Slot* s = new (std::nothrow) Slot;
    if (!s) return nullptr;
    pthread_cond_init(&s->wake, nullptr);
    if (pthread_create(&s->id, nullptr, park, s) != 0) {
        pthread_cond_destroy(&s->wake);
        delete s;
        return nullptr;
    }
    pool->slots[pool->count++] = s;
    return s;
}

// Ends the idle threads, and leaves the lock held for the fork. A busy
// thread (an estimate of another thread of the caller's under way) is left
// to its work.
void lock_for_fork() {
    Slot* ending[kPoolThreads];
    int n = 0;
    pthread_mutex_lock(&pool->lock);
    int kept = 0;
    for (int i = 0; i < pool->count; ++i) {
        Slot* s = pool->slots[i];
        if (s->busy) {
            pool->slots[kept++] = s;
            continue;
        }
        s->quit = true;
        pthread_cond_signal(&s->wake);
        ending[n++] = s;
    }
    pool->count = kept;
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
    pool->count = 0;
}
void install_fork_handlers() {
    pthread_atfork(lock_for_fork, unlock_after_fork, forget_after_fork);
}

}  // namespace

int pool_run(void (*fn)(void*, int), void* arg, int n, std::atomic<int>* running) {
    pthread_once(&fork_handlers, install_fork_handlers);
    pthread_mutex_lock(&pool->lock);
    int k = 0;
    while (k < n) {
        Slot* s = idle_slot();
        if (!s) break;
        ++k;
        s->busy = s->has_job = true;
        s->fn = fn;
        s->arg = arg;
        s->k = k;
        s->running = running;
        pthread_cond_signal(&s->wake);
    }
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
