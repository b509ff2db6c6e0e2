#!/usr/bin/python3
"""Writes pywt_cwt.txt: PyWavelets' cwt (method 'conv') of one signal with the Mexican hat and the
Morlet wavelet, for the tests of the continuous wavelet transform. Run with Debian's
python3-pywt:  /usr/bin/python3 make_pywt_cwt.py

Tokens:  signal <n> <values...>
         cwt <wavelet> <scale count> <scales...> <coefficients, scale-major: count x n...>
PyWavelets multiplies scale a by -sqrt(a); the tests convert that to the library's -sqrt(j + 1).
"""
import numpy as np
import pywt

SCALES = [1, 2, 3, 4.5, 8, 16, 33, 64, 0.5, 5]


def signal(n):
    t = np.arange(n)
    return np.sin(0.05 * t * (1 + t / 400.0)) + 0.3 * np.cos(0.9 * t) + (t % 37 == 0)


def numbers(values):
    return " ".join("%.17g" % v for v in np.ravel(values))


def main():
    x = signal(300)
    lines = ["signal %d %s" % (x.size, numbers(x))]
    for name in ("mexh", "morl"):
        coefs, _ = pywt.cwt(x, SCALES, name, method="conv")
        lines.append("cwt %s %d %s %s" % (name, len(SCALES), numbers(SCALES), numbers(coefs)))
    with open("pywt_cwt.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
