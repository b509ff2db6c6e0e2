#!/usr/bin/python3
"""Writes roots_of_unity.txt: cos and sin of 2 pi k/n to 200 bits (mpmath), each as the double
nearest and the double nearest the rest, for the tests of the extended-precision roots of unity.
Run with Debian's python3-mpmath:  /usr/bin/python3 make_roots_of_unity.py

One line per case:  k n cos_hi cos_lo sin_hi sin_lo   (the four in C99 hexadecimal notation)
k may be negative or beyond n; the angle is 2 pi k/n all the same.
"""
import mpmath

mpmath.mp.prec = 200


def split(value):
    hi = float(value)  # mpmath rounds to nearest
    lo = float(value - mpmath.mpf(hi))
    return hi, lo


def cases():
    # Every k of small n: each octant, the octant boundaries and the ties between them.
    for n in (1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 60, 97):
        for k in range(n):
            yield k, n
    # Long tables (twiddles of 2^20, a Rader prime, a 32-bit prime length, the doubled lengths
    # of half-angle sines) and lengths near the largest the reduction takes exactly.
    large = {
        1009: (1, 126, 127, 500, 1008),
        1 << 20: (1, 3, (1 << 17) - 1, (1 << 17) + 1, 3 * (1 << 17) + 5, 777777, (1 << 20) - 1),
        2147483647: (1, 12345, 1 << 30, 2147483646, 1073741823, 268435455),
        4294967294: (1, 2147483645, 536870911, 4294967293),
        (1 << 50) + 3: (1, (1 << 47) + 1, 3 * (1 << 47) - 7, (1 << 50) + 2),
    }
    for n, ks in large.items():
        for k in ks:
            yield k, n
    # Angles given by a k outside [0, n).
    for k, n in ((-1, 7), (-5, 8), (8, 7), (5 * 1009 + 3, 1009), (-(1 << 40) - 1, 1 << 20)):
        yield k, n


def main():
    lines = []
    for k, n in cases():
        turns = 2 * mpmath.mpf(k) / n  # cospi and sinpi are exact at multiples of 1/2
        c = split(mpmath.cospi(turns))
        s = split(mpmath.sinpi(turns))
        lines.append("%d %d %s %s %s %s" % (k, n, c[0].hex(), c[1].hex(), s[0].hex(), s[1].hex()))
    with open("roots_of_unity.txt", "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
