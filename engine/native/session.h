// One Quadrill session with the interpreter's draws, in two forms.
//
// play_session works in doubles. Every step mirrors the exact path's Python
// expression, operand for operand and in the same order, so that, within the
// bounds the plan checks, each double equals the value the interpreter
// computes (an int value is held exactly; a float value is the same IEEE
// double):
//   stake      4 * u, 8 * u, 20 * u, 48 * u, (2**(level-1) * 6) * u
//   payout     round(9 * base_unit, 2), round(18 * ...), round(36 * ...),
//              round((9 * 2**(level-1)) * base_unit, 2)
//   balance    round(balance - round(bet_amount, 2), 2),
//              round(balance + payout, 2)
// with u = round(base_unit, 2). Stakes and payouts depend on the level only,
// so they are tabled once per plan.
//
// play_cents is the same session with the balance held as a whole number
// of cents and every test against the balance turned, once per plan, into a
// test of that whole number; CentsPlan below says why that is exact.
#pragma once

#include <cmath>
#include <cstdint>

#include "../pyops.h"
#include "mt19937.h"
#include "round2.h"

#if defined(_MSC_VER)
#define QD_NATIVE_INLINE __forceinline
#else
#define QD_NATIVE_INLINE inline __attribute__((always_inline))
#endif

namespace qd {
namespace native {

// Highest level a plan may table; the plan is refused beyond it.
constexpr int kMaxLevels = 96;

struct Plan {
    double start = 0;   // round(initial_balance, 2): the first balance
    double target = 0;  // initial_balance + goal
    double floor = 0;   // initial_balance - max_loss
    bool round_balance = false;  // the balance is a float (else an exact int)
    int top = 0;        // levels 1..top are tabled
    double stake[kMaxLevels + 1] = {};       // bet_amount at each level
    double paid_stake[kMaxLevels + 1] = {};  // round(bet_amount, 2)
    double payout[kMaxLevels + 1] = {};      // amount paid on a hit
};

// The session of play_session in whole cents, for amounts within kCentsBound.
//
// Write c(k) for k / 100.0, the double nearest to k/100 (k is exact as a
// double and the division is correctly rounded); round2 returns c(k) for the
// k it rounds to, and an int amount v is c(100 v) exactly.
//
// (a) Every balance the session reaches is c(k) for a whole k: the first is
//     round(initial_balance, 2), and each later one is round2(c(k) - c(s))
//     or round2(c(k) + c(q)) (an int balance, stake or payout is c(100 v)
//     with no rounding at all). With |values| < 2**40 (see below) each c()
//     is within half an ulp, at most 2**-14, of its decimal, and so is the
//     double sum or difference of two of them, so the exact binary value of
//     that double lies within 3 * 2**-14 < 0.0002 of (k -+ s)/100, which is
//     a whole number of cents.
//     Rounding it half even to two decimals therefore gives that decimal,
//     with no tie, and round2 returns c(k -+ s). So the balance chain is
//     k - s and k + q in integers; only the sign of a zero balance is lost,
//     and no test below can see it.
// (b) k -> c(k) is non-decreasing (a correctly rounded quotient of a growing
//     numerator), and here strictly increasing: values 0.01 apart are more
//     than two half-ulps apart. Hence balance >= last_balance is k >= k_last.
// (c) For a fixed double T, "c(k) < T" holds exactly for k below the least
//     k with c(k) >= T, by (b). For a fixed stake b, k -> fl(c(k) - b) is
//     non-decreasing too (rounding to nearest is monotone), so the floor
//     test fl(c(k) - b) < F holds exactly for k below the least k with
//     fl(c(k) - b) >= F. The plan finds both least k by stepping from an
//     estimate, evaluating the double expressions themselves, so the
//     integer tests decide exactly as the double tests do (the target and
//     floor are the unrounded doubles initial_balance + goal and
//     initial_balance - max_loss, and b is the unrounded stake).
// Bounds: start, target, floor and every tabled stake, paid stake and payout
// are within kCentsBound = 2**38. A round is played only while the balance
// is below the target and only if the stake leaves it at or above the floor
// (less the under half a cent that round(bet_amount, 2) may add), and a
// payout adds at most 2**38; so every balance lies in [-2**38 - 1, 2**39]
// and every sum or difference formed in (a) below 2**40, as used.
constexpr double kCentsBound = 274877906944.0;  // 2**38

struct CentsPlan {
    std::int64_t start = 0;   // the first balance, in cents
    std::int64_t target = 0;  // least k with c(k) >= initial_balance + goal
    int top = 0;              // levels 1..top are tabled
    std::int64_t floor_at[kMaxLevels + 1] = {};  // least k with fl(c(k) - bet_amount) >= floor
    std::int64_t paid[kMaxLevels + 1] = {};      // round(bet_amount, 2) in cents
    std::int64_t payout[kMaxLevels + 1] = {};    // payout in cents
};

// One drawn progression's covered numbers, as bit sets of 0..36.
struct Corners {
    std::uint64_t first4 = 0, first5 = 0, all6 = 0;
};

// The shuffle of six makes five draws j5 < 6, j4 < 5, j3 < 4, j2 < 3,
// j1 < 2 (for i in reversed(range(1, 6)): swap x[i], x[j_i]); its 720
// outcomes are tabled once, as the lowest number of each resulting pair
// less one (6p for pair p = (6p + 1, 6p + 2)), so a corner draw needs no
// swaps at run time.
struct ShuffleTable {
    unsigned char base[720][6];
    ShuffleTable() {
        for (int code = 0; code < 720; ++code) {
            int j[6];
            int rest = code;
            for (int i = 1; i <= 5; ++i) {  // code = (((j5*5 + j4)*4 + j3)*3 + j2)*2 + j1
                j[i] = rest % (i + 1);
                rest /= i + 1;
            }
            int pair[6] = {0, 1, 2, 3, 4, 5};
            for (int i = 5; i >= 1; --i) {
                const int t = pair[i];
                pair[i] = pair[j[i]];
                pair[j[i]] = t;
            }
            for (int k = 0; k < 6; ++k) base[code][k] = static_cast<unsigned char>(6 * pair[k]);
        }
    }
};

inline const ShuffleTable& shuffle_table() {
    static const ShuffleTable table;
    return table;
}

// squares = [(1, 2), (7, 8), ..., (31, 32)]; random.shuffle(squares);
// then random.choice(pair) for each pair in order. Corner n covers n, n + 1,
// n + 3, n + 4: the bits 0x1B << n.
//
// That is eleven draws in a row, each taking the first output after the
// previous draw's that its test accepts:
//   shuffle  _randbelow(6)  top 3 bits < 6      (kSix)
//            _randbelow(5)  top 3 bits < 5      (kFive)
//            _randbelow(4)  top 3 bits < 4      (kHalf: top bit 0)
//            _randbelow(3)  top 2 bits < 3      (kSix: the same outputs)
//            _randbelow(2)  top 2 bits < 2      (kHalf)
//   choices  _randbelow(2) six times            (kHalf)
// so within a window of the next 32 outputs' keys the eleven positions
// follow from bit scans alone, without the eleven mispredicted loops. Bits
// 32 to 63 of each window are stop marks standing for "none in the window":
// a scan that reaches them finds a position of 32 or more (eleven scans
// never use up all 32), and the fast draw then gives way to the plain draws
// from the same position (which see the same outputs). Eleven draws take 20
// outputs on average and more than 32 about once in a hundred; near the end
// of a block the window is shorter and the plain draws run more often.
inline Corners corners_from(const ShuffleTable& table, unsigned code, const unsigned* second) {
    const unsigned char* base = table.base[code];
    std::uint64_t corner[6];
    for (int k = 0; k < 6; ++k) corner[k] = std::uint64_t(0x1B) << (base[k] + 1u + second[k]);
    Corners c;
    c.first4 = corner[0] | corner[1] | corner[2] | corner[3];
    c.first5 = c.first4 | corner[4];
    c.all6 = c.first5 | corner[5];
    return c;
}

QD_NATIVE_INLINE Corners draw_corners(Stream& mt, const ShuffleTable& table) {
    constexpr int kWindow = 32;
    constexpr std::uint64_t stops = ~std::uint64_t(0) << kWindow;
    auto window = [&mt](int limit) {
        return std::uint64_t(mt.accepted16(0, limit)) | std::uint64_t(mt.accepted16(16, limit)) << 16 |
               stops;
    };
    const std::uint64_t w6 = window(Stream::kSix);
    const std::uint64_t w5 = window(Stream::kFive);
    const std::uint64_t w0 = window(Stream::kHalf);
    // The marks of `w` after position p (p < 63, so the shift is defined).
    auto after = [](std::uint64_t w, int p) { return w & (~std::uint64_t(0) << (p + 1)); };
    int p[11];
    p[0] = lowest_bit(w6);
    p[1] = lowest_bit(after(w5, p[0]));
    p[2] = lowest_bit(after(w0, p[1]));
    p[3] = lowest_bit(after(w6, p[2]));
    std::uint64_t rest = after(w0, p[3]);
    p[4] = lowest_bit(rest);
    for (int n = 5; n < 11; ++n) {
        rest &= rest - 1;
        p[n] = lowest_bit(rest);
    }
    const int i = mt.pos();
    const std::uint32_t* o = mt.outputs() + i;
    if (p[10] < kWindow) {
        // Positions only grow, so all eleven are real.
        unsigned code = o[p[0]] >> 29;
        code = code * 5 + (o[p[1]] >> 29);
        code = code * 4 + (o[p[2]] >> 29);
        code = code * 3 + (o[p[3]] >> 30);
        code = code * 2 + (o[p[4]] >> 30);
        unsigned second[6];
        for (int k = 0; k < 6; ++k) second[k] = o[p[5 + k]] >> 30;  // top bit 0: 0 or 1
        mt.skip_to(i + p[10] + 1);
        return corners_from(table, code, second);
    }
    unsigned code = mt.below<6, 3>();
    code = code * 5 + mt.below<5, 3>();
    code = code * 4 + mt.below<4, 3>();
    code = code * 3 + mt.below<3, 2>();
    code = code * 2 + mt.below<2, 2>();
    unsigned second[6];
    for (int k = 0; k < 6; ++k) second[k] = mt.below<2, 2>();
    return corners_from(table, code, second);
}

// play_session's result when the session left its plan (an exception is
// set and the generator state has not been handed back yet).
constexpr int kSessionFault = -2;

// Plays one session. Returns 1 for "yes", 0 for "no", -1 when `pause`
// failed (an exception is set), kSessionFault as above. `pause` is called every `every` rounds
// counted in *rounds across sessions; it hands the generator back to the
// interpreter, lets pending signals run and takes the generator again.
template <bool RoundBalance, class Pause>
int play_session(const Plan& p, Mt19937& gen, std::uint64_t* rounds, std::uint64_t every,
                 Pause& pause) {
    Stream mt(gen);
    const ShuffleTable& table = shuffle_table();
    double balance = p.start;
    double last_balance = p.start;  // round() of a rounded value is itself
    // `i_passed` and `can_i_double` of the Python loop only choose between
    // computing the level's stake afresh and repeating the previous round's;
    // the previous round was played at the same level with the same
    // expression, so the two are one value and the flags need not be kept.
    bool session = false;
    int level = 1;
    Corners c;

    auto settle = [](double x) { return RoundBalance ? round2(x) : x; };

    while (balance < p.target) {
        if (++*rounds % every == 0) {
            mt.store();
            if (pause() < 0) return -1;
            mt.load();
        }
        if (!session) c = draw_corners(mt, table);

        // Every level's stake is the one the Python cases compute; the case
        // "keep the previous bet" only arises at an unchanged level.
        const double bet_amount = p.stake[level];
        if (balance - bet_amount < p.floor) break;
        balance = settle(balance - p.paid_stake[level]);

        const int result = static_cast<int>(mt.spin());
        const std::uint64_t bit = std::uint64_t(1) << result;
        if (level == 1) {
            if (c.first4 & bit) {
                balance = settle(balance + p.payout[1]);
                last_balance = balance;
            } else {
                level = 2;
                session = true;
            }
        } else if (level == 2) {
            if (c.first4 & bit) {
                balance = settle(balance + p.payout[2]);
                last_balance = balance;
                level = 1;
                session = false;
            } else {
                level = 3;
                session = true;
            }
        } else if (level == 3) {
            if (c.first5 & bit) {
                balance = settle(balance + p.payout[3]);
                last_balance = balance;
                level = 1;
                session = false;
            } else {
                level = 4;
                session = true;
            }
        } else if (c.all6 & bit) {
            balance = settle(balance + p.payout[level]);
            if (balance >= last_balance) {
                level = 1;
                session = false;
                last_balance = balance;
            }
        } else {
            ++level;
            session = true;
            // The plan tables every level a session can reach (a level is
            // reached only after the previous stake was played); this guards
            // the proof, it is not a limit of the strategy.
            if (level > p.top) {
                mt.store();
                PyErr_SetString(PyExc_SystemError,
                                "Quadrill native session: level beyond its plan");
                return kSessionFault;
            }
        }
    }
    mt.store();
    return balance >= p.target ? 1 : 0;
}

// The corner group a level bets on: corners 1 to 4 at levels 1 and 2, 1 to 5
// at level 3, all six from level 4.
inline int corner_group(int level) { return level < 4 ? level - 1 : 3; }

// play_session on a CentsPlan, with the same results and the same draws.
// The outcome of a spin stays a branch: folded into the level and balance
// without branches it measured slower, as the next round's stake, floor
// test and corner draw then wait for the spin instead of running ahead on
// the predicted outcome.
template <class Pause>
int play_cents(const CentsPlan& p, Mt19937& gen, std::uint64_t* rounds, std::uint64_t every,
               Pause& pause) {
    Stream mt(gen);
    const ShuffleTable& table = shuffle_table();
    std::int64_t balance = p.start;
    std::int64_t last_balance = p.start;
    int level = 1;
    // Covered numbers by corner_group(level), of the running progression.
    std::uint64_t covered[4] = {0, 0, 0, 0};
    std::uint64_t count = *rounds;

    int answer = 0;
    for (;;) {
        if (balance >= p.target) {
            answer = 1;
            break;
        }
        if (++count % every == 0) {
            mt.store();
            *rounds = count;
            if (pause() < 0) return -1;
            mt.load();
        }
        // `session` is true exactly while the level is above 1.
        if (level == 1) {
            const Corners c = draw_corners(mt, table);
            covered[0] = c.first4;
            covered[1] = c.first4;
            covered[2] = c.first5;
            covered[3] = c.all6;
        }
        if (balance < p.floor_at[level]) break;
        balance -= p.paid[level];

        const unsigned result = mt.spin();
        const std::uint64_t bit = std::uint64_t(1) << result;
        if (covered[corner_group(level)] & bit) {
            balance += p.payout[level];
            if (level < 4 || balance >= last_balance) {
                last_balance = balance;
                level = 1;
            }
        } else {
            ++level;
        }
        if (level > p.top) {  // as in play_session: guards the plan's proof
            mt.store();
            *rounds = count;
            PyErr_SetString(PyExc_SystemError, "Quadrill native session: level beyond its plan");
            return kSessionFault;
        }
    }
    mt.store();
    *rounds = count;
    return answer;
}

}  // namespace native
}  // namespace qd
