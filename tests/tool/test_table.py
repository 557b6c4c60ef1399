"""The simulated table behind the Spinwright stand-in: windows, wheel, chip
rack, layout ledger and payouts, and how it sits under the recorder."""

import random

import pytest

import Spinwright
from spinwright_table import (BLACK, BLACK_SPOT, CORNERS, RED, Table, TableError,
                              corner_numbers, to_cents)

C, T, CUR, V = "Casino", "Table", "EUR", "v1"


@pytest.fixture(autouse=True)
def clean_stand_in():
    Spinwright.reset()
    yield
    Spinwright.reset()


def select(table, chip):
    table.click_at_base_unit(C, T, CUR, chip, 100, 100, V)


def corner(table, *ns):
    for n in ns:
        table.click_on_square(C, T, n)


def spin(table):
    """Closes the open window (deciding its spin) and opens the next one."""
    assert table.bet_time_closed(C, T)
    assert table.can_I_bet(C, T)
    return table.result_check(C, T, 1)


# ---- layout facts ----------------------------------------------------------

def test_layout_constants():
    assert len(CORNERS) == 22
    assert len(RED) == len(BLACK) == 18 and not RED & BLACK and 0 not in BLACK
    for n in CORNERS:
        numbers = corner_numbers(n)
        assert max(numbers) <= 36
        # the four numbers of a corner sit in two adjacent columns
        assert {(x - 1) % 3 for x in numbers} in ({0, 1}, {1, 2})


# ---- betting windows -------------------------------------------------------

def test_each_window_decides_exactly_one_spin():
    table = Table(numbers=[5, 17, 0])
    assert table.is_open and table.can_I_bet(C, T)
    assert table.can_I_bet(C, T), "asking again keeps the same window"
    assert table.spins == []
    assert table.bet_time_closed(C, T) and not table.is_open
    assert table.bet_time_closed(C, T), "a closed window stays closed, no second spin"
    assert len(table.spins) == 1
    assert table.result_check(C, T, 1) == 5
    assert table.result_check(C, T, 1) == 5
    assert table.can_I_bet(C, T) and table.is_open and table.windows == 2
    assert [spin(table), spin(table)] == [17, 0]
    assert [s.number for s in table.spins] == [5, 17, 0]
    assert table.reads == [0, 0, 1, 2]


def test_result_before_any_spin_is_an_error():
    with pytest.raises(TableError, match="no spin"):
        Table().result_check(C, T, 1)


def test_the_wheel_is_seeded_and_leaves_the_global_generator_alone():
    def play(seed):
        table = Table(seed=seed)
        return [spin(table) for _ in range(200)]

    random.seed(1)
    state = random.getstate()
    first = play(7)
    assert random.getstate() == state
    random.seed(99)
    assert play(7) == first
    assert play(8) != first
    assert set(first) <= set(range(37)) and len(set(first)) > 25


def test_scripted_numbers_come_first_then_the_wheel():
    table = Table(seed=3, numbers=[36, 36])
    wheel = random.Random(3)
    assert [spin(table) for _ in range(4)] == [36, 36, wheel.randrange(37), wheel.randrange(37)]


@pytest.mark.parametrize("bad", [37, -1, 1.5, "3"])
def test_a_scripted_number_off_the_wheel_is_refused(bad):
    with pytest.raises(ValueError, match="0 to 36"):
        Table(numbers=[1, bad])


# ---- chip rack and find_best_combination ------------------------------------

@pytest.mark.parametrize("chips, amount, expected", [
    ((0.1, 0.5, 1, 5, 25, 100), 4.0, {1: 4}),
    ((0.1, 0.5, 1, 5, 25, 100), 0.2, {0.1: 2}),
    ((0.1, 0.5, 1, 5, 25, 100), 0.7, {0.5: 1, 0.1: 2}),
    ((0.1, 0.5, 1, 5, 25, 100), 137.7, {100: 1, 25: 1, 5: 2, 1: 2, 0.5: 1, 0.1: 2}),
    ((0.1, 0.5, 1, 5, 25, 100), 0, {}),
    ((100, 1, 25, 0.5, 5, 0.1), 12, {5: 2, 1: 2}),           # rack order does not matter
    ((0.25, 0.1), 0.3, {0.1: 3}),                            # greedy would be stuck at 0.05
    ((0.25, 0.1), 1000.3, {0.25: 4000, 0.1: 3}),
    ((0.01, 0.05, 0.25, 1, 1000), 12345.67, {1000: 12, 1: 345, 0.25: 2, 0.05: 3, 0.01: 2}),
    ((1, 3, 4), 6, {4: 1, 1: 2}),                            # greedy when greedy is exact
    ((3, 4), 6, {3: 2}),
    ((0.2, 1), 3, {1: 3}),                                   # int amount and int chips
])
def test_find_best_combination_makes_the_amount_of_the_racks_chips(chips, amount, expected):
    table = Table(chips=chips)
    got = table.find_best_combination(C, T, CUR, amount, V)
    assert got == expected
    assert list(got) == sorted(got, reverse=True), "largest chip first"
    assert all(type(k) is type(next(c for c in chips if c == k)) for k in got)
    assert sum(to_cents(k) * n for k, n in got.items()) == to_cents(amount)


@pytest.mark.parametrize("chips, amount, error, match", [
    ((0.1, 0.5, 1), 0.17, TableError, "cannot be made of the chips 0.1, 0.5, 1"),
    ((0.25, 0.1), 0.05, TableError, "cannot be made"),
    ((0.1, 1), 0.125, ValueError, "not a whole number of cents"),
    ((0.1, 1), -0.5, ValueError, "negative"),
    ((0.1, 1), float("nan"), ValueError, "not a money amount"),
    ((0.1, 1), float("inf"), ValueError, "not a money amount"),
    ((0.1, 1), None, TypeError, "NoneType"),
    ((0.1, 1), "4.0", TypeError, "str"),
])
def test_find_best_combination_refuses_what_cannot_be_placed(chips, amount, error, match):
    with pytest.raises(error, match=match):
        Table(chips=chips).find_best_combination(C, T, CUR, amount, V)


def test_float_amounts_are_read_to_the_nearest_cent():
    assert [to_cents(x) for x in (0.29, 1.1 * 3, 0.1 + 0.2, 100.0, 7)] == [29, 330, 30, 10000, 700]


@pytest.mark.parametrize("chips", [(), (0.1, 0), (0.1, 0.015)])
def test_a_rack_needs_whole_cent_positive_chips(chips):
    with pytest.raises(ValueError):
        Table(chips=chips)


def test_get_base_units_and_max_bets_answer_copies_of_the_configuration():
    table = Table(chips=(1, 5, 0.5), max_bets=(10, 20, 30, 40))
    assert table.get_base_units(C, T, CUR) == [1, 5, 0.5]
    table.get_base_units(C, T, CUR).clear()
    assert table.get_base_units(C, T, CUR) == [1, 5, 0.5]
    assert table.max_bets(C, T)[3] == 40


# ---- layout, payouts and the money ledger ------------------------------------

def test_a_corner_returns_its_stake_nine_fold_and_black_two_fold():
    # 8 is black and lies in corners 4 and 5 (not 13); 0 loses everything;
    # 2 is black and lies in corner 1
    table = Table(numbers=[8, 0, 2])
    select(table, 0.5)
    corner(table, 4, 5, 13)
    select(table, 1)
    table.click_on_black(C, T)
    assert spin(table) == 8
    first = table.spins[0]
    assert first.layout == {4: 50, 5: 50, 13: 50, BLACK_SPOT: 100}
    assert (first.staked, first.returned) == (250, 2 * 50 * 9 + 2 * 100)
    table.click_on_black(C, T)
    corner(table, 1)
    assert spin(table) == 0
    assert (table.spins[1].staked, table.spins[1].returned) == (200, 0)
    table.click_on_black(C, T)
    corner(table, 1)
    assert spin(table) == 2
    assert (table.spins[2].staked, table.spins[2].returned) == (200, 200 + 900)
    assert (table.staked, table.returned, table.net) == (650, 2200, 1550)
    assert table.net_through(0) == 850 and table.net_through(1) == 650
    assert table.on_table() == 0


@pytest.mark.parametrize("n", CORNERS)
def test_every_corner_wins_exactly_on_its_four_numbers(n):
    table = Table(numbers=list(range(37)))
    select(table, 1)
    for _ in range(37):
        corner(table, n)
        spin(table)
    winners = [s.number for s in table.spins if s.returned]
    assert winners == sorted(corner_numbers(n))
    assert table.net == 4 * 800 - 33 * 100


def test_repeat_places_the_last_settled_bet_again_and_double_doubles_the_layout():
    table = Table(numbers=[0] * 5)
    table.click_at_repeat(C, T, 100, V)
    assert table.layout == {}, "no earlier bet: the control does nothing"
    select(table, 0.1)
    corner(table, 1, 8, 13, 20)
    spin(table)
    table.click_at_repeat(C, T, 100, V)
    table.click_at_double(C, T, 100, V)
    assert table.layout == {1: 20, 8: 20, 13: 20, 20: 20}
    spin(table)
    spin(table)                       # a window without a bet (a pause)
    table.click_at_repeat(C, T, 100, V)
    assert table.layout == {1: 20, 8: 20, 13: 20, 20: 20}, "the empty round is skipped"
    select(table, 0.5)
    corner(table, 26)
    table.click_on_black(C, T)
    table.click_at_double(C, T, 100, V)
    assert table.layout == {1: 40, 8: 40, 13: 40, 20: 40, 26: 100, BLACK_SPOT: 100}
    spin(table)
    assert table.last_bet == table.spins[-1].layout


def test_undo_takes_back_the_last_action_whole():
    table = Table(numbers=[0, 0])
    select(table, 1)
    corner(table, 1, 2)
    spin(table)
    select(table, 0.5)
    table.click_at_repeat(C, T, 100, V)       # one action: both corners
    corner(table, 7)
    table.click_at_double(C, T, 100, V)       # one action: everything again
    table.click_on_black(C, T)
    assert table.layout == {1: 200, 2: 200, 7: 100, BLACK_SPOT: 50}
    expected = [{1: 200, 2: 200, 7: 100}, {1: 100, 2: 100, 7: 50}, {1: 100, 2: 100}, {}, {}]
    for layout in expected:
        table.click_at_undo(C, T, 100, 100)
        assert table.layout == layout
    spin(table)
    assert table.spins[-1].staked == 0


def test_the_anti_idle_chip_on_black_costs_nothing_once_undone():
    table = Table(numbers=[2])
    select(table, 0.1)
    table.click_on_black(C, T)
    table.click_at_undo(C, T, 100, 100)
    spin(table)
    assert (table.staked, table.returned) == (0, 0)


@pytest.mark.parametrize("action, match", [
    (lambda t: corner(t, 1), "betting is closed"),
    (lambda t: t.click_on_black(C, T), "betting is closed"),
    (lambda t: t.click_at_repeat(C, T, 100, V), "betting is closed"),
    (lambda t: t.click_at_double(C, T, 100, V), "betting is closed"),
])
def test_chips_cannot_go_down_while_the_window_is_closed(action, match):
    table = Table(numbers=[0])
    select(table, 1)
    corner(table, 1)
    table.bet_time_closed(C, T)
    with pytest.raises(TableError, match=match):
        action(table)
    assert table.layout == {}


@pytest.mark.parametrize("action, error, match", [
    (lambda t: corner(t, 1), TableError, "no chip is selected"),
    (lambda t: select(t, 2), TableError, "no chip of 2"),
    (lambda t: select(t, 0.05), TableError, "no chip of 0.05"),
    (lambda t: select(t, None), TypeError, "NoneType"),
])
def test_chip_selection_errors(action, error, match):
    table = Table(chips=(0.1, 1))
    with pytest.raises(error, match=match):
        action(table)


@pytest.mark.parametrize("n", [0, 3, 33, 35, 36, True, "1", None])
def test_a_square_that_names_no_corner_is_refused(n):
    table = Table()
    select(table, 1)
    with pytest.raises(TableError, match="names no corner"):
        corner(table, n)


def test_the_corner_limit_refuses_the_chip_that_would_pass_it():
    table = Table(max_bets=(0, 0, 0, 2))
    select(table, 1)
    corner(table, 1, 1)
    with pytest.raises(TableError, match="corner 1 would hold 3.00, above the corner limit 2.00"):
        corner(table, 1)
    with pytest.raises(TableError, match="corner 1 would hold 4.00"):
        table.click_at_double(C, T, 100, V)
    assert table.layout == {1: 200}, "a refused action leaves the layout as it was"
    free = Table(max_bets=(0, 0, 0, 2), enforce_limits=False)
    select(free, 1)
    corner(free, 1, 1, 1)
    assert free.layout == {1: 300}


# ---- the rest of the host's services ------------------------------------------

def test_light_screen_answer_is_configurable():
    assert Table().is_light(C, T) is False
    assert Table(light=True).is_light(C, T) is True
    answers = iter([True, True, False])
    table = Table(light=lambda t: next(answers))
    assert [table.is_light(C, T) for _ in range(3)] == [True, True, False]


def test_reporting_is_kept_on_the_table():
    table = Table(time_format=lambda s: f"{s}s")
    values = [1, 2]
    table.save_balance(values)
    values.append(3)
    table.save_data(["07/03/2025", C, "Quadrill"])
    table.send_email(C, T, "a@b", "Won", CUR, 0.1, 100, 110, 10, "5s", "Quadrill",
                     from_addr="s@x")
    assert table.saved_balances == [[1, 2]]
    assert table.records == [["07/03/2025", C, "Quadrill"]]
    assert table.emails[0]["result"] == "Won" and table.emails[0]["from_addr"] == "s@x"
    assert table.format_time(59) == "59s"
    assert Table().format_time(3723) == "01:02:03"


# ---- under the Spinwright recorder -------------------------------------------

def test_the_installed_table_answers_and_every_call_is_still_recorded():
    table = Spinwright.use_table(Table(numbers=[13]))
    assert Spinwright.current_table() is table
    assert Spinwright.get_base_units(C, T, CUR) == list(table.chips)
    Spinwright.click_at_base_unit(C, T, CUR, 0.1, 100, 100, V)
    Spinwright.click_on_square(C, T, 13)
    assert Spinwright.bet_time_closed(C, T) and Spinwright.can_I_bet(C, T)
    assert Spinwright.result_check(C, T, 1) == 13
    Spinwright.send_email(C, T, "a@b", "Won", CUR, 0.1, 100, 110, 10, "t", "Quadrill",
                          from_addr="s@x")
    assert table.net == 80 and table.emails[0]["from_addr"] == "s@x"
    assert Spinwright.names() == ["get_base_units", "click_at_base_unit", "click_on_square",
                                  "bet_time_closed", "can_I_bet", "result_check",
                                  "send_email"]
    assert Spinwright.calls[2] == ("click_on_square", (C, T, 13), {})


def test_respond_overrides_the_table_and_reset_removes_it():
    table = Spinwright.use_table(Table(numbers=[1, 2]))
    Spinwright.respond("result_check", 36)
    Spinwright.bet_time_closed(C, T)
    assert Spinwright.result_check(C, T, 1) == 36
    assert table.reads == []
    Spinwright.reset()
    assert Spinwright.current_table() is None
    # back to the stand-in's own defaults
    assert Spinwright.result_check(C, T, 1) == 0
    assert Spinwright.find_best_combination(C, T, CUR, 0.7, V) == {0.5: 1, 0.1: 2}
    assert Spinwright.max_bets(C, T) == [1000, 1000, 1000, 1000]
    assert Spinwright.get_base_units(C, T, CUR) == list(Spinwright.DEFAULT_CHIPS)
    assert Spinwright.can_I_bet(C, T) is True and Spinwright.is_light(C, T) is False


def test_a_table_error_reaches_the_caller_through_the_recorder():
    Spinwright.use_table(Table())
    with pytest.raises(TableError):
        Spinwright.click_on_square(C, T, 1)
    assert Spinwright.names() == ["click_on_square"]


# ---- a whole session's call order, played by a Python driver ------------------
# The live session's Aggressive progression, reduced to the table calls and
# the bookings, so the table's ledger can be checked against what a player
# books before the compiled session is at hand. `fault` plants one mistake a
# session could make, to show that the ledger notices it.

SQUARES = [(1, 2), (7, 8), (13, 14), (19, 20), (25, 26), (31, 32)]


def drive_aggressive(bu, initial, goal, max_loss, fault=None):
    S = Spinwright
    u = round(bu, 2)
    balance = last_balance = initial
    spin, spins, balances = 1, [], []
    max_corner = S.max_bets(C, T)[3]
    level, session, i_passed, can_i_double = 1, False, False, False
    bet = round(4 * u, 2)
    ns = []

    def place(amount, corners):
        for chip, count in S.find_best_combination(C, T, CUR, amount, V).items():
            S.click_at_base_unit(C, T, CUR, chip, balance, initial, V)
            for _ in range(count):
                for n in corners:
                    S.click_on_square(C, T, n)

    def width():
        return 4 if level <= 2 else 5 if level == 3 else 6

    while balance < initial + goal:
        if not session:
            squares = list(SQUARES)
            random.shuffle(squares)
            ns = [random.choice(pair) for pair in squares]
        if S.can_I_bet(C, T):
            spins.append(spin - 1)
            balances.append(balance)
            if level == 1:
                bet = 4 * u
            elif level == 2:
                bet = 8 * u
            elif level == 3:
                bet = 20 * u
            elif not i_passed:
                bet = 48 * u
            elif can_i_double:
                bet = 2 ** (level - 1) * 6 * u
            if (balance - bet < initial - max_loss
                    or round(bet / width(), 2) > max_corner):
                break
            if level == 1:
                place(round(bu, 2), ns[:4])
            else:
                S.click_at_repeat(C, T, initial, V)
                if level == 3:
                    place(round(2 * bu, 2), ns[4:5])
                elif level == 4 and not i_passed:
                    place(round(4 * bu, 2), ns[5:6])
                if not (level >= 4 and i_passed and not can_i_double) \
                        and not (fault == "no_double" and level == 2):
                    S.click_at_double(C, T, initial, V)
            balance = round(balance - round(bet, 2), 2)
        if S.bet_time_closed(C, T) and S.can_I_bet(C, T):
            spin += 1
            result = S.result_check(C, T, 1)
            covered = [x for n in ns[:width()] for x in corner_numbers(n)]
            won = result in covered
            if level < 4:
                if won:
                    m = {1: 9, 2: 18, 3: 36}[level] - (fault == "short_payout")
                    balance = round(balance + round(m * bu, 2), 2)
                    last_balance = balance
                    level, session = 1, False
                else:
                    level, session = level + 1, True
            elif won:
                m = 9 * 2 ** (level - 1) - (fault == "short_payout")
                balance = round(balance + round(m * bu, 2), 2)
                can_i_double = False
                if balance >= last_balance:
                    level, session, i_passed, last_balance = 1, False, False, balance
                else:
                    i_passed = True
            else:
                level, can_i_double, i_passed = level + 1, True, True
    spins.append(spin)
    balances.append(balance)
    return spins, balances


def ledger_mismatches(table, initial, spins, balances):
    """Points where the booked balance is not what the table's chips were
    worth and won: (index, results read, booked, table's balance)."""
    start = to_cents(initial)
    bad = []
    for j, (k, booked) in enumerate(zip(spins[:-1], balances[:-1])):
        worth = (start + table.net_after_reads(k)) / 100
        if booked != worth:
            bad.append((j, k, booked, worth))
    if balances[-1] != (start + table.net) / 100 or table.on_table():
        bad.append(("end", spins[-1], balances[-1], (start + table.net) / 100))
    return bad


@pytest.mark.parametrize("seed", range(12))
@pytest.mark.parametrize("bu", [0.1, 0.2, 1])
def test_a_driven_session_books_what_the_table_paid(seed, bu):
    table = Spinwright.use_table(Table(seed=seed, max_bets=(0, 0, 0, 10_000)))
    random.seed(seed)
    spins, balances = drive_aggressive(bu, 100, 30 * bu, 100 * bu)
    assert len(table.reads) == spins[-1] - 1 and len(table.reads) >= 5
    assert ledger_mismatches(table, 100, spins, balances) == []
    # every window saw one spin, and every spin was read once
    assert table.reads == list(range(len(table.spins)))


@pytest.mark.parametrize("fault", ["short_payout", "no_double"])
def test_the_ledger_notices_a_session_that_books_wrong(fault):
    found = 0
    for seed in range(6):
        Spinwright.use_table(Table(seed=seed))
        random.seed(seed)
        spins, balances = drive_aggressive(0.1, 100, 3, 50, fault=fault)
        found += bool(ledger_mismatches(Spinwright.current_table(), 100, spins, balances))
    assert found >= 5
