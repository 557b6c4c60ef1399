// The native simulation path.
//
// It runs only when it is provably the same computation as the exact path:
// same answers, same draws, same generator state afterwards. The proof has
// three parts, checked afresh on every call, and any doubt sends the call to
// the exact path (return 0, nothing touched):
//
//  1. The generator. The `random` bound in the module namespace must lead,
//     without running any Python code, to `shuffle` and `choice` that are
//     bound methods of one instance of exactly random.Random (the module's
//     hidden instance when `random` is the module itself), whose class still
//     holds random.py's own choice, shuffle and _randbelow (the
//     getrandbits-based one), whose getrandbits is the C method of
//     _random.Random, and whose instance dict overrides none of them.
//  2. The amounts. Each of the four is an exact int or an exact finite float
//     (no bool, no subclass, no Decimal) of magnitude at most 2**40, the
//     rounded base unit is positive, and the stakes and payouts of every
//     level a session can reach stay below 2**50. Then every value a session
//     computes stays below 2**53, where a double holds an int exactly and an
//     int converts to float exactly, so each double operation gives the
//     value the interpreter's int/float operation gives. Where, moreover,
//     the balance, target, floor and every tabled stake and payout stay
//     within 2**38, the session counts the balance in whole cents and tests
//     it against integer thresholds equivalent to the float tests (session.h,
//     CentsPlan); otherwise it runs in doubles.
//  3. For the estimate, `Quadrill_Simulator` in the namespace is this
//     module's own built-in function.
//
// Then the generator's state is read once (getstate), drawn from natively,
// and written back (setstate) before returning, also on interruption.
#include "native.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "../functions.h"
#include "../pyops.h"
#include "mt19937.h"
#include "round2.h"
#include "session.h"

namespace qd {
namespace native {
namespace {

// ---------------------------------------------------------------------------
// 1. The generator
// ---------------------------------------------------------------------------

// The instance behind `random`, with the C methods that move its state.
struct Generator {
    Ref inst;
    Ref getstate;  // _random.Random.getstate (a method descriptor)
    Ref setstate;  // _random.Random.setstate
};

// An exception raised while looking only means "not provable": the exact
// path will meet the same condition at its own time. Interrupts and memory
// errors are real and propagate.
int undecided() {
    if (PyErr_ExceptionMatches(PyExc_Exception) && !PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        return 0;
    }
    return -1;
}

// d[name] as a borrowed reference, or null (no exception) when absent.
PyObject* dict_get(PyObject* d, const char* name) { return PyDict_GetItemString(d, name); }

// sys.modules[name] if present (no import), else null; null with an
// exception set only on a real error.
Ref loaded_module(const char* name) {
    Ref key = from_str(name);
    if (!key) return Ref();
    return Ref::adopt(PyImport_GetModule(key.get()));  // null without error: absent
}

// What `getattr(obj, name)` returns, found without running Python code: in
// a plain module's dict, or in the instance dict of an object with the
// ordinary attribute look-up and no class attribute of that name. Null with
// no exception when that cannot be established.
Ref plain_attr(PyObject* obj, const char* name) {
    if (PyModule_CheckExact(obj)) {
        PyObject* d = PyModule_GetDict(obj);  // borrowed
        return Ref::borrow(dict_get(d, name));
    }
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr) return Ref();
    Ref key = from_str(name);
    if (!key) return Ref();
    if (_PyType_Lookup(tp, key.get())) return Ref();  // a class attribute or descriptor
    Ref d = Ref::steal(PyObject_GenericGetDict(obj, nullptr));
    if (!d) {
        PyErr_Clear();
        return Ref();
    }
    if (!PyDict_CheckExact(d.get())) return Ref();
    return Ref::borrow(dict_get(d.get(), name));
}

// The function object `cls.__dict__[name]` if it is a plain function of
// random.py (its globals are that module's) whose code is the named method.
PyObject* random_py_function(PyObject* cls_dict, PyObject* random_dict, const char* name,
                             const char* qualname) {
    PyObject* f = dict_get(cls_dict, name);
    if (!f || !PyFunction_Check(f)) return nullptr;
    if (PyFunction_GET_GLOBALS(f) != random_dict) return nullptr;
    if (PyFunction_GET_CLOSURE(f) || PyFunction_GET_DEFAULTS(f) || PyFunction_GET_KW_DEFAULTS(f))
        return nullptr;
    PyObject* code = PyFunction_GET_CODE(f);
    if (!PyCode_Check(code)) return nullptr;
    PyObject* qn = reinterpret_cast<PyCodeObject*>(code)->co_qualname;
    if (!qn || !PyUnicode_Check(qn) || PyUnicode_CompareWithASCIIString(qn, qualname) != 0)
        return nullptr;
    return f;
}

// The C method `name` of _random.Random, from its own dict.
PyObject* c_method(PyObject* c_dict, PyTypeObject* c_type, const char* name) {
    PyObject* m = dict_get(c_dict, name);
    if (!m || !Py_IS_TYPE(m, &PyMethodDescr_Type)) return nullptr;
    auto* descr = reinterpret_cast<PyMethodDescrObject*>(m);
    if (descr->d_common.d_type != c_type) return nullptr;
    if (!descr->d_method || std::strcmp(descr->d_method->ml_name, name) != 0) return nullptr;
    return m;
}

// 1 with *out filled when the generator is provably the one the exact path
// would draw from, 0 when it is not, -1 on a real error.
int find_generator(PyObject* module, Generator* out) {
    Ref bound = global(module, Name::random);
    if (!bound) return undecided();
    Ref shuffle = plain_attr(bound.get(), "shuffle");
    if (!shuffle) return PyErr_Occurred() ? undecided() : 0;
    Ref choice = plain_attr(bound.get(), "choice");
    if (!choice) return PyErr_Occurred() ? undecided() : 0;
    if (!PyMethod_Check(shuffle.get()) || !PyMethod_Check(choice.get())) return 0;
    PyObject* inst = PyMethod_GET_SELF(shuffle.get());
    if (PyMethod_GET_SELF(choice.get()) != inst) return 0;

    // The interpreter's own random module and its Random class.
    Ref random_mod = loaded_module("random");
    if (!random_mod) return PyErr_Occurred() ? undecided() : 0;
    if (!PyModule_CheckExact(random_mod.get())) return 0;
    PyObject* random_dict = PyModule_GetDict(random_mod.get());  // borrowed
    PyObject* cls = dict_get(random_dict, "Random");
    if (!cls || !PyType_Check(cls)) return 0;
    auto* cls_type = reinterpret_cast<PyTypeObject*>(cls);
    if (Py_TYPE(inst) != cls_type) return 0;
    if (cls_type->tp_getattro != PyObject_GenericGetAttr) return 0;

    // random.py's own methods, with _randbelow still the getrandbits one.
    Ref cls_dict = Ref::steal(PyType_GetDict(cls_type));
    if (!cls_dict) return undecided();
    PyObject* f_shuffle = random_py_function(cls_dict.get(), random_dict, "shuffle", "Random.shuffle");
    PyObject* f_choice = random_py_function(cls_dict.get(), random_dict, "choice", "Random.choice");
    PyObject* f_below = random_py_function(cls_dict.get(), random_dict, "_randbelow",
                                           "Random._randbelow_with_getrandbits");
    if (!f_shuffle || !f_choice || !f_below) return 0;
    if (PyMethod_GET_FUNCTION(shuffle.get()) != f_shuffle ||
        PyMethod_GET_FUNCTION(choice.get()) != f_choice)
        return 0;
    if (dict_get(cls_dict.get(), "_randbelow_with_getrandbits") != f_below) return 0;
    // The methods find len, range and reversed through random.py's globals.
    for (const char* n : {"len", "range", "reversed"}) {
        if (dict_get(random_dict, n)) return 0;
    }
    if (dict_get(cls_dict.get(), "getrandbits")) return 0;

    // getrandbits, getstate and setstate: the C methods of _random.Random,
    // the class right behind Random.
    PyObject* mro = cls_type->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro) || PyTuple_GET_SIZE(mro) != 3) return 0;
    PyTypeObject* c_type = cls_type->tp_base;
    if (!c_type || PyTuple_GET_ITEM(mro, 1) != reinterpret_cast<PyObject*>(c_type) ||
        PyTuple_GET_ITEM(mro, 2) != reinterpret_cast<PyObject*>(&PyBaseObject_Type))
        return 0;
    Ref c_mod = loaded_module("_random");
    if (!c_mod) return PyErr_Occurred() ? undecided() : 0;
    if (!PyModule_CheckExact(c_mod.get())) return 0;
    if (dict_get(PyModule_GetDict(c_mod.get()), "Random") !=
        reinterpret_cast<PyObject*>(c_type))
        return 0;
    Ref c_dict = Ref::steal(PyType_GetDict(c_type));
    if (!c_dict) return undecided();
    PyObject* getrandbits = c_method(c_dict.get(), c_type, "getrandbits");
    PyObject* getstate = c_method(c_dict.get(), c_type, "getstate");
    PyObject* setstate = c_method(c_dict.get(), c_type, "setstate");
    if (!getrandbits || !getstate || !setstate) return 0;

    // Nothing on the instance shadows what those methods call through self.
    Ref inst_dict = Ref::steal(PyObject_GenericGetDict(inst, nullptr));
    if (!inst_dict) return undecided();
    if (!PyDict_CheckExact(inst_dict.get())) return 0;
    for (const char* n : {"_randbelow", "getrandbits"}) {
        if (dict_get(inst_dict.get(), n)) return 0;
    }

    out->inst = Ref::borrow(inst);
    out->getstate = Ref::borrow(getstate);
    out->setstate = Ref::borrow(setstate);
    return 1;
}

// ---------------------------------------------------------------------------
// 2. The amounts
// ---------------------------------------------------------------------------

constexpr double kMaxAmount = 1099511627776.0;    // 2**40
constexpr double kMaxTabled = 1125899906842624.0;  // 2**50

// An exact int or exact finite float of magnitude <= 2**40, as a double
// (exact in both cases).
bool plain_amount(PyObject* v, double* out, bool* is_int) {
    if (PyFloat_CheckExact(v)) {
        const double d = PyFloat_AS_DOUBLE(v);
        if (!std::isfinite(d) || std::fabs(d) > kMaxAmount) return false;
        *out = d;
        *is_int = false;
        return true;
    }
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow || (x == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        const double d = static_cast<double>(x);
        if (std::fabs(d) > kMaxAmount) return false;
        *out = d;
        *is_int = true;
        return true;
    }
    return false;
}

// round(x, 2) of an amount: an int stays as it is.
double round_amount(double x, bool is_int) { return is_int ? x : round2(x); }

// True with *p filled when the amounts are within the proven bounds.
bool make_double_plan(PyObject* base_unit, PyObject* initial_balance, PyObject* goal_in,
                      PyObject* max_loss_in, Plan* p) {
    double bu, ib, goal, max_loss;
    bool bu_int, ib_int, goal_int, loss_int;
    if (!plain_amount(base_unit, &bu, &bu_int) || !plain_amount(initial_balance, &ib, &ib_int) ||
        !plain_amount(goal_in, &goal, &goal_int) || !plain_amount(max_loss_in, &max_loss, &loss_int))
        return false;
    // A zero (or negative) rounded base unit is left to the exact path,
    // which rejects the degenerate sessions.
    const double u = round_amount(bu, bu_int);
    if (!(u > 0)) return false;

    ib = round_amount(ib, ib_int);
    goal = round_amount(goal, goal_int);
    max_loss = round_amount(max_loss, loss_int);
    p->start = ib;
    p->target = ib + goal;
    p->floor = ib - max_loss;
    p->round_balance = !(ib_int && bu_int);

    // A level above 1 is reached only after the previous level's stake was
    // played, i.e. stayed within balance - floor < goal + max_loss. Each
    // stake is at most 2.5 times the previous one, so a reachable level's
    // stake is below 2.5 * bound: tabling up to the first stake above
    // 4 * bound covers every reachable level.
    const double bound = std::fabs(goal) + std::fabs(max_loss) + 1.0;
    for (int level = 1;; ++level) {
        if (level > kMaxLevels) return false;
        double stake, payout;
        switch (level) {
            case 1: stake = 4 * u; payout = round_amount(9 * bu, bu_int); break;
            case 2: stake = 8 * u; payout = round_amount(18 * bu, bu_int); break;
            case 3: stake = 20 * u; payout = round_amount(36 * bu, bu_int); break;
            case 4: stake = 48 * u; payout = round_amount(72 * bu, bu_int); break;
            default:
                stake = std::ldexp(6.0, level - 1) * u;
                payout = round_amount(std::ldexp(9.0, level - 1) * bu, bu_int);
                break;
        }
        if (std::fabs(stake) > kMaxTabled || std::fabs(payout) > kMaxTabled) return false;
        p->stake[level] = stake;
        p->paid_stake[level] = round_amount(stake, bu_int);
        p->payout[level] = payout;
        p->top = level;
        if (stake > 4 * bound) break;
    }
    return true;
}

// c(k) of CentsPlan: the double nearest to k/100 (|k| < 2**53 here).
double cents_value(std::int64_t k) { return static_cast<double>(k) / 100.0; }

// The whole k with c(k) == x, for an amount within the cents bound that is
// a whole number of cents (a rounded float or an int).
bool cents_of(double x, std::int64_t* k) {
    if (!(std::fabs(x) <= kCentsBound)) return false;
    const std::int64_t guess = std::llround(x * 100.0);
    if (cents_value(guess) != x) return false;  // else x is c(guess), a whole number of cents
    *k = guess;
    return true;
}

// The least k with reached(k), for a `reached` that is false below some k
// and true from there on (the monotone tests of CentsPlan), looked for by
// stepping from an estimate that is off by a cent or so at most.
template <class Reached>
bool least_cents(double estimate, Reached reached, std::int64_t* out) {
    if (!(std::fabs(estimate) <= 400.0 * kCentsBound)) return false;
    std::int64_t k = static_cast<std::int64_t>(std::floor(estimate));
    constexpr int kSteps = 64;
    for (int n = 0; reached(k); --k) {
        if (++n > kSteps) return false;
    }
    for (int n = 0; !reached(k); ++k) {
        if (++n > kSteps) return false;
    }
    *out = k;  // reached(k), and not reached(k - 1)
    return true;
}

// The double plan in whole cents, when all of it is within kCentsBound.
bool make_cents_plan(const Plan& d, CentsPlan* c) {
    if (!cents_of(d.start, &c->start)) return false;
    if (!(std::fabs(d.target) <= kCentsBound) || !(std::fabs(d.floor) <= kCentsBound))
        return false;
    const double target = d.target, floor = d.floor;
    if (!least_cents(target * 100.0, [target](std::int64_t k) { return cents_value(k) >= target; },
                     &c->target))
        return false;
    for (int level = 1; level <= d.top; ++level) {
        const double bet_amount = d.stake[level];
        if (!(std::fabs(bet_amount) <= kCentsBound)) return false;
        if (!cents_of(d.paid_stake[level], &c->paid[level]) ||
            !cents_of(d.payout[level], &c->payout[level]))
            return false;
        // The floor test of play_session, balance - bet_amount < floor,
        // with the balance c(k): the very same double expression.
        auto stays = [bet_amount, floor](std::int64_t k) {
            return cents_value(k) - bet_amount >= floor;
        };
        if (!least_cents((floor + bet_amount) * 100.0, stays, &c->floor_at[level])) return false;
    }
    c->top = d.top;
    return true;
}

// A session's plan: always in doubles, and in cents where that is proven.
struct Plans {
    Plan d;
    CentsPlan c;
    bool in_cents = false;
};

bool make_plan(PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
               PyObject* max_loss, Plans* p) {
    if (!make_double_plan(base_unit, initial_balance, goal, max_loss, &p->d)) return false;
    p->in_cents = make_cents_plan(p->d, &p->c);
    return true;
}

// ---------------------------------------------------------------------------
// 3. The simulator
// ---------------------------------------------------------------------------

template <class F>
PyCFunction as_cfunction(F* fn) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn));
}

// True when `Quadrill_Simulator` in the namespace is this module's own.
int own_simulator(PyObject* module) {
    Ref sim = global(module, Name::Quadrill_Simulator);
    if (!sim) return undecided();
    return PyCFunction_CheckExact(sim.get()) && PyCFunction_GET_SELF(sim.get()) == module &&
           PyCFunction_GET_FUNCTION(sim.get()) == as_cfunction(qd::Quadrill_Simulator);
}

// ---------------------------------------------------------------------------
// The generator's state, in and out
// ---------------------------------------------------------------------------

int read_state(const Generator& g, Mt19937* mt) {
    Ref st = call(g.getstate.get(), g.inst.get());
    if (!st) return -1;
    if (!PyTuple_CheckExact(st.get()) || PyTuple_GET_SIZE(st.get()) != Mt19937::N + 1) {
        PyErr_SetString(PyExc_SystemError, "unexpected generator state");
        return -1;
    }
    for (int i = 0; i <= Mt19937::N; ++i) {
        const unsigned long long w = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(st.get(), i));
        if (w == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return -1;
        if (i < Mt19937::N) {
            mt->mt[i] = static_cast<std::uint32_t>(w);
        } else {
            if (w > static_cast<unsigned long long>(Mt19937::N)) {
                PyErr_SetString(PyExc_SystemError, "unexpected generator state");
                return -1;
            }
            mt->index = static_cast<int>(w);
        }
    }
    mt->loaded_marked();
    return 0;
}

int write_state(const Generator& g, const Mt19937& mt) {
    Ref st = Ref::steal(PyTuple_New(Mt19937::N + 1));
    if (!st) return -1;
    for (int i = 0; i <= Mt19937::N; ++i) {
        PyObject* w = i < Mt19937::N ? PyLong_FromUnsignedLong(mt.mt[i])
                                     : PyLong_FromLong(mt.index);
        if (!w) return -1;
        PyTuple_SET_ITEM(st.get(), i, w);  // steals w
    }
    Ref r = call(g.setstate.get(), g.inst.get(), st.get());
    return r ? 0 : -1;
}

// Rounds between the generator's hand-backs: a round costs some tens of
// nanoseconds, so this is a few milliseconds of work, well inside the tenth
// of a second in which a Ctrl-C must take effect.
constexpr std::uint64_t kPauseEvery = 1u << 16;

// Hands the generator back, lets pending signals run, and takes it again: a
// handler that raises ends the run with the state already written; one that
// returns may have drawn from or reseeded the generator, which then goes on
// from where the handler left it.
struct Pause {
    const Generator& g;
    Mt19937& mt;
    int operator()() {
        if (write_state(g, mt) < 0) return -1;
        if (PyErr_CheckSignals() < 0) return -1;
        return read_state(g, &mt);
    }
};

// One session: 1 "yes", 0 "no", -1 error with the state written back
// (unless writing it was what failed).
int play(const Plans& p, Mt19937& mt, std::uint64_t* rounds, Pause& pause) {
    const int r = p.in_cents         ? play_cents(p.c, mt, rounds, kPauseEvery, pause)
                  : p.d.round_balance ? play_session<true>(p.d, mt, rounds, kPauseEvery, pause)
                                      : play_session<false>(p.d, mt, rounds, kPauseEvery, pause);
    if (r == kSessionFault) {
        // The draws made so far are the exact path's; keep them.
        Ref exc = Ref::steal(PyErr_GetRaisedException());
        if (write_state(pause.g, mt) < 0) return -1;  // that error replaces it
        PyErr_SetRaisedException(exc.release());
        return -1;
    }
    return r;
}

}  // namespace

int try_simulator(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                  PyObject* goal, PyObject* max_loss, PyObject** answer) {
    Plans plan;
    if (!make_plan(base_unit, initial_balance, goal, max_loss, &plan)) return 0;
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return found;

    int yes = 1;  // a goal already reached plays no round and draws nothing
    if (plan.d.start < plan.d.target) {
        Mt19937 mt;
        if (read_state(g, &mt) < 0) return -1;
        std::uint64_t rounds = 0;
        Pause pause{g, mt};
        yes = play(plan, mt, &rounds, pause);
        if (yes < 0) return -1;
        if (write_state(g, mt) < 0) return -1;
    }
    *answer = PyUnicode_FromString(yes ? "yes" : "no");
    return *answer ? 1 : -1;
}

int try_percentage(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                   PyObject* goal, PyObject* max_loss, long repetition, long* successes) {
    Plans plan;
    if (!make_plan(base_unit, initial_balance, goal, max_loss, &plan)) return 0;
    const int own = own_simulator(module);
    if (own <= 0) return own;
    Generator g;
    const int found = find_generator(module, &g);
    if (found <= 0) return found;

    if (plan.d.start >= plan.d.target || repetition <= 0) {
        *successes = repetition > 0 ? repetition : 0;
        return 1;
    }
    Mt19937 mt;
    if (read_state(g, &mt) < 0) return -1;
    std::uint64_t rounds = 0;
    Pause pause{g, mt};
    long count = 0;
    for (long i = 0; i < repetition; ++i) {
        const int yes = play(plan, mt, &rounds, pause);
        if (yes < 0) return -1;
        count += yes;
    }
    if (write_state(g, mt) < 0) return -1;
    *successes = count;
    return 1;
}

}  // namespace native
}  // namespace qd
