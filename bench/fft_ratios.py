#!/usr/bin/env python3
"""The ratio table of a bench_fft_bench run: medians of ours (and of ours on two lanes) over
FFTW's measured plans as users call them (c2c, r2c) and over the reference rows.

  bench_fft_bench --benchmark_repetitions=5 --benchmark_out=fft.json --benchmark_out_format=json
  fft_ratios.py fft.json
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
        print("%s: median CPU time in ns, ratios ours / peer" % kind)
        head = ["n", "ours", "2lane"] + peers[kind][:1] + ["ours/" + p for p in peers[kind]] + \
            ["2lane/" + peers[kind][0]]
        print(" | ".join(head))
        for n in sizes:
            ours = table["%s/ours/%d" % (kind, n)]
            two = table["%s/ours_2lane/%d" % (kind, n)]
            peer = [table.get("%s/%s/%d" % (kind, p, n)) for p in peers[kind]]
            cells = [str(n), "%.0f" % ours, "%.0f" % two, "%.0f" % peer[0]]
            cells += ["%.2f" % (ours / p) if p else "-" for p in peer]
            cells.append("%.2f" % (two / peer[0]))
            print(" | ".join(cells))
        print()


if __name__ == "__main__":
    main()
