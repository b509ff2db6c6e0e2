#!/usr/bin/python3
"""Times LTFAT (Debian's python3-ltfatpy) on the lattices of gabor_bench.cpp: dM = a = 64,
N = M = 256; gabdual of a 1024-sample Hann window and of a 2^16-sample Gaussian, dgt/dgtreal
and idgt/idgtreal of a 2^16-sample real signal with the 1024-sample window. Prints the best of
several repetitions per call, in microseconds, as wall time and as process CPU time (on a
loaded machine the CPU time is the figure to compare with the benchmark's CPU column).

    /usr/bin/python3 bench/gabor_peer.py
"""
import time
import timeit

import numpy as np
from ltfatpy import dgt, dgtreal, gabdual, idgt, idgtreal, pgauss

A, M, SHORT, LONG = 64, 256, 1024, 1 << 16


def best(call, number, timer):
    return min(timeit.repeat(call, number=number, repeat=7, timer=timer)) / number * 1e6


def main():
    n = np.arange(SHORT)
    hann = 0.5 - 0.5 * np.cos(2 * np.pi * n / SHORT)
    gauss = pgauss(LONG, A * M / LONG)[0]
    x = np.random.default_rng(1).standard_normal(LONG)
    c, _, _ = dgt(x, hann, A, M)
    cr, _, _ = dgtreal(x, hann, A, M)
    rows = [
        ("gabdual hann 1024", lambda: gabdual(hann, A, M), 200),
        ("gabdual gauss 65536", lambda: gabdual(gauss, A, M), 20),
        ("dgt 65536 (complex output)", lambda: dgt(x, hann, A, M), 20),
        ("dgtreal 65536", lambda: dgtreal(x, hann, A, M), 20),
        ("idgt 65536", lambda: idgt(c, hann, A), 20),
        ("idgtreal 65536", lambda: idgtreal(cr, hann, A, M), 20),
    ]
    print("%-28s %12s %12s" % ("call", "wall us", "cpu us"))
    for name, call, number in rows:
        wall = best(call, number, time.perf_counter)
        cpu = best(call, number, time.process_time)
        print("%-28s %12.1f %12.1f" % (name, wall, cpu))


if __name__ == "__main__":
    main()
