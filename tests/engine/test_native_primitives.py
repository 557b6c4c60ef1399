"""The native primitives the simulation path builds on, through the test-only
module _quadrill_native_test: Python's round(x, 2) on doubles, bit for bit,
and the interpreter's Mersenne Twister, output for output, in whole outputs,
rejection draws and the keyed blocks the sessions draw from.
"""
import array
import math
import random
import struct
import sys

import pytest

import _quadrill_native_test as native_test


# --- the native round(x, 2) -------------------------------------------------

def doubles_to_check():
    rng = random.Random(2024)
    vals = array.array("d")
    for k in range(-150000, 150000):
        vals.append(k / 200)      # every halfway case of two decimals near 0
    for k in range(-40000, 40000):
        x = (2 * k + 1) / 8       # exactly halfway in binary
        vals.extend((x, x * 2 ** 20, x * 2 ** 35))
    for k in range(60000):
        x = rng.randrange(-10 ** 12, 10 ** 12) / 200
        vals.extend((x, math.nextafter(x, math.inf), math.nextafter(x, -math.inf)))
    for _ in range(300000):
        x = struct.unpack("d", struct.pack("Q", rng.getrandbits(64)))[0]
        vals.append(x)            # any bit pattern: NaNs, subnormals, huge
    for _ in range(150000):
        vals.append(rng.uniform(-1e5, 1e5))
        vals.append(math.ldexp(rng.random(), rng.randrange(-1080, 60)))
    for e in range(-1074, 1024):
        x = math.ldexp(1.0, e)
        vals.extend((x, -x, math.nextafter(x, 0), math.nextafter(x, math.inf)))
    vals.extend((0.0, -0.0, 5e-324, -5e-324, 0.005, -0.005, 0.015, 2.675, 1.005,
                 2 ** 46 - 0.5, 2 ** 46 - 1 / 128, 2 ** 45 + 1 / 128, 2 ** 52 + 1,
                 sys.float_info.max, -sys.float_info.max, math.inf, -math.inf, math.nan))
    return vals


def test_round2_is_pythons_round_bit_for_bit():
    vals = doubles_to_check()
    got = native_test.round2_buffer(vals)
    expected = array.array("d", [round(x, 2) for x in vals]).tobytes()
    if got != expected:
        g = array.array("d")
        g.frombytes(got)
        bad = [(x, y, round(x, 2)) for x, y in zip(vals, g)
               if struct.pack("d", y) != struct.pack("d", round(x, 2))]
        pytest.fail(f"{len(bad)} differences, e.g. {bad[:5]}")


@pytest.mark.parametrize("x, expected", [(0.125, 0.12), (0.375, 0.38), (2.675, 2.67),
                                         (-0.001, -0.0), (1e300, 1e300), (-0.005, -0.01)])
def test_round2_examples(x, expected):
    got = native_test.round2(x)
    assert got == expected and math.copysign(1, got) == math.copysign(1, expected)


# --- the generator ----------------------------------------------------------

@pytest.mark.parametrize("burn", [0, 1, 623, 624, 1000])
def test_generator_outputs_and_state_follow_pythons(burn):
    rng = random.Random(77)
    for _ in range(burn):
        rng.getrandbits(32)
    state = rng.getstate()[1]
    outputs, after = native_test.outputs(state, 1500)
    assert outputs == [rng.getrandbits(32) for _ in range(1500)]
    assert after == rng.getstate()[1]
    assert native_test.outputs_between(state, after, 10 ** 6) == 1500


@pytest.mark.parametrize("n", [1, 2, 3, 5, 6, 37, 2 ** 31 + 1, 2 ** 32 - 1])
def test_generator_randbelow_follows_pythons(n):
    rng = random.Random(n)
    draws, after = native_test.below(rng.getstate()[1], n, 2000)
    assert draws == [rng._randbelow(n) for _ in range(2000)]
    assert after == rng.getstate()[1]


@pytest.mark.parametrize("burn", [0, 1, 600, 623, 624, 625])
@pytest.mark.parametrize("kernel", [None, "avx2", "sse2", "c++"])
def test_keyed_blocks_give_the_top_bytes_of_pythons_outputs(burn, kernel):
    """The sessions draw from keyed blocks: the top byte of every output,
    from the block routine chosen at load and from each one this machine can
    run (they key without tempering's last step, which never reaches the top
    byte)."""
    rng = random.Random(78)
    for _ in range(burn):
        rng.getrandbits(32)
    args = (rng.getstate()[1], 2000) + ((kernel,) if kernel else ())
    try:
        tops, after = native_test.tops(*args)
    except ValueError:
        pytest.skip(f"this machine cannot run the {kernel} block routine")
    assert tops == [rng.getrandbits(8) for _ in range(2000)]
    assert after == rng.getstate()[1]


def test_keyed_blocks_refuse_an_unknown_block_routine():
    with pytest.raises(ValueError):
        native_test.tops(random.Random(1).getstate()[1], 10, "no such routine")


class SameSizeDict(dict):
    pass


def test_the_state_layout_check_detects_a_layout_it_does_not_expect():
    rng = random.Random(79)
    rng.random()
    assert native_test.layout_matches(rng, rng.getstate()[1])
    # Memory that does not hold the state getstate() shows.
    assert not native_test.layout_matches(rng, random.Random(80).getstate()[1])
    assert not native_test.layout_matches(rng, rng.getstate()[1][:-1] + (0,))
    # Another type's memory, whatever it holds.
    assert not native_test.layout_matches(SameSizeDict(), rng.getstate()[1])
    assert not native_test.layout_matches(rng, "not a state")
