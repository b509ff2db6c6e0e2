#!/usr/bin/python3
"""The peer of bench/wavelet_denoise_bench.cpp: the same denoising pipeline written the way a
numpy + PyWavelets user writes it (2^20 samples, db4, 5 levels, symmetric extension, universal
threshold over all coefficients, each level's noise from its median absolute value, soft
shrinking with pywt.threshold), and the wavedec/waverec pair alone. Prints milliseconds per call,
median and best of the repeats, of process CPU time (compare with the benchmark's CPU column: on
a shared machine wall time mostly measures the other processes) and of wall time.

    /usr/bin/python3 bench/wavelet_denoise_bench.py [repeats]
"""
import sys
import time
import timeit

import numpy as np
import pywt

SAMPLES = 1 << 20
LEVELS = 5


def signal():
    rng = np.random.default_rng(1)
    i = np.arange(SAMPLES)
    return np.sin(2e-4 * i) + (i > SAMPLES // 3) + rng.normal(0.0, 0.3, SAMPLES)


def denoise(x, wavelet):
    coeffs = pywt.wavedec(x, wavelet, mode="symmetric", level=LEVELS)
    total = sum(len(c) for c in coeffs)
    universal = np.sqrt(2.0 * np.log(total))
    for k in range(1, LEVELS + 1):
        d = coeffs[-k]
        sigma = np.median(np.abs(d)) / 0.6745
        coeffs[-k] = pywt.threshold(d, universal * sigma, mode="soft")
    return pywt.waverec(coeffs, wavelet, mode="symmetric")[: len(x)]


def transform_pair(x, wavelet):
    coeffs = pywt.wavedec(x, wavelet, mode="symmetric", level=LEVELS)
    return pywt.waverec(coeffs, wavelet, mode="symmetric")[: len(x)]


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    x = signal()
    wavelet = pywt.Wavelet("db4")
    for name, fn in (("denoise", denoise), ("wavedec+waverec", transform_pair)):
        for clock, timer in (("cpu", time.process_time), ("wall", time.perf_counter)):
            times = timeit.repeat(lambda: fn(x, wavelet), number=1, repeat=repeats, timer=timer)
            times = sorted(t * 1e3 for t in times)
            print(
                f"{name:16s} {clock:4s} median {times[len(times) // 2]:8.2f} ms"
                f"   best {times[0]:8.2f} ms"
            )
    print(f"pywt {pywt.__version__}, numpy {np.__version__}")


if __name__ == "__main__":
    main()
