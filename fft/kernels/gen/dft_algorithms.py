"""DFT algorithms over the expression graph of dft_graph: split radix for powers of two, the
mirrored-pair and Rader forms for odd primes (five points in Winograd's form), Good-Thomas for
coprime composites and Cooley-Tukey otherwise.
"""

from fractions import Fraction

from dft_graph import (D, PI, cos_series, sin_series, add, cadd, cos_turn, csub, named_constant,
                       neg, scale, sin_turn, times_minus_i, twiddle)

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
    return cos_series(angle), sin_series(angle)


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
