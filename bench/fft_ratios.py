#!/usr/bin/env python3
"""The ratio table of a bench_fft_bench run: medians of ours (and of ours on the narrower
variants: the AVX2 copy where the widest is AVX-512VL, two lanes) over
FFTW's measured plans as users call them (c2c, r2c) and over the reference rows.

  bench_fft_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
      --benchmark_out=fft.json --benchmark_out_format=json
  fft_ratios.py fft.json

Random interleaving spreads the repetitions of every row over the whole run, so that a ratio
does not take in the machine's drift between the minutes when its two rows would otherwise run.
"""

import json
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            out[run["run_name"]] = run["cpu_time"]
    return out


def main():
    table = medians(sys.argv[1])
    peers = {"complex": ["fftw_measure", "fftw_split_measure", "fftw_estimate",
                         "fftw_measure_nosimd"],
             "real": ["fftw_r2c_measure", "fftw_r2hc_measure", "fftw_estimate",
                      "fftw_measure_nosimd"]}
    for kind in ("complex", "real"):
        sizes = []
        for name in table:
            k, engine, n = name.split("/")
            if k == kind and engine == "ours":
                sizes.append(int(n))
        # powers of two first, then the other lengths, whatever order the run had
        sizes.sort(key=lambda n: (n & (n - 1) != 0, n))
        print("%s: median CPU time in ns, ratios ours / peer" % kind)
        narrower = [v for v in ("avx2", "2lane")
                    if "%s/ours_%s/%d" % (kind, v, sizes[0]) in table] if sizes else []
        head = ["n", "ours"] + narrower + peers[kind][:1] + \
            ["ours/" + p for p in peers[kind]] + [v + "/" + peers[kind][0] for v in narrower]
        print(" | ".join(head))
        for n in sizes:
            ours = table["%s/ours/%d" % (kind, n)]
            narrow = [table["%s/ours_%s/%d" % (kind, v, n)] for v in narrower]
            peer = [table.get("%s/%s/%d" % (kind, p, n)) for p in peers[kind]]
            cells = [str(n), "%.0f" % ours] + ["%.0f" % t for t in narrow] + ["%.0f" % peer[0]]
            cells += ["%.2f" % (ours / p) if p else "-" for p in peer]
            cells += ["%.2f" % (t / peer[0]) for t in narrow]
            print(" | ".join(cells))
        print()


if __name__ == "__main__":
    main()
