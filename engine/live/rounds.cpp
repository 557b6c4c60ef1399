// The round loop that both betting modes run; the mode plugs in its bet and
// its booking of a result (session.h).
#include "session.h"
#include "steps.h"

#include "../pyops.h"

namespace qd {
namespace live {

namespace {

// The open round: progress point, centre double-click, the pause when due,
// then the mode's bet.
Step open_round(Session& s, Step (*place_bet)(Session&)) {
    if (!progress_point(s) || !centre_double_click(s)) return Step::error;
    int due = pause_due(s);
    if (due < 0 || (due && !take_pause(s))) return Step::error;
    return place_bet(s);
}

}  // namespace

bool play_rounds(Session& s, Step (*place_bet)(Session&), bool (*book)(Session&),
                 Refresh refresh) {
    for (;;) {
        if (!check_signals()) return false;
        Ref target = add(s.initial_balance.get(), s.goal.get());
        if (!target) return false;
        int below = lt(s.balance.get(), target.get());
        if (below < 0) return false;
        if (!below) return true;

        if (!s.in_progression && !corner_draw(s.m, s.corners)) return false;

        int t = round_opening(s);
        if (t < 0) return false;
        if (t) {
            Step placed = open_round(s, place_bet);
            if (placed == Step::error) return false;
            if (placed == Step::stop) return true;  // on to the session end
            if (refresh == Refresh::after_bet && !graph_refresh(s)) return false;
        }

        int got = result_wait(s);
        if (got < 0) return false;
        if (got) {
            if (!book(s)) return false;
            if (refresh == Refresh::after_booking && !graph_refresh(s)) return false;
        }
    }
}

}  // namespace live
}  // namespace qd
