// The native simulation path: the same sessions, drawn with the
// interpreter's own Mersenne Twister state, at native speed.
//
// Each entry first proves that the native path is identical to the exact
// one (the guard); when it cannot, it returns 0 with no exception set and
// without having touched the generator, and the caller runs the exact path.
#pragma once

#include "point.h"
#include "pyops.h"

namespace qd {
namespace native {

// One Quadrill_Simulator session. 1: *answer holds a new reference to
// "yes" or "no"; 0: not applicable; kHandedOver (point.h): the session
// began natively and the exact path plays on from *at (while the other
// threads had their turn, one rebound `random`, say; the generator state is
// written back); -1: error set (generator state written back first).
int try_simulator(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss, PyObject** answer, SessionPoint* at);

// `repetition` sessions for Quadrill_Percentage, the simulator being the
// module's own. 0 or kHandedOver: *played sessions were played natively,
// *successes of them answered "yes"; with kHandedOver, the session after
// them began natively and the exact path plays on from *at. -1: error set
// (generator state written back first, e.g. KeyboardInterrupt). *played is
// 0 when the native path does not apply and less than `repetition` when it
// stopped applying (while the other threads had their turn, one rebound
// `random` or `Quadrill_Simulator`, say): the caller plays the rest on the
// exact path.
int try_percentage(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                   PyObject* goal, PyObject* max_loss, long repetition, long* successes,
                   long* played, SessionPoint* at);

}  // namespace native
}  // namespace qd
