#!/usr/bin/python3
"""Writes pywt_wavefun.txt: PyWavelets' scaling functions and wavelets (wavefun) of a few
orthogonal wavelets at level 9, for the tests of the cascade. Run with Debian's python3-pywt:
/usr/bin/python3 make_pywt_wavefun.py

Tokens:  wavefun <name> <level> <taps> <samples> <rec_lo...> <rec_hi...> <stride> <kept>
         <phi[1 + stride·k] for k < kept...> <psi[1 + stride·k]...>
wavefun's arrays have (taps - 1)·2^level + 1 samples on x = i / 2^level and start with a zero
that PyWavelets prepends; sample 1 + i of them sits where the library's sample i does.
"""
import numpy as np
import pywt

LEVEL = 9
STRIDE = 32


def numbers(values):
    return " ".join("%.17g" % v for v in np.ravel(values))


def main():
    lines = []
    for name in ("db3", "db4", "sym4", "coif2"):
        w = pywt.Wavelet(name)
        phi, psi, _ = w.wavefun(LEVEL)
        picks = np.arange(1, phi.size, STRIDE)
        lines.append("wavefun %s %d %d %d %s %s %d %d %s %s" % (
            name, LEVEL, w.rec_len, phi.size, numbers(w.rec_lo), numbers(w.rec_hi), STRIDE,
            picks.size, numbers(phi[picks]), numbers(psi[picks])))
    with open("pywt_wavefun.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
