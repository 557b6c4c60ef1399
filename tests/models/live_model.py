"""Plain Python version of the live session `Quadrill_Strategy`.

It is written as directly as the session can be written in Python, one
statement per step, so that the tests can play it next to the engine on
the same stand-ins and compare everything both of them do. Every module
and host name is looked up in this module's namespace when it is used:
rebind `Spinwright`, `time`, `random`, `math`, `os`, `json`, `pyautogui`,
`Live_Graph`, `datetime`, `read_data_from_file` or `process_pause_mins`
here to substitute them.
"""

import io as _io
import json
import math
import os
import random
import time
from datetime import datetime

import Live_Graph
import Spinwright
import pyautogui

# The sender of the report e-mail; the engine takes the same default.
SUPPORT_EMAIL_DEFAULT = "support@quadrill.invalid"

CORNER_PAIRS = [(1, 2), (7, 8), (13, 14), (19, 20), (25, 26), (31, 32)]


def support_email():
    address = os.environ.get("QUADRILL_SUPPORT_EMAIL")
    return address if address else SUPPORT_EMAIL_DEFAULT


# ---- settings file -----------------------------------------------------------

def read_data_from_file(file_path):
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path) as f:
        return json.load(f)


def _file_bytes(path):
    """What the file holds now, or None when it cannot be read; a look that
    neither the host nor this module's namespace sees."""
    try:
        with _io.open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def process_pause_mins(data):
    pause = data.get("pause")
    mins = data.get("mins")
    mode = data.get("option_menu_mode")
    return (pause, mins, mode)


# ---- shared round steps --------------------------------------------------------

def _corner_draw():
    squares = list(CORNER_PAIRS)
    random.shuffle(squares)
    corners = []
    for pair in squares:
        n = random.choice(pair)
        corners.append((n, [n, n + 1, n + 3, n + 4]))
    return corners


def _centre_double_click(screen_width, screen_height):
    Spinwright.click_at(screen_width / 2, screen_height / 2)
    time.sleep(0.01)
    Spinwright.click_at(screen_width / 2, screen_height / 2)


def _settle_delay(casino):
    if casino == "Stake_us":
        time.sleep(0.5)
    else:
        time.sleep(0.2)


def _stake_us_extra(casino):
    if casino == "Stake_us":
        time.sleep(0.4)


def _limit_stops(balance, bet_amount, initial_balance, max_loss, max_corner, k):
    if balance - bet_amount < initial_balance - max_loss:
        return True
    if round(bet_amount / k, 2) > max_corner:
        return True
    return False


def _chip_placement(casino, table, currency, version, balance, initial_balance, amount, corners):
    unit_counts_dict = Spinwright.find_best_combination(casino, table, currency, amount, version)
    for base_unit_1, count in unit_counts_dict.items():
        Spinwright.click_at_base_unit(casino, table, currency, base_unit_1, balance,
                                      initial_balance, version)
        for i in range(count):
            for n in corners:
                Spinwright.click_on_square(casino, table, n)
                time.sleep(0.01)


def _repeat(casino, table, initial_balance, version):
    Spinwright.click_at_repeat(casino, table, initial_balance, version)


def _double(casino, table, initial_balance, version):
    _settle_delay(casino)
    Spinwright.click_at_double(casino, table, initial_balance, version)


def _pause_due(number, Level_pause, pause_possibility):
    if number[0] == 0:
        return False
    return (Level_pause - 1) % number[0] == 0 and Level_pause != 1 and pause_possibility


def _pause(casino, table, currency, version, balance, initial_balance, bet_amount,
           number, liveStats, live_graph, spins, balances, screen_width, screen_height):
    click = True
    base_units_available = Spinwright.get_base_units(casino, table, currency)
    Spinwright.click_at_base_unit(casino, table, currency, min(base_units_available), balance,
                                  initial_balance, version)
    if liveStats:
        for i in range(number[1] * 60):
            if (i > 300 and casino != "Stake_us" and table != "Pragmatic Roulette Classic"
                    and table != "Instant Roulette"):
                if Spinwright.is_light(casino, table):
                    if click:
                        Spinwright.click_on_black(casino, table)
                        time.sleep(0.2)
                        Spinwright.click_at_undo(casino, table, balance, initial_balance)
                        click = False
                else:
                    click = True
            minutes, seconds = divmod(number[1] * 60 - i, 60)
            timer_label = "%02d:%02d" % (minutes, seconds)
            live_graph.update_graph("Pause: " + timer_label, spins, balances, bet_amount)
            live_graph.keep_alive()
            time.sleep(0.8)
        live_graph.update_graph("Quadrill", spins, balances, bet_amount)
        live_graph.keep_alive()
    # Back to the table: let a round that closed during the pause open again.
    if table != "Instant Roulette":
        if Spinwright.bet_time_closed(casino, table):
            Spinwright.can_I_bet(casino, table)
    _centre_double_click(screen_width, screen_height)


def _result_wait(casino, table):
    """The winning number once the spin is decided and betting has reopened,
    else None."""
    if Spinwright.bet_time_closed(casino, table):
        if Spinwright.can_I_bet(casino, table):
            return Spinwright.result_check(casino, table, 1)
    return None


def _covered(result, corners, k):
    numbers = []
    for n, square in corners[:k]:
        numbers = numbers + square
    return result in numbers


# ---- the session -----------------------------------------------------------------

def Quadrill_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss,
                      number, to_addr, version, liveStats):
    start = time.time()
    if number == 0:
        user_data_path = os.path.join(os.environ["APPDATA"], "Orvanto_Roulette")
        os.makedirs(user_data_path, exist_ok=True)
        file_path = os.path.join(user_data_path, "form_data.txt")
        # Emptied only while it still holds what it held around the read: a
        # host that writes meanwhile has its settings read again, not wiped.
        while True:
            before = _file_bytes(file_path)
            data = read_data_from_file(file_path)
            if _file_bytes(file_path) == before:
                break
        f = open(file_path, "w")
        f.close()
        while data == None:  # noqa: E711  (equality, as the host's value may define it)
            data = read_data_from_file(file_path)
        pause = process_pause_mins(data)[0]
        if pause == False or pause == " " or pause == "" or pause == None or pause == "0":  # noqa
            pause = 0
        else:
            pause = int(process_pause_mins(data)[0])
        if pause != 0:
            pause_time = int(process_pause_mins(data)[1])
        else:
            pause_time = 0
        mode = process_pause_mins(data)[2]
        number = [pause, pause_time, mode]

    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)

    spin = 1
    spins = []
    balances = []

    max_bets = Spinwright.max_bets(casino, table)
    max_corner = max_bets[3]

    screen_width, screen_height = pyautogui.size()

    session = False
    level = 1
    i_passed = False
    last_balance = round(initial_balance, 2)
    bet_amount = round(4 * base_unit, 2)
    difference_applied = False
    pause_possibility = False
    Level_pause = 1
    mute_called = False
    message_told = False

    while Spinwright.is_light(casino, table):
        if not mute_called:
            Spinwright.mute(casino, table)
            mute_called = True
        if not message_told:
            Spinwright.speak_message()
            time.sleep(7)
            Spinwright.speak_message()
            message_told = True

    live_graph = None
    if liveStats:
        live_graph = Live_Graph.LiveGraph("Live Stats", "Quadrill", "assets/Spinwright_logo.ico",
                                          initial_balance)
        live_graph.update_graph("Quadrill", [0], [initial_balance], 0)
        live_graph.keep_alive()

    corners = None
    can_i_double = None
    difference = None
    partial_amount = None

    def limit_stops(k):
        return _limit_stops(balance, bet_amount, initial_balance, max_loss, max_corner, k)

    def place(amount, chosen):
        _chip_placement(casino, table, currency, version, balance, initial_balance, amount,
                        chosen)

    def deduct(balance):
        balance = balance - round(bet_amount, 2)
        return round(balance, 2)

    def payout(balance, m):
        balance = balance + round(m * base_unit, 2)
        return round(balance, 2)

    def open_round():
        spins.append(spin - 1)
        balances.append(balance)
        _centre_double_click(screen_width, screen_height)
        if _pause_due(number, Level_pause, pause_possibility):
            _pause(casino, table, currency, version, balance, initial_balance, bet_amount,
                   number, liveStats, live_graph, spins, balances, screen_width, screen_height)

    def graph_refresh():
        if liveStats:
            live_graph.update_graph("Quadrill", spins, balances, round(bet_amount, 2))
            live_graph.keep_alive()

    if number[2] == "Agressive":
        while balance < initial_balance + goal:
            if not session:
                corners = _corner_draw()
            if Spinwright.can_I_bet(casino, table):
                open_round()
                u = round(base_unit, 2)
                if level == 1:
                    bet_amount = 4 * u
                    if limit_stops(4):
                        break
                    place(round(base_unit, 2), [n for n, _ in corners[:4]])
                elif level == 2:
                    bet_amount = 8 * u
                    if limit_stops(4):
                        break
                    _repeat(casino, table, initial_balance, version)
                    _double(casino, table, initial_balance, version)
                elif level == 3:
                    bet_amount = 20 * u
                    if limit_stops(5):
                        break
                    _repeat(casino, table, initial_balance, version)
                    time.sleep(0.1)
                    _stake_us_extra(casino)
                    place(round(2 * base_unit, 2), [corners[4][0]])
                    _double(casino, table, initial_balance, version)
                elif level == 4 and not i_passed:
                    bet_amount = 48 * u
                    if limit_stops(6):
                        break
                    _repeat(casino, table, initial_balance, version)
                    time.sleep(0.1)
                    _stake_us_extra(casino)
                    place(round(4 * base_unit, 2), [corners[5][0]])
                    _double(casino, table, initial_balance, version)
                elif level >= 4 and i_passed:
                    if not can_i_double:
                        if limit_stops(6):
                            break
                        _repeat(casino, table, initial_balance, version)
                        time.sleep(0.1)
                    else:
                        bet_amount = 2 ** (level - 1) * 6 * u
                        if limit_stops(6):
                            break
                        _repeat(casino, table, initial_balance, version)
                        _double(casino, table, initial_balance, version)
                balance = deduct(balance)
            if Spinwright.bet_time_closed(casino, table):
                if Spinwright.can_I_bet(casino, table):
                    spin += 1
                    result = Spinwright.result_check(casino, table, 1)
                    if level == 1 and _covered(result, corners, 4):
                        balance = payout(balance, 9)
                        last_balance = round(balance, 2)
                        Level_pause = 1
                        pause_possibility = False
                    elif level == 1:
                        level = 2
                        session = True
                        pause_possibility = True
                        Level_pause += 1
                    elif level == 2 and _covered(result, corners, 4):
                        balance = payout(balance, 18)
                        last_balance = round(balance, 2)
                        level = 1
                        session = False
                        pause_possibility = False
                        Level_pause = 1
                    elif level == 2:
                        level = 3
                        session = True
                        pause_possibility = True
                        Level_pause += 1
                    elif level == 3 and _covered(result, corners, 5):
                        balance = payout(balance, 36)
                        last_balance = round(balance, 2)
                        level = 1
                        session = False
                        pause_possibility = False
                        Level_pause = 1
                    elif level == 3:
                        level = 4
                        session = True
                        pause_possibility = True
                        Level_pause += 1
                    elif level >= 4 and _covered(result, corners, 6):
                        balance = payout(balance, 9 * 2 ** (level - 1))
                        pause_possibility = False
                        can_i_double = False
                        if balance >= last_balance:
                            level = 1
                            session = False
                            last_balance = round(balance, 2)
                            i_passed = False
                            Level_pause = 1
                        else:
                            i_passed = True
                    elif level >= 4:
                        level += 1
                        session = True
                        can_i_double = True
                        i_passed = True
                        pause_possibility = True
                        Level_pause += 1
                    graph_refresh()

    elif number[2] == "Conservative":
        while balance < initial_balance + goal:
            if not session:
                corners = _corner_draw()
            if Spinwright.can_I_bet(casino, table):
                open_round()
                u = round(base_unit, 2)
                if level == 1:
                    bet_amount = 4 * u
                    if limit_stops(4):
                        break
                    place(round(base_unit, 2), [n for n, _ in corners[:4]])
                elif level == 2:
                    bet_amount = 4 * u
                    if limit_stops(4):
                        break
                    time.sleep(0.15)
                    _repeat(casino, table, initial_balance, version)
                    time.sleep(0.15)
                elif level == 3:
                    bet_amount = 8 * u
                    if limit_stops(4):
                        break
                    _repeat(casino, table, initial_balance, version)
                    _double(casino, table, initial_balance, version)
                elif level == 4:
                    bet_amount = 20 * u
                    if limit_stops(5):
                        break
                    time.sleep(0.15)
                    _repeat(casino, table, initial_balance, version)
                    time.sleep(0.15)
                    _stake_us_extra(casino)
                    place(round(2 * base_unit, 2), [corners[4][0]])
                    _double(casino, table, initial_balance, version)
                elif level == 5 and not i_passed:
                    bet_amount = 48 * u
                    if limit_stops(6):
                        break
                    time.sleep(0.15)
                    _repeat(casino, table, initial_balance, version)
                    time.sleep(0.15)
                    _stake_us_extra(casino)
                    place(round(4 * base_unit, 2), [corners[5][0]])
                    _double(casino, table, initial_balance, version)
                elif level >= 5 and i_passed:
                    if round(2 * difference, 2) < round(bet_amount, 2):
                        difference_applied = True
                        if base_unit < 0.1:
                            h = 100
                        else:
                            h = 10
                        partial_amount = round(math.ceil(difference / 3 * h) / h, 2)
                        r = round(partial_amount % 0.1, 2)
                        if 0.06 <= r < 0.1:
                            partial_amount = round(math.ceil(partial_amount * 10) / 10, 2)
                        bet_amount = 6 * partial_amount
                        if limit_stops(6):
                            break
                        unit_counts_dict = Spinwright.find_best_combination(
                            casino, table, currency, round(partial_amount, 2), version)
                        for sqr, _ in corners:
                            for base_unit_1, count in unit_counts_dict.items():
                                Spinwright.click_at_base_unit(casino, table, currency,
                                                              base_unit_1, balance,
                                                              initial_balance, version)
                                for i in range(count):
                                    Spinwright.click_on_square(casino, table, sqr)
                                    time.sleep(0.01)
                    else:
                        difference_applied = False
                        if not can_i_double:
                            if limit_stops(6):
                                break
                            _repeat(casino, table, initial_balance, version)
                            time.sleep(0.1)
                        else:
                            bet_amount = round(2 * bet_amount, 2)
                            if limit_stops(6):
                                break
                            _repeat(casino, table, initial_balance, version)
                            _double(casino, table, initial_balance, version)
                balance = deduct(balance)
                graph_refresh()
            if Spinwright.bet_time_closed(casino, table):
                if Spinwright.can_I_bet(casino, table):
                    spin += 1
                    result = Spinwright.result_check(casino, table, 1)
                    if level <= 3:
                        won = _covered(result, corners, 4)
                    elif level == 4:
                        won = _covered(result, corners, 5)
                    else:
                        won = _covered(result, corners, 6)
                    if level == 1 and won:
                        pause_possibility = False
                        balance = payout(balance, 9)
                        last_balance = round(balance, 2)
                        Level_pause = 1
                    elif level in (1, 2, 3, 4) and not won:
                        level += 1
                        Level_pause += 1
                        pause_possibility = True
                        session = True
                    elif level in (2, 3, 4):
                        # A win at levels 2 to 4 ends the progression without
                        # moving the break-even mark.
                        balance = payout(balance, {2: 9, 3: 18, 4: 36}[level])
                        level = 1
                        Level_pause = 1
                        pause_possibility = False
                        session = False
                    elif won:
                        pause_possibility = False
                        can_i_double = False
                        if difference_applied:
                            balance = balance + round(9 * partial_amount, 2)
                        else:
                            balance = balance + round(3 * (bet_amount / 2), 2)
                        balance = round(balance, 2)
                        if balance >= last_balance:
                            level = 1
                            session = False
                            last_balance = round(balance, 2)
                            Level_pause = 1
                            i_passed = False
                            difference_applied = False
                        else:
                            difference = last_balance - balance
                            i_passed = True
                    else:
                        level += 1
                        session = True
                        can_i_double = True
                        i_passed = True
                        pause_possibility = True
                        difference = last_balance - balance
                        Level_pause += 1

    # Session end.
    spins.append(spin)
    balances.append(balance)
    if liveStats:
        live_graph.update_graph("Quadrill", spins, balances, 0)
        live_graph.keep_alive()
    if balance >= initial_balance + goal:
        result = "Won"
    elif balance - bet_amount < initial_balance and balance != initial_balance:
        result = "Lost"
    elif balance == initial_balance:
        result = "Tied"
    else:
        result = "Table Limit"
    end = time.time()
    total_time = Spinwright.format_time(int(end - start))
    current_date = datetime.now()
    formatted_date = current_date.strftime("%d/%m/%Y")
    Spinwright.save_balance(spins)
    Spinwright.save_balance(balances)
    Spinwright.save_data([formatted_date, casino, "Quadrill", base_unit, initial_balance, goal,
                          balance, result, total_time])
    Spinwright.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance,
                          balance, goal, total_time, "Quadrill", from_addr=support_email())
    if liveStats:
        live_graph.run()
    return None
