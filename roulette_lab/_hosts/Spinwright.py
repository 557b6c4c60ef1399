"""Stand-in for the host's table-automation module.

Only for tests and examples: it records every call made to it in `calls`
as (name, args, kwargs) and answers from small defaults that a test can
replace with `respond(name, value_or_callable)`. `reset()` clears both.

`use_table(table)` installs a simulated table (spinwright_table.Table):
every operation it knows is then answered by it, unless `respond` has set
an answer for that operation. The calls are recorded either way, and
`reset()` removes the table as well.
"""

# The default rack is the simulated table's. Loaded from the tool's package
# the stand-ins import each other relatively; put on sys.path in a host's
# place (as the tests do), they are top-level modules.
if __package__:
    from .spinwright_table import DEFAULT_CHIPS
else:
    from spinwright_table import DEFAULT_CHIPS

calls = []
_responses = {}
_table = None


def reset():
    global _table
    calls.clear()
    _responses.clear()
    _table = None


def use_table(table):
    """Installs `table` (None removes it) and returns it."""
    global _table
    _table = table
    return table


def current_table():
    return _table


def respond(name, answer):
    """Make operation `name` answer `answer`: a plain value, or a callable
    that receives the call's arguments and returns the answer."""
    _responses[name] = answer


def names():
    return [c[0] for c in calls]


def _call(name, default, *args, **kwargs):
    calls.append((name, args, kwargs))
    if name not in _responses and _table is not None:
        op = getattr(_table, name, None)
        if op is not None:
            return op(*args, **kwargs)
    answer = _responses.get(name, default)
    if callable(answer):
        return answer(*args, **kwargs)
    return answer


def _greedy(amount, chips):
    counts = {}
    cents = round(amount * 100)
    for chip in sorted(chips, reverse=True):
        c = round(chip * 100)
        if c <= 0:
            continue
        n, cents = divmod(cents, c)
        if n:
            counts[chip] = n
    return counts


def max_bets(casino, table):
    return _call("max_bets", [1000, 1000, 1000, 1000], casino, table)


def is_light(casino, table):
    return _call("is_light", False, casino, table)


def mute(casino, table):
    return _call("mute", None, casino, table)


def speak_message():
    return _call("speak_message", None)


def can_I_bet(casino, table):
    return _call("can_I_bet", True, casino, table)


def bet_time_closed(casino, table):
    return _call("bet_time_closed", True, casino, table)


def click_at(x, y):
    return _call("click_at", None, x, y)


def get_base_units(casino, table, currency):
    return _call("get_base_units", list(DEFAULT_CHIPS), casino, table, currency)


def click_at_base_unit(casino, table, currency, unit, balance, initial_balance, version):
    return _call("click_at_base_unit", None, casino, table, currency, unit, balance,
                 initial_balance, version)


def find_best_combination(casino, table, currency, amount, version):
    return _call("find_best_combination", lambda *a: _greedy(amount, DEFAULT_CHIPS),
                 casino, table, currency, amount, version)


def click_on_square(casino, table, n):
    return _call("click_on_square", None, casino, table, n)


def click_at_repeat(casino, table, initial_balance, version):
    return _call("click_at_repeat", None, casino, table, initial_balance, version)


def click_at_double(casino, table, initial_balance, version):
    return _call("click_at_double", None, casino, table, initial_balance, version)


def click_on_black(casino, table):
    return _call("click_on_black", None, casino, table)


def click_at_undo(casino, table, balance, initial_balance):
    return _call("click_at_undo", None, casino, table, balance, initial_balance)


def result_check(casino, table, n):
    return _call("result_check", 0, casino, table, n)


def format_time(seconds):
    return _call("format_time",
                 lambda s: "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60), seconds)


def save_balance(values):
    return _call("save_balance", None, values)


def save_data(record):
    return _call("save_data", None, record)


def send_email(casino, table, to_addr, result, currency, base_unit, initial_balance,
               balance, goal, total_time, strategy, from_addr=None):
    return _call("send_email", None, casino, table, to_addr, result, currency, base_unit,
                 initial_balance, balance, goal, total_time, strategy, from_addr=from_addr)
