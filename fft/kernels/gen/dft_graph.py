"""The expression graph that the kernel generator builds DFTs in, and its constants.

Values are real nodes (inputs, sums, differences, products with a positive constant); building
folds zeros, units and signs and shares equal subexpressions. Constants are cosines of rational
multiples of 2*pi, evaluated to 50 digits with the decimal module.
"""

import decimal
from fractions import Fraction

# ---------------------------------------------------------------------------------------------
# Constants: cos/sin of rational multiples of 2*pi.

decimal.getcontext().prec = 50
D = decimal.Decimal


def _pi():
    # Machin: pi = 16 atan(1/5) - 4 atan(1/239).
    def atan_inv(x):
        x = D(x)
        term = 1 / x
        total, k, sign = term, 1, 1
        while True:
            term /= x * x
            k += 2
            sign = -sign
            step = term / k
            if step == 0 or abs(step) < D(10) ** -60:
                return total
            total += sign * step
    return 16 * atan_inv(5) - 4 * atan_inv(239)


PI = _pi()


def cos_series(x):
    total, term, k = D(1), D(1), 0
    while True:
        k += 2
        term = -term * x * x / (k * (k - 1))
        if abs(term) < D(10) ** -60:
            return total
        total += term


def sin_series(x):
    total, term, k = x, x, 1
    while True:
        k += 2
        term = -term * x * x / (k * (k - 1))
        if abs(term) < D(10) ** -60:
            return total
        total += term


def decimal_text(value):
    text = format(value.quantize(D(10) ** -34), "f")
    return text.rstrip("0").rstrip(".") if "." in text else text


class Constant:
    """A positive constant by which nodes are multiplied."""

    def __init__(self, name, value, meaning):
        self.name = name
        self.value = value  # Decimal
        self.meaning = meaning
        self.key = float(value)


CONSTANTS = {}  # float value -> Constant


def named_constant(name, value, meaning):
    key = float(value)
    if key not in CONSTANTS:
        CONSTANTS[key] = Constant(name, value, meaning)
    return CONSTANTS[key]


def cos_turn(t):
    """cos(2*pi*t) for a Fraction t, as (sign, Constant) or an exact 0 / +-1 (sign, None)."""
    t = t % 1
    if t > Fraction(1, 2):
        t = 1 - t
    sign = 1
    if t > Fraction(1, 4):
        t, sign = Fraction(1, 2) - t, -1
    if t == 0:
        return sign, 1
    if t == Fraction(1, 4):
        return 0, 0
    # t in (0, 1/4): cos(2*pi*t) = sin(2*pi*(1/4 - t)); the series is taken on the smaller angle.
    if t <= Fraction(1, 8):
        value = cos_series(2 * PI * t.numerator / t.denominator)
    else:
        rest = Fraction(1, 4) - t
        value = sin_series(2 * PI * rest.numerator / rest.denominator)
    other = Fraction(1, 4) - t
    meaning = "cos(2*pi*%d/%d) = sin(2*pi*%d/%d)" % (t.numerator, t.denominator,
                                                      other.numerator, other.denominator)
    if t == Fraction(1, 6):
        meaning = "cos(2*pi/6) = 1/2"
    elif t == Fraction(1, 8):
        meaning = "cos(2*pi/8) = sin(2*pi/8) = sqrt(1/2)"
    name = "kCos%dOf%d" % (t.numerator, t.denominator)
    return sign, named_constant(name, value, meaning)


def sin_turn(t):
    return cos_turn(t - Fraction(1, 4))


# ---------------------------------------------------------------------------------------------
# Expression graph of real values.  None is an exact zero.  Negation is carried as a 'neg' node
# that the constructors absorb into additions and subtractions, so it never costs an operation
# except where a negated value is stored.


class Node:
    __slots__ = ("op", "args", "const", "name", "serial")

    def __init__(self, op, args=(), const=None, name=None):
        self.op = op
        self.args = args
        self.const = const
        self.name = name
        self.serial = len(NODES)  # creation order: a deterministic operand order


NODES = {}


def _node(op, args=(), const=None, name=None):
    key = (op, tuple(a.serial for a in args), const.key if const else None, name)
    found = NODES.get(key)
    if found is None:
        found = Node(op, args, const, name)
        NODES[key] = found
    return found


def var(name):
    return _node("in", name=name)


def neg(a):
    if a is None:
        return None
    if a.op == "neg":
        return a.args[0]
    return _node("neg", (a,))


def add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a.op == "neg" and b.op == "neg":
        return neg(add(a.args[0], b.args[0]))
    if a.op == "neg":
        return sub(b, a.args[0])
    if b.op == "neg":
        return sub(a, b.args[0])
    if a.serial > b.serial:
        a, b = b, a
    return _node("add", (a, b))


def sub(a, b):
    if b is None:
        return a
    if a is None:
        return neg(b)
    if a is b:
        return None
    if b.op == "neg":
        return add(a, b.args[0])
    if a.op == "neg":
        return neg(add(a.args[0], b))
    if a.serial > b.serial:
        # One node for a - b and b - a, so that both orientations share it.
        return neg(_node("sub", (b, a)))
    return _node("sub", (a, b))


def scale(factor, a):
    """factor * a, factor being (sign, Constant) or an exact (sign, 0 or 1)."""
    sign, const = factor
    if a is None or sign == 0:
        return None
    if const == 1:
        return a if sign > 0 else neg(a)
    if a.op == "neg":
        a, sign = a.args[0], -sign
    product = _node("mul", (a,), const=const)
    return product if sign > 0 else neg(product)


# Complex values are pairs (re, im) of nodes.


def cadd(a, b):
    return (add(a[0], b[0]), add(a[1], b[1]))


def csub(a, b):
    return (sub(a[0], b[0]), sub(a[1], b[1]))


def times_minus_i(a):
    return (a[1], neg(a[0]))


def twiddle(a, k, n):
    """a * e^(-2*pi*i*k/n)."""
    t = Fraction(k, n)
    c, s = cos_turn(t), sin_turn(t)  # e^(-i x) = cos x - i sin x
    re, im = a
    if c[0] != 0 and s[0] != 0 and c[1] is s[1]:
        # |cos| = |sin|: one multiplication per part.
        same = c[0] == s[0]
        return (scale(c, add(re, im) if same else sub(re, im)),
                scale(c, sub(im, re) if same else add(im, re)))
    return (add(scale(c, re), scale(s, im)), sub(scale(c, im), scale(s, re)))
