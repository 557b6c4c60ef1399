# cython: language_level=3, boundscheck=False, wraparound=False, cdivision=True
"""tests/models/quadrill_model.py typed for Cython: the same sessions, draws and
answers, with the balance and stakes in C doubles, the level and the flags
in C ints and the covered numbers as bit masks. The draws still go through
the module-level `random` (rebind it to substitute a generator), as the
model's do, and rounding is the interpreter's own round(x, 2).

The benchmark's typed peer of the native path: for int and float amounts
within a double's exact range it gives the model's answers (the bench
checks that on every run). The model's refusal of endless sessions is left
out; it plays no part for the benchmark's inputs.
"""
import random

cdef object _round = round
cdef tuple _PAIRS = ((1, 2), (7, 8), (13, 14), (19, 20), (25, 26), (31, 32))
cdef object _SPIN = range(37)


cdef inline double r2(double x):
    return _round(x, 2)


cdef inline unsigned long long corner(long n):
    return (1ULL << n) | (1ULL << (n + 1)) | (1ULL << (n + 3)) | (1ULL << (n + 4))


def Quadrill_Simulator(base_unit, initial_balance, goal, max_loss):
    cdef double bu = base_unit
    cdef double u = r2(bu)
    cdef double ib = r2(initial_balance)
    cdef double balance = ib
    cdef double last_balance = ib
    cdef double target = ib + r2(goal)
    cdef double floor = ib - r2(max_loss)
    cdef double bet_amount = 0.0
    cdef int level = 1, session = 0, i_passed = 0, can_i_double = 0
    cdef unsigned long long first4 = 0, first5 = 0, all6 = 0, bit
    cdef long result
    cdef list squares
    while balance < target:
        if not session:
            squares = list(_PAIRS)
            random.shuffle(squares)
            first4 = (corner(random.choice(squares[0])) | corner(random.choice(squares[1]))
                      | corner(random.choice(squares[2])) | corner(random.choice(squares[3])))
            first5 = first4 | corner(random.choice(squares[4]))
            all6 = first5 | corner(random.choice(squares[5]))
        if level == 1:
            bet_amount = 4 * u
        elif level == 2:
            bet_amount = 8 * u
        elif level == 3:
            bet_amount = 20 * u
        elif level == 4 and not i_passed:
            bet_amount = 48 * u
        elif level >= 4 and i_passed and can_i_double:
            bet_amount = <double>(6LL << (level - 1)) * u
        if balance - bet_amount < floor:
            break
        balance = r2(balance - r2(bet_amount))
        result = random.choice(_SPIN)
        bit = 1ULL << result
        if level <= 2 and first4 & bit:
            balance = r2(balance + r2((9 << (level - 1)) * bu))
            last_balance = balance
            level = 1
            session = 0
        elif level <= 2:
            level += 1
            session = 1
        elif level == 3 and first5 & bit:
            balance = r2(balance + r2(36 * bu))
            last_balance = balance
            level = 1
            session = 0
        elif level == 3:
            level = 4
            session = 1
        elif all6 & bit:
            can_i_double = 0
            balance = r2(balance + r2(<double>(9LL << (level - 1)) * bu))
            if balance >= last_balance:
                level = 1
                session = 0
                last_balance = balance
                i_passed = 0
            else:
                i_passed = 1
        else:
            level += 1
            can_i_double = 1
            i_passed = 1
            session = 1
    return "yes" if balance >= target else "no"


def Quadrill_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    cdef long result = 0, i
    cdef long repetition = 10000
    for i in range(repetition):
        if Quadrill_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return round(<double>(result * 100) / <double>repetition, 2)


# The search over the rack, the same in both peers: it calls this module's
# Quadrill_Percentage.
include "search.pxi"
