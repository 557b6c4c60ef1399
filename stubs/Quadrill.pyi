# Types of the strategy engine module Quadrill, a C extension whose functions
# carry no signatures of their own. Every function binds its arguments like a
# Python function without defaults; the two one-argument functions take
# theirs by position only. Money amounts are plain ints or floats, as the host
# passes them: stakes keep an int an int, so a result computed from ints is
# an int.
import json as json
import math as math
import os as os
import random as random
import threading as threading
import time as time
from collections.abc import Sequence
from datetime import datetime as datetime
from types import ModuleType
from typing import Any, Literal, Protocol, overload

# The host's own modules and packages, bound when the module loads.
Spinwright: ModuleType
Percentages: ModuleType
Live_Graph: ModuleType
pyautogui: ModuleType
Image: ModuleType
ImageTk: ModuleType
iio: ModuleType

class _Settings(Protocol):
    def get(self, key: str, /) -> Any: ...

# The settings file decoded: None while it is empty (zero bytes).
def read_data_from_file(file_path: str | os.PathLike[str], /) -> Any: ...

# (pause, mins, option_menu_mode) as decoded, None for a missing key.
def process_pause_mins(data: _Settings, /) -> tuple[Any, Any, Any]: ...

@overload
def bet_amount_per_level(level: int, base_unit: int) -> int: ...
@overload
def bet_amount_per_level(level: float, base_unit: float) -> float: ...

def nearest_level(bet_amount: float, base_unit: float) -> int: ...

# One live session; returns once it has ended and been reported. `number`: 0
# to read the settings file, else the pause settings list [pause, minutes,
# mode]; `version` is the host's own value, passed on unchanged.
def Quadrill_Strategy(
    casino: str,
    table: str,
    currency: str,
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    number: int | Sequence[Any],
    to_addr: str,
    version: object,
    liveStats: bool,
) -> None: ...

def Quadrill_Simulator(
    base_unit: float, initial_balance: float, goal: float, max_loss: float
) -> Literal["yes", "no"]: ...

# The share of "yes" in 10000 simulated sessions, a percentage with at most
# two decimals.
def Quadrill_Percentage(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    username: str,
    already_checked: bool,
) -> float: ...

# (the best of the table's chips, its percentage).
def Quadrill_Optimal_Base_Unit(
    casino: str,
    table: str,
    currency: str,
    initial_balance: float,
    goal: float,
    max_loss: float,
    username: str,
) -> tuple[float, float]: ...
