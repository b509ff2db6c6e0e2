#!/usr/bin/env python3
"""Writes the straight-line DFT bodies of one radix as a C++ file (fft/kernels/radix<p>.cpp).

The DFT of each radix is built symbolically as a graph of real additions and multiplications by
constants: split radix for powers of two, the mirrored-pair algorithm for odd primes (with the
Winograd-style five-point form), Good-Thomas for coprime composites (10, 14, 18) and
Cooley-Tukey otherwise (9 = 3 x 3).  Building the graph folds zeros, units and signs and shares
common subexpressions, so the real body is simply the complex algorithm on inputs whose
imaginary parts are zero, pruned to the outputs a halfcomplex spectrum keeps.

Standard library only; the output depends on nothing but the radix.

  gen_kernels.py --radix 13 [--output FILE]     one radix (stdout without --output)
  gen_kernels.py --all --output-dir DIR         every radix into DIR/radix<p>.cpp
"""

import argparse
import decimal
import os
import sys
from fractions import Fraction

RADICES = [2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 16, 17, 18, 19, 29, 31, 32, 37, 41, 43]

# ---------------------------------------------------------------------------------------------
# Constants: cos/sin of rational multiples of 2*pi, to 40 digits.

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


def _cos_series(x):
    total, term, k = D(1), D(1), 0
    while True:
        k += 2
        term = -term * x * x / (k * (k - 1))
        if abs(term) < D(10) ** -60:
            return total
        total += term


def _sin_series(x):
    total, term, k = x, x, 1
    while True:
        k += 2
        term = -term * x * x / (k * (k - 1))
        if abs(term) < D(10) ** -60:
            return total
        total += term


def _decimal_text(value):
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
        value = _cos_series(2 * PI * t.numerator / t.denominator)
    else:
        rest = Fraction(1, 4) - t
        value = _sin_series(2 * PI * rest.numerator / rest.denominator)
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


# ---------------------------------------------------------------------------------------------
# DFT algorithms on lists of complex values: X[k] = sum_j x[j] e^(-2*pi*i*j*k/n).


def smallest_factor(n):
    d = 2
    while d * d <= n:
        if n % d == 0:
            return d
        d += 1
    return n


def dft(xs):
    out = dft_by_algorithm(xs)
    n = len(out)
    if all(x[1] is None for x in xs):
        # Real input: the upper half is the conjugate of the lower one, so the graph of the upper
        # outputs is dropped (it would otherwise be built again from conjugate twiddles).
        for k in range(n // 2 + 1, n):
            out[k] = (out[n - k][0], neg(out[n - k][1]))
    return out


def dft_by_algorithm(xs):
    n = len(xs)
    if n == 1:
        return list(xs)
    if n == 2:
        return [cadd(xs[0], xs[1]), csub(xs[0], xs[1])]
    if n & (n - 1) == 0:
        return split_radix(xs)
    if n == 5:
        return dft5(xs)
    f = smallest_factor(n)
    if f == n:
        return rader(xs) if PRIME_ALGORITHM[0] == "rader" else mirrored_pairs(xs)
    rest = n // f
    while rest % f == 0:
        rest //= f
    if rest != 1:
        return good_thomas(xs, n // rest, rest)
    return cooley_tukey(xs, f, n // f)


def split_radix(xs):
    # X[k] = U[k] + w^k Z1[k] + w^3k Z3[k], U over even samples, Z1/Z3 over samples 1 and 3
    # mod 4; the pair (w^k Z1 +- w^3k Z3) serves four outputs.
    n = len(xs)
    u = dft(xs[0::2])
    z1 = dft(xs[1::4])
    z3 = dft(xs[3::4])
    out = [None] * n
    q = n // 4
    for k in range(q):
        a = twiddle(z1[k], k, n)
        b = twiddle(z3[k], 3 * k, n)
        s = cadd(a, b)
        d = times_minus_i(csub(a, b))
        out[k] = cadd(u[k], s)
        out[k + 2 * q] = csub(u[k], s)
        out[k + q] = cadd(u[k + q], d)
        out[k + 3 * q] = csub(u[k + q], d)
    return out


# Which algorithm the odd primes above 5 use; generate() builds each body both ways and keeps
# the one with fewer operations.
PRIME_ALGORITHM = ["pairs"]


def _turn_cos_sin(t):
    """Decimal cos and sin of 2*pi*t for any Fraction t."""
    t = t % 1
    angle = 2 * PI * t.numerator / t.denominator
    if angle > PI:
        angle -= 2 * PI
    return _cos_series(angle), _sin_series(angle)


def primitive_root(p):
    factors = [q for q in range(2, p) if (p - 1) % q == 0 and smallest_factor(q) == q]
    return next(g for g in range(2, p) if all(pow(g, (p - 1) // q, p) != 1 for q in factors))


def scale_by(value, name, meaning, a):
    """value * a for a Decimal constant of either sign."""
    if abs(value) < D(10) ** -40:
        return None
    sign = 1 if value > 0 else -1
    return scale((sign, named_constant(name, abs(value), meaning)), a)


def rader(xs):
    # Prime p, primitive root g, L = p - 1: with a_q = x[g^-q] and c_n = e^(-2 pi i g^n/p),
    #   X[0] = x_0 + sum_q a_q,   X[g^r] = x_0 + (a * c)[r]   (cyclic convolution of length L),
    # and the convolution is conj(DFT(conj(DFT(a) . C/L))) with C = DFT(c) as constants.
    p = len(xs)
    length = p - 1
    g = primitive_root(p)
    g_inverse = pow(g, p - 2, p)
    a = dft([xs[pow(g_inverse, q, p)] for q in range(length)])
    product = []
    for k in range(length):
        c_re, c_im = D(0), D(0)
        for n in range(length):
            cos_value, sin_value = _turn_cos_sin(Fraction(-pow(g, n, p), p) - Fraction(n * k, length))
            c_re += cos_value
            c_im += sin_value
        c_re /= length
        c_im /= length
        meaning = "C[%d]/%d, C the %d-point DFT of e^(-2*pi*i*%d^n/%d)" % (k, length, length, g, p)
        re_name, im_name = "kRader%dRe%d" % (p, k), "kRader%dIm%d" % (p, k)
        ar, ai = a[k]
        product.append((
            add(scale_by(c_re, re_name, "Re " + meaning, ar),
                neg(scale_by(c_im, im_name, "Im " + meaning, ai))),
            add(scale_by(c_im, im_name, "Im " + meaning, ar),
                scale_by(c_re, re_name, "Re " + meaning, ai))))
    y = dft([(re, neg(im)) for re, im in product])
    out = [None] * p
    out[0] = cadd(xs[0], a[0])
    for r in range(length):
        out[pow(g, r, p)] = cadd(xs[0], (y[r][0], neg(y[r][1])))
    return out


def mirrored_pairs(xs):
    # Odd prime p: with s_j = x_j + x_(p-j) and e_j = x_(p-j) - x_j (j = 1..(p-1)/2),
    #   X[k]   = A_k + i E_k,   X[p-k] = A_k - i E_k,
    #   A_k = x_0 + sum_j cos(2 pi jk/p) s_j,   E_k = sum_j sin(2 pi jk/p) e_j.
    p = len(xs)
    h = (p - 1) // 2
    s = [None] + [cadd(xs[j], xs[p - j]) for j in range(1, h + 1)]
    e = [None] + [csub(xs[p - j], xs[j]) for j in range(1, h + 1)]
    out = [None] * p
    total = xs[0]
    for j in range(1, h + 1):
        total = cadd(total, s[j])
    out[0] = total
    for k in range(1, h + 1):
        a = xs[0]
        ee = (None, None)
        for j in range(1, h + 1):
            c = cos_turn(Fraction(j * k, p))
            sn = sin_turn(Fraction(j * k, p))
            a = cadd(a, (scale(c, s[j][0]), scale(c, s[j][1])))
            ee = cadd(ee, (scale(sn, e[j][0]), scale(sn, e[j][1])))
        i_e = (neg(ee[1]), ee[0])
        out[k] = cadd(a, i_e)
        out[p - k] = csub(a, i_e)
    return out


def dft5(xs):
    # With s1 = x1 + x4, s2 = x2 + x3, e1 = x4 - x1, e2 = x3 - x2 and t = s1 + s2:
    #   A_1,2 = (x0 - t/4) +- (sqrt(5)/4)(s1 - s2)
    #   E_1 = sin(2pi/5) e1 + sin(4pi/5) e2,  E_2 = sin(4pi/5) e1 - sin(2pi/5) e2
    quarter = (1, named_constant("kQuarter", D("0.25"), "1/4"))
    root = (1, named_constant("kSqrt5Over4", D(5).sqrt() / 4, "sqrt(5)/4"))
    sin1, sin2 = sin_turn(Fraction(1, 5)), sin_turn(Fraction(2, 5))
    x0, x1, x2, x3, x4 = xs
    s1, s2 = cadd(x1, x4), cadd(x2, x3)
    e1, e2 = csub(x4, x1), csub(x3, x2)
    t = cadd(s1, s2)

    def sc(f, v):
        return (scale(f, v[0]), scale(f, v[1]))

    a = csub(x0, sc(quarter, t))
    b = sc(root, csub(s1, s2))
    a1, a2 = cadd(a, b), csub(a, b)
    eb1 = cadd(sc(sin1, e1), sc(sin2, e2))
    eb2 = csub(sc(sin2, e1), sc(sin1, e2))
    i1, i2 = (neg(eb1[1]), eb1[0]), (neg(eb2[1]), eb2[0])
    return [cadd(x0, t), cadd(a1, i1), cadd(a2, i2), csub(a2, i2), csub(a1, i1)]


def good_thomas(xs, n1, n2):
    # n = n1 n2 coprime: input j = (n2 j1 + n1 j2) mod n, output k = CRT(k mod n1, k mod n2);
    # no twiddles: X[k] = sum_j1 w_n1^(j1 k1) sum_j2 w_n2^(j2 k2) x[j].
    n = n1 * n2
    inner = [dft([xs[(n2 * j1 + n1 * j2) % n] for j2 in range(n2)]) for j1 in range(n1)]
    out = [None] * n
    for k2 in range(n2):
        col = dft([inner[j1][k2] for j1 in range(n1)])
        for k1 in range(n1):
            k = next(k for k in range(n) if k % n1 == k1 and k % n2 == k2)
            out[k] = col[k1]
    return out


def cooley_tukey(xs, n1, n2):
    # Decimation in time by n1: Y_j1 = DFT_n2(x[n1 j2 + j1]);
    # X[k2 + n2 q] = sum_j1 w_n1^(j1 q) w_n^(j1 k2) Y_j1[k2].
    n = n1 * n2
    ys = [dft(xs[j1::n1]) for j1 in range(n1)]
    out = [None] * n
    for k2 in range(n2):
        col = dft([twiddle(ys[j1][k2], j1 * k2, n) for j1 in range(n1)])
        for q in range(n1):
            out[k2 + n2 * q] = col[q]
    return out


# ---------------------------------------------------------------------------------------------
# Emission.


def schedule(outputs):
    """Post-order of the nodes the outputs need (outputs: list of (target, node))."""
    order, seen = [], set()

    def visit(node):
        stack = [(node, False)]
        while stack:
            cur, done = stack.pop()
            if done:
                order.append(cur)
                continue
            if id(cur) in seen:
                continue
            seen.add(id(cur))
            stack.append((cur, True))
            for a in reversed(cur.args):
                if id(a) not in seen:
                    stack.append((a, False))

    for _, node in outputs:
        if node is not None:
            visit(node)
    return order


def emit_body(signature, loads, outputs):
    """C++ lines of one body; returns (lines, adds, muls, negations, constants used)."""
    order = schedule(outputs)
    # A difference needed only negated, by one output, is computed the other way round.
    uses = {}
    for node in order:
        if node.op != "neg":
            for a in node.args:
                uses[a.serial] = uses.get(a.serial, 0) + 1
    for _, node in outputs:
        if node is not None:
            target = node.args[0] if node.op == "neg" else node
            uses[target.serial] = uses.get(target.serial, 0) + 1
    # (also through one multiplication: -(c (a - b)) = c (b - a)).
    flipped = set()
    negated_products = set()
    for _, node in outputs:
        if node is not None and node.op == "neg":
            inner = node.args[0]
            if inner.op == "sub" and uses[inner.serial] == 1:
                flipped.add(inner.serial)
            elif (inner.op == "mul" and uses[inner.serial] == 1 and inner.args[0].op == "sub"
                  and uses[inner.args[0].serial] == 1):
                flipped.add(inner.args[0].serial)
                negated_products.add(inner.serial)
    # Emission follows the order in which the algorithm built the graph (sub-transforms before
    # the butterflies that combine them), which keeps few values live at a time; inputs are
    # loaded at first use and outputs stored once computed, but no store precedes the last
    # load, so the body may run in place.
    order = sorted(order, key=lambda n: n.serial)
    load_target = {n.serial: target for target, n in loads}
    needed_loads = {n.serial for n in order if n.op == "in"}
    for _, node in outputs:
        if node is not None and node.op == "in":
            needed_loads.add(node.serial)
    waiting = {}  # serial of the computed node -> its outputs
    for target, node in outputs:
        if node is not None:
            inner = node.args[0] if node.op == "neg" else node
            waiting.setdefault(inner.serial, []).append((target, node))
    lines = [signature]
    names = {}
    counts = {"adds": 0, "muls": 0, "negs": 0, "temps": 0}
    used = {}
    ready = []

    def load(node):
        if node.serial not in names:
            names[node.serial] = node.name
            lines.append("    const auto %s = %s;" % (node.name, load_target[node.serial]))
            needed_loads.discard(node.serial)

    def store(target, node):
        if node.op == "neg" and (node.args[0].serial in flipped
                                 or node.args[0].serial in negated_products):
            value = names[node.args[0].serial]
        elif node.op == "neg":
            value = "-" + names[node.args[0].serial]
            counts["negs"] += 1
        else:
            value = names[node.serial]
        lines.append("    %s.Put(%d, %s);" % (target[0], target[1], value))

    for node in order:
        if node.op in ("in", "neg"):
            continue
        for a in node.args:
            if a.op == "in":
                load(a)
        if node.op == "mul":
            used[node.const.key] = node.const
            expr = "%s * %s" % (node.const.name, names[node.args[0].serial])
            counts["muls"] += 1
        else:
            sym = "+" if node.op == "add" else "-"
            first, second = node.args
            if node.serial in flipped:
                first, second = second, first
            expr = "%s %s %s" % (names[first.serial], sym, names[second.serial])
            counts["adds"] += 1
        name = "t%d" % counts["temps"]
        counts["temps"] += 1
        names[node.serial] = name
        lines.append("    const auto %s = %s;" % (name, expr))
        ready.extend(waiting.pop(node.serial, []))
        if not needed_loads:
            for target, out in ready:
                store(target, out)
            ready = []
    for target, node in loads:
        if node.serial in needed_loads:
            load(node)
    for serial in sorted(waiting):
        ready.extend(waiting[serial])
    for target, node in ready:
        store(target, node)
    if any(node is None for _, node in outputs):
        raise ValueError("an output of a DFT body is identically zero")
    adds, muls, negs = counts["adds"], counts["muls"], counts["negs"]
    lines.append("  }")
    return lines, adds, muls, negs, used


def index(base, j):
    return "%s[%d]" % (base, j)


def complex_body(p):
    xs = [(var("xr%d" % j), var("xi%d" % j)) for j in range(p)]
    ys = dft(xs)
    loads = []
    for j in range(p):
        loads.append((index("inRe", j), xs[j][0]))
        loads.append((index("inIm", j), xs[j][1]))
    outputs = []
    for k in range(p):
        outputs.append((("outRe", k), ys[k][0]))
        outputs.append((("outIm", k), ys[k][1]))
    signature = ("  template <class In, class Out>\n"
                 "  static void Complex(In inRe, In inIm, Out outRe, Out outIm) {")
    return emit_body(signature, loads, outputs)


def halfcomplex_outputs(p, ys):
    outputs = [(("out", 0), ys[0][0])]
    for k in range(1, p // 2 + 1):
        outputs.append((("out", k), ys[k][0]))
    for k in range((p - 1) // 2, 0, -1):
        outputs.append((("out", p - k), ys[k][1]))
    return outputs


def real_body(p):
    xs = [(var("x%d" % j), None) for j in range(p)]
    ys = dft(xs)
    loads = [(index("in", j), xs[j][0]) for j in range(p)]
    signature = "  template <class In, class Out>\n  static void Real(In in, Out out) {"
    return emit_body(signature, loads, halfcomplex_outputs(p, ys))


def middle_body(p):
    # z_q = sum_r x_r e^(-pi i r (2q+1)/p): real input shifted by half a bin; z_(p-1-q) is the
    # conjugate of z_q, so q < (p-1)/2 gives out[q] = Re z_q and out[p-1-q] = Im z_q, and for
    # odd p out[(p-1)/2] = z_((p-1)/2), which is real.
    xs = [(var("x%d" % j), None) for j in range(p)]
    shifted = [twiddle(xs[r], r, 2 * p) for r in range(p)]
    ys = dft(shifted)
    loads = [(index("in", j), xs[j][0]) for j in range(p)]
    outputs = []
    for q in range(p):
        if 2 * q < p - 1:
            outputs.append((("out", q), ys[q][0]))
            outputs.append((("out", p - 1 - q), ys[q][1]))
        elif 2 * q == p - 1:
            outputs.append((("out", q), ys[q][0]))
    signature = "  template <class In, class Out>\n  static void HalfShiftedReal(In in, Out out) {"
    return emit_body(signature, loads, outputs)


def count_text(adds, muls, negs):
    text = "%d additions, %d multiplications" % (adds, muls)
    if negs:
        text += ", %d negations" % negs
    return text


def cheapest(build, p):
    """The body built with the prime algorithm that needs fewer operations, and its name."""
    best = None
    choices = ["pairs"]
    if p > 5 and smallest_factor(p) == p:
        choices.append("rader")
    for choice in choices:
        PRIME_ALGORITHM[0] = choice
        NODES.clear()
        CONSTANTS.clear()
        body = build(p)
        if best is None or body[1] + body[2] < best[0][1] + best[0][2]:
            best = (body, choice)
    PRIME_ALGORITHM[0] = "pairs"
    return best


ALGORITHM_NAMES = {"pairs": "", "rader": " (Rader)"}


def generate(p):
    (cx, cx_adds, cx_muls, cx_negs, cx_used), cx_how = cheapest(complex_body, p)
    (re, re_adds, re_muls, re_negs, re_used), re_how = cheapest(real_body, p)
    (mid, mid_adds, mid_muls, mid_negs, mid_used), mid_how = cheapest(middle_body, p)
    used = {}
    for table in (cx_used, re_used, mid_used):
        used.update(table)

    out = []
    out.append("// Generated by fft/kernels/gen/gen_kernels.py --radix %d. Do not edit." % p)
    out.append("// Complex body%s: %s." % (ALGORITHM_NAMES[cx_how],
                                           count_text(cx_adds, cx_muls, cx_negs)))
    out.append("// Real body%s: %s." % (ALGORITHM_NAMES[re_how],
                                        count_text(re_adds, re_muls, re_negs)))
    out.append("// Half-shifted real body%s: %s." % (ALGORITHM_NAMES[mid_how],
                                                    count_text(mid_adds, mid_muls, mid_negs)))
    out.append("")
    out.append('#include "fft/kernels/shapes.h"')
    out.append("")
    out.append("namespace zel::fft::kernels {")
    out.append("namespace {")
    out.append("")
    for key in sorted(used):
        c = used[key]
        out.append("// %s" % c.meaning)
        out.append("constexpr double %s = %s;" % (c.name, _decimal_text(c.value)))
    if used:
        out.append("")
    out.append("// The %d-point DFT bodies; every input is read before any output is written." % p)
    out.append("struct Radix%d {" % p)
    out.append("  static constexpr int kRadix = %d;" % p)
    out.append("")
    out.append("  // out[k] = sum_j in[j] e^(-2 pi i jk/%d); In and Out address one element or a pair" % p)
    out.append("  // of them by index (see shapes.h).")
    out.extend(cx)
    out.append("")
    out.append("  // Halfcomplex spectrum of the %d reals in[j]." % p)
    out.extend(re)
    out.append("")
    out.append("  // z_q = sum_r in[r] e^(-pi i r(2q+1)/%d), halfcomplex-packed (see shapes.h)." % p)
    out.extend(mid)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("ZEL_FFT_DEFINE_KERNELS(%d, Radix%d)" % (p, p))
    out.append("")
    out.append("}  // namespace zel::fft::kernels")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--radix", type=int)
    parser.add_argument("--output")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--output-dir")
    args = parser.parse_args()
    if args.all:
        if not args.output_dir:
            parser.error("--all needs --output-dir")
        os.makedirs(args.output_dir, exist_ok=True)
        for p in RADICES:
            with open(os.path.join(args.output_dir, "radix%d.cpp" % p), "w", newline="\n") as f:
                f.write(generate(p))
        return 0
    if args.radix not in RADICES:
        parser.error("--radix must be one of %s" % RADICES)
    text = generate(args.radix)
    if args.output:
        with open(args.output, "w", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
