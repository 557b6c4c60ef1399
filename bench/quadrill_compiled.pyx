# cython: language_level=3, boundscheck=False, wraparound=False, cdivision=True
"""tests/models/quadrill_model.py as one compiled loop: the benchmark's strongest
peer of the native path.

Nothing of a session goes through the interpreter. The balance is a whole
number of cents: every amount the interpreter holds is a double k / 100
(r2() below is Python's round(x, 2) bit for bit), so a stake or payout is
an integer subtraction or addition, and each test against a double limit
(the goal, the floor with the level's unrounded stake) is worked out once
per call as the least number of cents that passes it. The covered numbers
are bit masks; the draws come from a Mersenne Twister of its own, MT19937
exactly as the interpreter's `_random`, its 624 outputs tempered once per
twist in a loop the compiler vectorises, so that a draw is one load,
drawing as random.py's shuffle, choice and _randbelow do (getrandbits(k)
of k = n.bit_length() bits, drawn again while the result is >= n). The
generator's state is read from the module-level `random` (getstate()) when
a call starts and written back (setstate()) when it ends, so the draws
and the state left behind are the interpreter's own.

For int and float amounts of ordinary size (balances far below 2**46 cents)
it gives the model's answers and leaves the model's generator state (the
benchmark checks both on every run). The model's refusal of endless
sessions is left out, and a level whose stake exceeds the whole span from
the floor to the goal ends the session as the floor test would; neither
plays a part for the benchmark's inputs.
"""
from libc.math cimport fabs, copysign, ldexp
from libc.stdint cimport int64_t, uint32_t, uint64_t, INT64_MAX
from libc.math cimport llround
from libc.string cimport memcpy

import random

# The generator's words and its twist offset; the levels whose stakes and
# payouts are worked out once per call (deeper ones, which need some 60
# straight misses, are worked out as they come).
cdef enum:
    N = 624
    M = 397
    LEVELS = 64


# --- round(x, 2) -----------------------------------------------------------
# The interpreter rounds the exact binary value of x half to even at two
# decimals, then takes the double nearest to that decimal: the first step in
# integer arithmetic on the exact value, the second one correctly rounded
# division. From 2**46 on the spacing of doubles exceeds the largest
# rounding step, so x comes back as it is (as do infinities and NaN).

cdef inline double r2(double x) noexcept nogil:
    cdef double ax = fabs(x)
    cdef uint64_t bits, mant, n, k, rest, half
    cdef int biased, exp2, shift
    if not (ax < 70368744177664.0):
        return x
    memcpy(&bits, &ax, 8)
    biased = <int>(bits >> 52)
    mant = bits & ((<uint64_t>1 << 52) - 1)
    if biased == 0:
        exp2 = -1074
    else:
        mant |= <uint64_t>1 << 52
        exp2 = biased - 1075
    if exp2 >= 0:
        return x
    n = mant * 100
    shift = -exp2
    if shift >= 64:
        k = 0
    else:
        k = n >> shift
        rest = n & ((<uint64_t>1 << shift) - 1)
        half = <uint64_t>1 << (shift - 1)
        if rest > half or (rest == half and (k & 1)):
            k += 1
    return copysign(<double>k / 100.0, x)


# --- MT19937, output for output the interpreter's ---------------------------

cdef struct Mt:
    uint32_t mt[N]   # the state words
    uint32_t out[N]  # the block's outputs, tempered
    int index


# The block's outputs, tempered all at once: one independent step per word.
cdef inline void temper(Mt* g) noexcept nogil:
    cdef int i
    cdef uint32_t y
    for i in range(N):
        y = g.mt[i]
        y ^= y >> 11
        y ^= (y << 7) & 0x9d2c5680u
        y ^= (y << 15) & 0xefc60000u
        y ^= y >> 18
        g.out[i] = y


cdef inline void twist(Mt* g) noexcept nogil:
    cdef int i
    cdef uint32_t y
    for i in range(N - M):
        y = (g.mt[i] & 0x80000000u) | (g.mt[i + 1] & 0x7fffffffu)
        g.mt[i] = g.mt[i + M] ^ (y >> 1) ^ ((y & 1u) * 0x9908b0dfu)
    for i in range(N - M, N - 1):
        y = (g.mt[i] & 0x80000000u) | (g.mt[i + 1] & 0x7fffffffu)
        g.mt[i] = g.mt[i + (M - N)] ^ (y >> 1) ^ ((y & 1u) * 0x9908b0dfu)
    y = (g.mt[N - 1] & 0x80000000u) | (g.mt[0] & 0x7fffffffu)
    g.mt[N - 1] = g.mt[M - 1] ^ (y >> 1) ^ ((y & 1u) * 0x9908b0dfu)
    temper(g)
    g.index = 0


cdef inline uint32_t next32(Mt* g) noexcept nogil:
    if g.index >= N:
        twist(g)
    g.index += 1
    return g.out[g.index - 1]


# _randbelow(n) for 0 < n < 2**32, given k = n.bit_length().
cdef inline uint32_t below(Mt* g, uint32_t n, int k) noexcept nogil:
    cdef uint32_t r = next32(g) >> (32 - k)
    while r >= n:
        r = next32(g) >> (32 - k)
    return r


cdef void load(Mt* g, object rng) except *:
    cdef tuple words = rng.getstate()[1]
    cdef int i
    for i in range(N):
        g.mt[i] = words[i]
    g.index = words[N]
    temper(g)


cdef void store(Mt* g, object rng) except *:
    cdef list words = [g.mt[i] for i in range(N)]
    words.append(g.index)
    version, _, gauss = rng.getstate()
    rng.setstate((version, tuple(words), gauss))


# --- the session -------------------------------------------------------------

cdef inline uint64_t corner(int n) noexcept nogil:
    return (<uint64_t>0x1b) << n  # n, n + 1, n + 3, n + 4


# The corners of a new progression: shuffle() of the six pairs (1, 2),
# (7, 8), ..., (31, 32), then choice() of a number from each, in order.
# Sets the four-, five- and six-corner masks.
cdef inline void deal(Mt* g, uint64_t* masks) noexcept nogil:
    cdef int pairs[6]
    cdef int i, j, t
    cdef uint64_t covered = 0
    for i in range(6):
        pairs[i] = 1 + 6 * i
    for i in range(5, 0, -1):
        j = below(g, i + 1, 3 if i >= 3 else (2 if i >= 1 else 1))
        t = pairs[i]
        pairs[i] = pairs[j]
        pairs[j] = t
    for i in range(6):
        covered |= corner(pairs[i] + <int>below(g, 2, 2))
        if i == 3:
            masks[0] = covered
        elif i == 4:
            masks[1] = covered
    masks[2] = covered


cdef struct Ladder:
    int64_t target               # the least balance, in cents, that reaches the goal
    int64_t floor_at[LEVELS + 2] # the least balance that may stake the level
    int64_t paid[LEVELS + 2]     # round(stake, 2), in cents
    int64_t payout[LEVELS + 2]   # round(9 * 2 ** (level - 1) * base_unit, 2), in cents


cdef inline double cents_value(int64_t k) noexcept nogil:
    return <double>k / 100.0  # the double the interpreter holds for k cents


cdef inline int64_t to_cents(double x) noexcept nogil:
    return llround(x * 100.0)  # x is some round(y, 2): exactly k / 100


# The tests of the interpreter's doubles on a balance of k cents, both
# monotone in k, and the least k that passes each, searched from a guess.
cdef inline bint reaches(int64_t k, double target) noexcept nogil:
    return cents_value(k) >= target


cdef inline bint stays(int64_t k, double stake, double floor) noexcept nogil:
    return not (cents_value(k) - stake < floor)


cdef int64_t least_reaching(double target) noexcept nogil:
    cdef int64_t k = llround(target * 100.0)
    while reaches(k - 1, target):
        k -= 1
    while not reaches(k, target):
        k += 1
    return k


cdef int64_t least_staying(double stake, double floor) noexcept nogil:
    cdef int64_t k = llround((floor + stake) * 100.0)
    while stays(k - 1, stake, floor):
        k -= 1
    while not stays(k, stake, floor):
        k += 1
    return k


cdef void ladder_for(Ladder* lad, double base_unit, double initial, double goal,
                     double max_loss) noexcept nogil:
    cdef int level
    cdef double u = r2(base_unit)
    cdef double stake, payout
    cdef double target = initial + goal
    cdef double floor = initial - max_loss
    lad.target = least_reaching(target)
    for level in range(1, LEVELS + 2):
        if level == 1:
            stake, payout = 4 * u, r2(9 * base_unit)
        elif level == 2:
            stake, payout = 8 * u, r2(18 * base_unit)
        elif level == 3:
            stake, payout = 20 * u, r2(36 * base_unit)
        else:
            stake = ldexp(6.0, level - 1) * u
            payout = r2(ldexp(9.0, level - 1) * base_unit)
        if level > LEVELS or stake > 2 * (target - floor) + 1:
            # A balance below the goal never stays above the floor here.
            lad.floor_at[level] = INT64_MAX
            lad.paid[level] = 0
            lad.payout[level] = 0
        else:
            lad.floor_at[level] = least_staying(stake, floor)
            lad.paid[level] = to_cents(r2(stake))
            lad.payout[level] = to_cents(payout)


# One session of Quadrill_Simulator: 1 when the goal is reached.
cdef int session(Mt* g, const Ladder* lad, int64_t initial) noexcept nogil:
    cdef int64_t target = lad.target
    cdef int64_t balance = initial, last_balance = initial
    cdef int level = 1, dealt = 0
    cdef uint64_t masks[3]
    cdef uint64_t bit
    while balance < target:
        if not dealt:
            deal(g, masks)
        # The stake is always the level's: a six-corner hit below the mark
        # repeats the last stake and keeps the level, so the stake it
        # repeats is the level's own.
        if balance < lad.floor_at[level]:
            break
        balance -= lad.paid[level]
        bit = (<uint64_t>1) << below(g, 37, 6)
        if level <= 3:
            if masks[0 if level <= 2 else 1] & bit:
                balance += lad.payout[level]
                last_balance = balance
                level = 1
                dealt = 0
            else:
                level += 1
                dealt = 1
        elif masks[2] & bit:
            # From level 4 on (six corners) a hit resets only at or above the mark.
            balance += lad.payout[level]
            if balance >= last_balance:
                level = 1
                dealt = 0
                last_balance = balance
        else:
            level += 1
    return balance >= target


cdef long sessions(double base_unit, double initial, double goal, double max_loss,
                   long count) except -1:
    cdef Mt g
    cdef Ladder lad
    cdef long i, won = 0
    cdef int64_t start = to_cents(initial)
    rng = random
    load(&g, rng)
    ladder_for(&lad, base_unit, initial, goal, max_loss)
    with nogil:
        for i in range(count):
            won += session(&g, &lad, start)
    store(&g, rng)
    return won


def Quadrill_Simulator(base_unit, initial_balance, goal, max_loss):
    won = sessions(base_unit, r2(initial_balance), r2(goal), r2(max_loss), 1)
    return "yes" if won else "no"


def Quadrill_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    cdef long repetition = 10000
    cdef long result = sessions(base_unit, r2(initial_balance), r2(goal), r2(max_loss),
                                repetition)
    return round(<double>(result * 100) / <double>repetition, 2)


# The search over the rack, the same in both peers: it calls this module's
# Quadrill_Percentage.
include "search.pxi"
