// One Quadrill session in doubles, with the interpreter's draws.
//
// Every step mirrors the exact path's Python expression, operand for operand
// and in the same order, so that, within the bounds the plan checks, each
// double equals the value the interpreter computes (an int value is held
// exactly; a float value is the same IEEE double):
//   stake      4 * u, 8 * u, 20 * u, 48 * u, (2**(level-1) * 6) * u
//   payout     round(9 * base_unit, 2), round(18 * ...), round(36 * ...),
//              round((9 * 2**(level-1)) * base_unit, 2)
//   balance    round(balance - round(bet_amount, 2), 2),
//              round(balance + payout, 2)
// with u = round(base_unit, 2). Stakes and payouts depend on the level only,
// so they are tabled once per plan.
#pragma once

#include <cmath>
#include <cstdint>

#include "../pyref.h"
#include "mt19937.h"
#include "round2.h"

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
inline Corners draw_corners(Stream& mt, const ShuffleTable& table) {
    unsigned code = mt.below<6, 3>();
    code = code * 5 + mt.below<5, 3>();
    code = code * 4 + mt.below<4, 3>();
    code = code * 3 + mt.below<3, 2>();
    code = code * 2 + mt.below<2, 2>();
    unsigned second[6];
    mt.below2_times6(second);
    const unsigned char* base = table.base[code];
    std::uint64_t corner[6];
    for (int k = 0; k < 6; ++k) corner[k] = std::uint64_t(0x1B) << (base[k] + 1u + second[k]);
    Corners c;
    c.first4 = corner[0] | corner[1] | corner[2] | corner[3];
    c.first5 = c.first4 | corner[4];
    c.all6 = c.first5 | corner[5];
    return c;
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

        const int result = static_cast<int>(mt.below<37, 6>());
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

}  // namespace native
}  // namespace qd
