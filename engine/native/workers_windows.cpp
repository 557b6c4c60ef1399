// The worker pool on Windows: the system's threads, one condition variable
// per parked thread under the pool's lock, around the shared queue
// (work_queue.h); the processors of the process's affinity mask.
#include <windows.h>

#include <new>

#include "work_queue.h"
#include "workers.h"

namespace qd {
namespace native {
namespace {

struct Slot : Parked {
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
};

// Process-wide and never destroyed: a parked thread may outlive any
// module object, up to the process's exit.
struct Pool {
    SRWLOCK lock = SRWLOCK_INIT;
    WorkQueue<Slot> queue;
};
Pool* const pool = new Pool;

// Parked for good: no slot is ever told to end here.
DWORD WINAPI park(LPVOID p) {
    Slot* s = static_cast<Slot*>(p);
    AcquireSRWLockExclusive(&pool->lock);
    WorkQueue<Slot>::serve(
        s, [](Slot* t) { SleepConditionVariableSRW(&t->wake, &pool->lock, INFINITE, 0); },
        [] { ReleaseSRWLockExclusive(&pool->lock); }, [] { AcquireSRWLockExclusive(&pool->lock); });
    ReleaseSRWLockExclusive(&pool->lock);
    return 0;
}

// A new slot with its thread; nullptr when none can be had.
Slot* new_slot() {
    Slot* s = new (std::nothrow) Slot;
    if (!s) return nullptr;
    HANDLE h = CreateThread(nullptr, 0, park, s, 0, nullptr);
    if (!h) {
        delete s;
        return nullptr;
    }
    CloseHandle(h);
    return s;
}

}  // namespace

int pool_run(void (*fn)(void*, int), void* arg, int n, std::atomic<int>* running) {
    AcquireSRWLockExclusive(&pool->lock);
    const int k = pool->queue.hand_out(fn, arg, n, running, new_slot,
                                       [](Slot* s) { WakeConditionVariable(&s->wake); });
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
