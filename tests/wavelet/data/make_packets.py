#!/usr/bin/python3
"""Writes packets_pywt.txt: wavelet-packet nodes computed by PyWavelets (Debian's python3-pywt),
the oracle of tests/wavelet/packet_transform_test.cpp.

Each case: the four filters of a PyWavelets wavelet, a signal, and every node down to the depth,
named by its path ('0' = 'a', '1' = 'd', first split first). Zero and symmetric modes are
WaveletPacket's own nodes. In periodic mode the library keeps only the first m/2 values of each
child of an even-length parent, so there the nodes come from pywt.dwt(mode='periodic') applied
to the kept halves level by level (at level 1 they are the first half of WaveletPacket's nodes).

Run: /usr/bin/python3 tests/wavelet/data/make_packets.py > tests/wavelet/data/packets_pywt.txt
"""
import itertools

import numpy as np
import pywt

CASES = [  # wavelet, library mode, pywt mode, n, depth
    ("db2", 0, "zero", 64, 3),
    ("db4", 1, "symmetric", 100, 3),
    ("sym5", 0, "zero", 37, 2),
    ("coif1", 1, "symmetric", 37, 2),
    ("bior2.4", 1, "symmetric", 90, 3),
    ("db2", 2, "periodic", 64, 3),
    ("db4", 2, "periodic", 100, 3),
    ("bior2.4", 2, "periodic", 45, 2),
]


def numbers(label, values):
    return label + " " + " ".join(repr(float(v)) for v in values)


def periodic_nodes(x, wavelet, depth):
    nodes = {"": np.asarray(x)}
    for level in range(1, depth + 1):
        for path in map("".join, itertools.product("01", repeat=level - 1)):
            parent = nodes[path]
            a, d = pywt.dwt(parent, wavelet, mode="periodic")
            if len(parent) % 2 == 0:
                a, d = a[: len(parent) // 2], d[: len(parent) // 2]
            nodes[path + "0"], nodes[path + "1"] = a, d
    return nodes


def main():
    rng = np.random.default_rng(20261212)
    for name, mode, pmode, n, depth in CASES:
        w = pywt.Wavelet(name)
        x = rng.uniform(-1.0, 1.0, n)
        print("case %s %d %d %d" % (name, mode, n, depth))
        for label, taps in (("lo", w.dec_lo), ("hi", w.dec_hi), ("synlo", w.rec_lo),
                            ("synhi", w.rec_hi), ("x", x)):
            print(numbers(label, taps))
        if pmode == "periodic":
            nodes = periodic_nodes(x, w, depth)
            # Level 1 is comparable as it stands: the first half of WaveletPacket's nodes.
            wp = pywt.WaveletPacket(x, w, mode="periodic", maxlevel=depth)
            for path, label in (("0", "a"), ("1", "d")):
                assert np.array_equal(nodes[path], wp[label].data[: len(nodes[path])])
        else:
            wp = pywt.WaveletPacket(x, w, mode=pmode, maxlevel=depth)
            nodes = {}
            for level in range(1, depth + 1):
                for path in map("".join, itertools.product("01", repeat=level)):
                    nodes[path] = wp[path.replace("0", "a").replace("1", "d")].data
        for level in range(1, depth + 1):
            for path in map("".join, itertools.product("01", repeat=level)):
                print(numbers("node " + path, nodes[path]))
        print("end")


if __name__ == "__main__":
    main()
