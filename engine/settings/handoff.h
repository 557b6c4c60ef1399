// The settings hand-off of a session started with `number` 0: the first
// read of the settings file and its emptying, so the same settings never
// start a second session. Each system has its half (handoff_posix.cpp,
// handoff_windows.cpp); both compare two looks at the file (content.h).
#pragma once

#include "live/session.h"
#include "pyops.h"

namespace qd {
namespace live {

// The session's first read of the settings file, then its emptying: the
// decoded settings, or None for an empty file.
Ref first_settings_read(Session& s, PyObject* file_path);

// The turn of one session at the settings file among the sessions of this
// process, from take() (0, or -1 with an exception when a signal handler
// raised while waiting) to the end of its scope, on every path.
class HandoffTurn {
public:
    HandoffTurn() = default;
    HandoffTurn(const HandoffTurn&) = delete;
    HandoffTurn& operator=(const HandoffTurn&) = delete;
    ~HandoffTurn();
    int take();

private:
    bool held_ = false;
};

// The process-wide lock behind HandoffTurn, recursive (a hand-off whose
// read_data_from_file starts a session of its own on the same thread waits
// for nothing); one definition per system (turn_lock_posix.cpp,
// turn_lock_windows.cpp). Called without the interpreter.
bool lock_turn_for(int milliseconds);
void unlock_turn();

// read_data_from_file(file_path), looked up at the call.
inline Ref read_data(Session& s, PyObject* file_path) {
    Ref fn = global(s.m, Name::read_data_from_file);
    if (!fn) return Ref();
    return call(fn.get(), file_path);
}

}  // namespace live
}  // namespace qd
