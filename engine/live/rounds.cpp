// The round loop that both betting modes run; the mode plugs in its bet and
// its booking of a result (session.h).
#include "session.h"
#include "steps.h"

#include "pyops.h"

namespace qd {
namespace live {

namespace {

// The open round: progress point, centre double-click, the pause when due,
// then the mode's bet.
Bet open_round(Session& s, Bet (*place_bet)(Session&)) {
    if (progress_point(s) < 0 || centre_double_click(s) < 0) return Bet::error;
    int due = pause_due(s);
    if (due < 0 || (due && take_pause(s) < 0)) return Bet::error;
    return place_bet(s);
}

}  // namespace

int play_rounds(Session& s, Bet (*place_bet)(Session&), int (*book)(Session&), Refresh refresh) {
    for (;;) {
        if (check_signals() < 0) return -1;
        Ref target = add(s.initial_balance.get(), s.goal.get());
        if (!target) return -1;
        int below = lt(s.balance.get(), target.get());
        if (below < 0) return -1;
        if (!below) return 0;

        if (!s.in_progression && corner_draw(s.m, s.corners) < 0) return -1;

        int t = round_opening(s);
        if (t < 0) return -1;
        if (t) {
            const Bet bet = open_round(s, place_bet);
            if (bet == Bet::error) return -1;
            if (bet == Bet::stop) return 0;  // on to the session end
            if (refresh == Refresh::after_bet && graph_refresh(s) < 0) return -1;
        }

        int got = result_wait(s);
        if (got < 0) return -1;
        if (got) {
            if (book(s) < 0) return -1;
            if (refresh == Refresh::after_booking && graph_refresh(s) < 0) return -1;
        }
    }
}

}  // namespace live
}  // namespace qd
