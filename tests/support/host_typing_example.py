"""Host-style code against the stubs, checked with mypy --strict by
tests/engine/test_stubs.py and the wheel test (never run)."""
from typing import Any, Literal

import Add_strategy_Quadrill
import Quadrill


def settings(path: str) -> tuple[Any, Any, Any] | None:
    data = Quadrill.read_data_from_file(path)
    return None if data is None else Quadrill.process_pause_mins(data)


def plan(base_unit: float, balance: float, goal: float, max_loss: float) -> str:
    stake: float = Quadrill.bet_amount_per_level(4, base_unit)
    whole: int = Quadrill.bet_amount_per_level(4, 1)
    level: int = Quadrill.nearest_level(stake, base_unit)
    answer: Literal["yes", "no"] = Quadrill.Quadrill_Simulator(base_unit, balance, goal, max_loss)
    chance: float = Quadrill.Quadrill_Percentage(base_unit, balance, goal, max_loss, "me", True)
    best, best_chance = Quadrill.Quadrill_Optimal_Base_Unit(
        "Demo Casino", "Demo Table", "USD", balance, goal, max_loss, "me")
    return f"{whole} {level} {answer} {chance:.2f} {best} {best_chance:.2f}"


def play(mode: str, to_addr: str) -> None:
    Quadrill.Quadrill_Strategy(
        casino="Demo Casino", table="Demo Table", currency="USD", base_unit=0.1,
        initial_balance=100, goal=10, max_loss=50, number=[3, 1, mode], to_addr=to_addr,
        version="1.0", liveStats=False)
    Quadrill.Quadrill_Strategy("Demo Casino", "Demo Table", "USD", 0.1, 100, 10, 50, 0,
                               to_addr, "1.0", True)


def register(page: str) -> None:
    Add_strategy_Quadrill.add_code_after_line(page, Add_strategy_Quadrill.code1,
                                              '<option value="Stellwood">Stellwood</option> ')
    Add_strategy_Quadrill.delete_blocks_from_html_file(page, ["Quadrill"])
    Add_strategy_Quadrill.delete_blocks_from_js_file(Add_strategy_Quadrill.file_path_js,
                                                     ("Quadrill",))
