// json.load and json.loads recognised as json.py's own functions, and the
// settings document decoded as json.load(f) would decode it: what those
// functions do is known, so the file read below the interpreter
// (text_file.h) is handed to what they would call, with the same look-ups
// in the same order.
#pragma once

#include "pyops.h"

namespace qd {
namespace settings {

// json.load when it is json.py's own function (its globals are the dict of
// the json module in sys.modules, its built-ins a dict, its code the one
// named "load", its keyword defaults its own); else empty, with no
// exception.
Ref own_json_load(PyObject* module);

// The global `id` as the code of that function finds it at this moment:
// in its globals, then in its built-ins, else NameError as the
// interpreter raises it.
Ref global_of(PyObject* module, PyObject* fn, Name id);

// loads(text, cls=None, object_hook=None, parse_float=None,
// parse_int=None, parse_constant=None, object_pairs_hook=None), as
// json.py's own `load` calls the `loads` it found, for an exact str text.
Ref call_loads(PyObject* module, PyObject* load, PyObject* loads, PyObject* text);

}  // namespace settings
}  // namespace qd
