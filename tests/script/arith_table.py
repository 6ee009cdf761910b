#!/usr/bin/env python3
"""Writes arith_table.inc: script expressions and their values under 32-bit
two's complement rules (wrap-around, \\ truncating toward zero, Mod signed as
the left operand, ^ through double precision, -2147483648 when out of range,
comparisons -1/0, Eqv = NOT (a XOR b), Imp = (NOT a) OR b)."""
import math
import random

INT_MIN = -2**31


def wrap(x):
    x &= 0xFFFFFFFF
    return x - 2**32 if x & 0x80000000 else x


def idiv(a, b):
    q = abs(a) // abs(b)
    return wrap(q if (a < 0) == (b < 0) else -q)


def mod(a, b):
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def power(a, b):
    try:
        p = float(a) ** float(b)
    except (ZeroDivisionError, OverflowError):
        return INT_MIN
    if math.isinf(p) or math.isnan(p):
        return INT_MIN
    p = math.trunc(p)
    return p if -2**31 <= p < 2**31 else INT_MIN


OPS = {
    '+': lambda a, b: wrap(a + b),
    '-': lambda a, b: wrap(a - b),
    '*': lambda a, b: wrap(a * b),
    '\\': idiv,
    'Mod': mod,
    '^': power,
    '=': lambda a, b: -1 if a == b else 0,
    '<>': lambda a, b: -1 if a != b else 0,
    '<': lambda a, b: -1 if a < b else 0,
    '>': lambda a, b: -1 if a > b else 0,
    '<=': lambda a, b: -1 if a <= b else 0,
    '>=': lambda a, b: -1 if a >= b else 0,
    'And': lambda a, b: wrap(a & b),
    'Or': lambda a, b: wrap(a | b),
    'Xor': lambda a, b: wrap(a ^ b),
    'Eqv': lambda a, b: wrap(~(a ^ b)),
    'Imp': lambda a, b: wrap(~a | b),
}

POOL = [0, 1, -1, 2, -2, 3, -3, 7, -7, 10, 19, 31, 46341, 65536, -65536, 123456789,
        -987654321, 2147483647, INT_MIN]


def text(v):
    if v == INT_MIN:
        return '(-2147483647 - 1)'
    return '(%d)' % v if v < 0 else '%d' % v


def main():
    rng = random.Random(29)
    rows = []
    for op, f in OPS.items():
        for _ in range(12):
            a, b = rng.choice(POOL), rng.choice(POOL)
            if op in ('\\', 'Mod') and b == 0:
                b = 7
            if op == '^' and rng.random() < 0.6:
                b = rng.choice([-2, -1, 0, 1, 2, 3, 9, 19, 30, 31])
            rows.append(('%s %s %s' % (text(a), op, text(b)), f(a, b)))
    rows += [('%s \\ (-1)' % text(INT_MIN), idiv(INT_MIN, -1)),
             ('%s Mod (-1)' % text(INT_MIN), 0),
             ('-%s' % text(INT_MIN), wrap(-INT_MIN)),
             ('Not 0', -1), ('Not 2147483647', INT_MIN)]
    with open('arith_table.inc', 'w') as out:
        out.write('// Written by arith_table.py: expression, value.\n')
        for e, v in rows:
            out.write('{"%s", %s},\n' % (e.replace('\\', '\\\\'), 'INT32_MIN' if v == INT_MIN else '%d' % v))


if __name__ == '__main__':
    main()
