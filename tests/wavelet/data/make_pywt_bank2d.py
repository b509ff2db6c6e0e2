#!/usr/bin/python3
"""Writes pywt_bank2d.txt: PyWavelets' one-level dwtn of two small images, for the tests of the
two-dimensional filter bank. Run with Debian's python3-pywt:  /usr/bin/python3 make_pywt_bank2d.py

The file is a stream of whitespace-separated tokens:
  filter <name> <taps> <lowpass taps...> <highpass taps...>
  image <rows> <cols> <values, row-major...>
  case <filter name> <mode code> <image rows> <image cols>
    then four blocks  <key> <rows> <cols> <values...>  for the keys aa, da, ad, dd
Mode codes are those of the library: 0 zero, 1 symmetric, 2 periodic, 5 linear ('smooth').
"""
import numpy as np
import pywt

MODES = {0: "zero", 1: "symmetric", 2: "periodic", 5: "smooth"}
WAVELETS = ["db2", "sym4", "bior2.2", "coif1"]


def image(rows, cols):
    r, c = np.meshgrid(np.arange(rows), np.arange(cols), indexing="ij")
    return np.sin(0.7 * r + 1.3 * c) + 0.05 * r * c - 0.3 * np.cos(2.1 * c)


def numbers(values):
    return " ".join("%.17g" % v for v in np.ravel(values))


def main():
    lines = []
    for name in WAVELETS:
        w = pywt.Wavelet(name)
        lines.append("filter %s %d %s %s" % (name, w.dec_len, numbers(w.dec_lo), numbers(w.dec_hi)))
    sizes = [(9, 12), (8, 5)]
    for rows, cols in sizes:
        lines.append("image %d %d %s" % (rows, cols, numbers(image(rows, cols))))
    for name in WAVELETS:
        for rows, cols in sizes:
            # The symmetric extension reflects once; keep the images at least as long as L.
            if pywt.Wavelet(name).dec_len - 1 > min(rows, cols):
                continue
            for code, mode in MODES.items():
                coeffs = pywt.dwtn(image(rows, cols), name, mode=mode)
                lines.append("case %s %d %d %d" % (name, code, rows, cols))
                for key in ("aa", "da", "ad", "dd"):
                    c = coeffs[key]
                    lines.append("%s %d %d %s" % (key, c.shape[0], c.shape[1], numbers(c)))
    with open("pywt_bank2d.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
