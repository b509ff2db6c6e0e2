#!/usr/bin/python3
"""Times PyWavelets' cwt on the input of bench_wavelet_cwt_bench (2^14 samples, the 64 scales
1 .. 64, Mexican hat), with method 'conv' and method 'fft', as its users call it. Run with
Debian's python3-pywt:  /usr/bin/python3 bench/wavelet_cwt_peer.py [repeats]
Prints, for each method, the best and the median of the wall time and of the process CPU time,
in milliseconds. On a shared machine the CPU times are the ones to compare with the benchmark's
CPU column."""
import statistics
import sys
import time

import numpy as np
import pywt

SAMPLES = 1 << 14
SCALES = np.arange(1, 65)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    x = np.random.default_rng(1).uniform(-1.0, 1.0, SAMPLES)
    for method in ("conv", "fft"):
        pywt.cwt(x, SCALES, "mexh", method=method)  # warm-up: wavelet tables, FFT plans
        wall, cpu = [], []
        for _ in range(repeats):
            start, startCpu = time.perf_counter(), time.process_time()
            coefs, _ = pywt.cwt(x, SCALES, "mexh", method=method)
            wall.append(time.perf_counter() - start)
            cpu.append(time.process_time() - startCpu)
        print("pywt.cwt method=%-4s wall best %8.2f median %8.2f ms | cpu best %8.2f median %8.2f"
              " ms  (%d runs, shape %s)" % (method, 1e3 * min(wall), 1e3 * statistics.median(wall),
                                             1e3 * min(cpu), 1e3 * statistics.median(cpu),
                                             repeats, coefs.shape))


if __name__ == "__main__":
    main()
