// The worker pool on Windows: the system's threads, one condition variable
// per parked thread under the pool's lock; the processors of the process's
// affinity mask.
#include <windows.h>

#include <new>

#include "workers.h"

namespace qd {
namespace native {
namespace {

struct Slot {
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    bool busy = false;
    bool has_job = false;
    void (*fn)(void*, int) = nullptr;
    void* arg = nullptr;
    int k = 0;
    std::atomic<int>* running = nullptr;
};

// Process-wide and never destroyed: a parked thread may outlive any
// module object, up to the process's exit.
struct Pool {
    SRWLOCK lock = SRWLOCK_INIT;
    Slot* slots[kPoolThreads] = {};
    int count = 0;
};
Pool* const pool = new Pool;

DWORD WINAPI park(LPVOID p) {
    Slot* s = static_cast<Slot*>(p);
    AcquireSRWLockExclusive(&pool->lock);
    for (;;) {
        while (!s->has_job) SleepConditionVariableSRW(&s->wake, &pool->lock, INFINITE, 0);
        s->has_job = false;
        void (*fn)(void*, int) = s->fn;
        void* arg = s->arg;
        const int k = s->k;
        std::atomic<int>* running = s->running;
        ReleaseSRWLockExclusive(&pool->lock);
        fn(arg, k);
        running->fetch_sub(1, std::memory_order_release);
        AcquireSRWLockExclusive(&pool->lock);
        s->busy = false;
    }
}

Slot* idle_slot() {
    for (int i = 0; i < pool->count; ++i)
        if (!pool->slots[i]->busy) return pool->slots[i];
    if (pool->count == kPoolThreads) return nullptr;
    Slot* s = new (std::nothrow) Slot;
    if (!s) return nullptr;
    HANDLE h = CreateThread(nullptr, 0, park, s, 0, nullptr);
    if (!h) {
        delete s;
        return nullptr;
    }
    CloseHandle(h);
    pool->slots[pool->count++] = s;
    return s;
}

}  // namespace

int pool_run(void (*fn)(void*, int), void* arg, int n, std::atomic<int>* running) {
    AcquireSRWLockExclusive(&pool->lock);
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
        WakeConditionVariable(&s->wake);
    }
    ReleaseSRWLockExclusive(&pool->lock);
    return k;
}

void relax() { SwitchToThread(); }

int usable_cores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        int n = 0;
        for (; process; process &= process - 1) ++n;
        return n;
    }
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace native
}  // namespace qd
