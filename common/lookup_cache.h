// Name look-ups cached until a namespace changes: a dict watcher (one per
// interpreter, registered on first use) marks every change of a watched
// dict by moving a process-wide epoch on, and a cached look-up is reused
// only while the epoch it was made in is still current and it is asked of
// the same built-ins dict. A change anywhere in any watched dict drops
// every cached look-up, so a rebinding is seen at the next call, as in
// Python code.
#pragma once

#include <atomic>
#include <cstdint>

#include "ref.h"

namespace py {

namespace detail {
// Starts at 1, so that an empty entry (epoch 0) never matches.
inline std::atomic<std::uint64_t> g_epoch{1};
}  // namespace detail

// The current epoch: moved on by every change of a watched dict (read
// inline: every cached look-up compares it).
inline std::uint64_t lookup_epoch() { return detail::g_epoch.load(std::memory_order_relaxed); }

// This interpreter's watcher id, registered on first use; -1 (with no
// exception set) when the interpreter has no watcher left to give.
int lookup_watcher();

// One cached look-up: its value (owned), the epoch it was made in and the
// built-ins dict it was asked of (compared only, never dereferenced).
struct CachedLookup {
    PyObject* value = nullptr;
    std::uint64_t epoch = 0;
    const PyObject* builtins = nullptr;

    // The cached value (borrowed) while it still holds, else null.
    PyObject* get(const PyObject* builtins_now) const {
        return value && epoch == lookup_epoch() && builtins == builtins_now ? value : nullptr;
    }
};

// Keeps `value`, found in the watched `dicts` (each a dict or null), as the
// look-up of this epoch for `builtins_now`; nothing is kept when a dict
// cannot be watched (watcher < 0). The epoch is read before the dicts are
// watched, so that nothing seen before the watch is trusted after it.
void keep_lookup(CachedLookup* entry, int watcher, PyObject* value, PyObject* builtins_now,
                 PyObject* dict_a, PyObject* dict_b);

// Watches the exact dict `d` for this epoch: returns the epoch from which
// an unchanged `d` is known to be unchanged (read before the watch, like
// keep_lookup's), or 0 when `d` cannot be watched (watcher < 0).
std::uint64_t watch_dict(int watcher, PyObject* d);

inline void clear_lookup(CachedLookup* entry) {
    Py_CLEAR(entry->value);
    entry->epoch = 0;
    entry->builtins = nullptr;
}

}  // namespace py
