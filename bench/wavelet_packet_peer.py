#!/usr/bin/python3
"""The peer of bench/wavelet_packet_bench.cpp: PyWavelets (Debian's python3-pywt) on the same
task, as its users call it. 2^16 uniform samples, db4 (8 taps), symmetric mode, depth 6:
  decomposition       WaveletPacket(x, 'db4', 'symmetric', maxlevel=6).get_level(6)
  with Shannon        the same, then -sum s^2 ln s^2 (s != 0) in numpy for every node, root
                      and internal nodes included
Prints the median and best of repeated runs in microseconds of process CPU time, the figure to
set against the CPU column of the Google Benchmark program (on a shared machine wall-clock times
of either side mostly measure the other processes).
Run: /usr/bin/python3 bench/wavelet_packet_peer.py
"""
import time
import timeit

import numpy as np
import pywt

N, DEPTH, WAVELET, MODE = 1 << 16, 6, "db4", "symmetric"


def shannon(s):
    e = s[s != 0] ** 2
    return -np.sum(e * np.log(e))


def decomposition(x):
    wp = pywt.WaveletPacket(x, WAVELET, mode=MODE, maxlevel=DEPTH)
    return wp.get_level(DEPTH, order="natural")


def with_shannon(x):
    wp = pywt.WaveletPacket(x, WAVELET, mode=MODE, maxlevel=DEPTH)
    wp.get_level(DEPTH, order="natural")
    values = [shannon(x)]
    for level in range(1, DEPTH + 1):
        values.extend(shannon(node.data) for node in wp.get_level(level, order="natural"))
    return values


def report(name, fn, x, number=20, repeat=15):
    times = timeit.repeat(lambda: fn(x), timer=time.process_time, number=number, repeat=repeat)
    times = np.array(times) / number * 1e6
    print("%-32s CPU median %9.1f us   best %9.1f us" % (name, np.median(times), times.min()))


def main():
    x = np.random.default_rng(1).uniform(-1.0, 1.0, N)
    print("pywt %s, numpy %s" % (pywt.__version__, np.__version__))
    report("pywt decomposition", decomposition, x)
    report("pywt decomposition + shannon", with_shannon, x)


if __name__ == "__main__":
    main()
