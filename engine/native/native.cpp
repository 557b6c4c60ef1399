#include "native.h"

namespace qd {
namespace native {

// Placeholder until the native path lands: always defer to the exact path.
int try_simulator(PyObject*, PyObject*, PyObject*, PyObject*, PyObject*, PyObject**) {
    return 0;
}

int try_percentage(PyObject*, PyObject*, PyObject*, PyObject*, PyObject*, long, long*) {
    return 0;
}

}  // namespace native
}  // namespace qd
