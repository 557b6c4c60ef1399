// The live solver's answers as Python objects: new dicts whose keys are the
// module's own (state.h), or null with an exception set.
#pragma once

#include <Python.h>

#include <cstdint>
#include <vector>

#include "live_flow.h"
#include "live_spins.h"

namespace qx {

// {"native": True, "probability", "error_bound", "states", "largest"}
PyObject* live_chance_report(PyObject* m, double probability, double error_bound,
                             std::int64_t states, std::int64_t largest);
// ... with "ends" [(balance, chance)], "kinds" {kind: [(balance, chance)]},
// "results" {text: chance}, "wagered", "spins", "progressions" and
// the spread of the spins: "quantiles" [median, 90th, 99th] where exact
// (None else) and "counts" (the simulated sessions' spins, else empty).
PyObject* live_analysis_report(PyObject* m, double probability, double error_bound,
                               std::int64_t states, std::int64_t largest, const live::Flow& f,
                               const live::Spread& spread);
// {"native": False, "reason": "over cap", "states": the states kept}
PyObject* live_over_cap(PyObject* m, std::int64_t states);

}  // namespace qx
