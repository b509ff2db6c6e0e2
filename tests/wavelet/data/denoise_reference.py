#!/usr/bin/python3
"""Independent reference for the wavelet denoiser's tests: the same pipeline written with numpy
and PyWavelets' wavedec/waverec (which match the library's DWT at odd phase in the zero,
symmetric and periodic modes).

    denoise_reference.py INPUT OUTPUT

INPUT (whitespace separated):  n  x_0 .. x_(n-1)  cases
    then per case:  wavelet  mode  levels  rule  soft  rescaling  set
OUTPUT: per case one line "levels total y_0 .. y_(n-1)", and after all cases, per wavelet named,
    one line "name dec_lo..." "dec_hi..." "rec_lo..." "rec_hi..." (four lines), so that the test
    filters with exactly the taps used here.
"""
import sys
import warnings

import numpy as np
import pywt

MODES = {0: "zero", 1: "symmetric", 2: "periodic"}
NOISE_FLOOR = np.sqrt(2.2204e-16)


def depth(n, levels):
    halvings = n.bit_length() - 1  # floor(log2 n) as a count of halvings
    rounded = int(np.floor(np.log2(n) + 0.5))
    return min(halvings if levels <= 0 else levels, rounded)


def sure(d, sigma):
    """The SURE threshold times sigma, as the magnitude of the coefficient that defines it."""
    m = len(d)
    a = np.sort(np.abs(d))
    q = (a / sigma) ** 2
    k = np.arange(m)
    risk = (m - 2.0 * (k + 1) + np.cumsum(q) + (m - 1 - k) * q) / m
    return a[np.argmin(risk)]  # argmin: the first of least risk


def heuristic_sure(d, sigma):
    m = len(d)
    eta = (np.sum((d / sigma) ** 2) - m) / m
    c = (m.bit_length() - 1) ** 1.5 / np.sqrt(m)
    universal = np.sqrt(2.0 * np.log(m)) * sigma
    return universal if eta < c else min(sure(d, sigma), universal)


def shrink(v, t, soft):
    if soft:
        return np.sign(v) * np.maximum(np.abs(v) - t, 0.0)
    return np.where(np.abs(v) > t, v, 0.0)


def denoise(x, wavelet, mode, levels, rule, soft, rescaling, cset):
    n = len(x)
    J = depth(n, levels)
    c = pywt.wavedec(x, wavelet, mode=MODES[mode], level=J)  # [cA_J, cD_J, ..., cD_1]
    total = sum(len(a) for a in c)
    finest_sigma = np.median(np.abs(c[-1])) / 0.6745
    for k in range(1, J + 1 + (1 if cset == 1 else 0)):
        d = c[-k]
        if rescaling == 0:
            sigma = 1.0
        elif rescaling == 1:
            sigma = finest_sigma
        else:
            sigma = np.median(np.abs(d)) / 0.6745
        if rule == 2:
            t = np.sqrt(2.0 * np.log(total)) * sigma
        elif rule == 3:
            t = (0.3936 + 0.1829 * np.log2(total) if total > 32 else 0.0) * sigma
        elif sigma <= 0 or sigma < NOISE_FLOOR * np.max(d):
            t = 0.0
        else:
            t = sure(d, sigma) if rule == 0 else heuristic_sure(d, sigma)
        c[-k] = shrink(d, t, soft)
    if cset == 2:
        c[0] = np.zeros_like(c[0])
    return J, total, pywt.waverec(c, wavelet, mode=MODES[mode])[:n]


def main():
    warnings.simplefilter("ignore")  # depths past the boundary-effect limit are meant
    words = open(sys.argv[1]).read().split()
    n = int(words[0])
    x = np.array([float(w) for w in words[1 : 1 + n]])
    at = 1 + n
    count = int(words[at])
    at += 1
    lines, wavelets = [], []
    for _ in range(count):
        name = words[at]
        mode, levels, rule, soft, rescaling, cset = (int(w) for w in words[at + 1 : at + 7])
        at += 7
        if name not in wavelets:
            wavelets.append(name)
        J, total, y = denoise(x, pywt.Wavelet(name), mode, levels, rule, soft, rescaling, cset)
        lines.append(f"{J} {total} " + " ".join(repr(float(v)) for v in y))
    for name in wavelets:
        for taps in pywt.Wavelet(name).filter_bank:
            lines.append(name + " " + " ".join(repr(float(v)) for v in taps))
    with open(sys.argv[2], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
