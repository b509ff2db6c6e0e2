#!/usr/bin/python3
"""Canonical dual windows computed by LTFAT (ltfatpy.gabdual) for the dual-window tests.

Writes gabdual.txt beside this script: for every case a line "case <name> <L> <a> <M>", then the
window samples and the canonical dual, one line each. Run with Debian's python3-ltfatpy:
    /usr/bin/python3 tests/timefreq/gabor/data/make_gabdual.py
"""
import os

import numpy as np
from ltfatpy import gabdual, pgauss


def hann(L):
    # a Hann window of L/2 samples centred on sample L/2, zero elsewhere (a full-length periodic
    # Hann holds three frequencies only and spans no frame at these lattices)
    n = np.arange(L // 2)
    g = np.zeros(L)
    g[L // 4 : L // 4 + L // 2] = 0.5 - 0.5 * np.cos(2 * np.pi * n / (L // 2))
    return g


def gauss(L, a, M):
    # LTFAT's periodised Gaussian, matched to the lattice, moved to the centre of the window
    g = pgauss(L, a * M / L)[0]
    return np.roll(g, L // 2)


cases = []
for L, M in ((96, 16), (192, 32)):
    for over in ((4, 1), (2, 1), (4, 3)):  # oversampling M/a
        a = M * over[1] // over[0]
        cases.append(("hann", L, a, M, hann(L)))
        cases.append(("gauss", L, a, M, gauss(L, a, M)))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gabdual.txt")
with open(out, "w") as f:
    f.write("# ltfatpy.gabdual(g, a, M) of the windows below; made by make_gabdual.py\n")
    for name, L, a, M, g in cases:
        gd = gabdual(g, a, M)
        f.write("case %s %d %d %d\n" % (name, L, a, M))
        f.write(" ".join(repr(float(v)) for v in g) + "\n")
        f.write(" ".join(repr(float(v)) for v in gd) + "\n")
