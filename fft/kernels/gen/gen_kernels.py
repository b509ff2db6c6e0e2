#!/usr/bin/env python3
"""Writes the straight-line DFT bodies of one radix as a C++ file (fft/kernels/radix<p>.cpp).

Each radix gets three bodies: the complex DFT, the real DFT into halfcomplex order, and the
half-shifted real DFT that the middle column of a halfcomplex stage needs. A body is built as
a graph of real additions and multiplications by constants (dft_graph.py) by one of the DFT
algorithms of dft_algorithms.py; for the odd primes above 5 it is built both in mirrored pairs
and in Rader's form and the form with fewer operations is kept. The real bodies are the same
algorithms on inputs whose imaginary parts are zero, pruned to the outputs they keep.

The C++ bodies are templates over accessors (in[j], out.Put(k, v); see shapes.h), emitted in
the order the algorithm built the graph, so that few values are live at a time; they read every
input before writing any output and so may run in place.

The radices of AVX2_RADICES also get a second file, radix<p>_avx2.cpp: the same bodies on the
four-lane shapes, built with -mavx2 -mfma and chosen by plans on processors that have both.

Standard library only; the output depends on nothing but the radix.

  gen_kernels.py --radix 13 [--avx2] [--output FILE]   one file (stdout without --output)
  gen_kernels.py --all --output-dir DIR                every radix into DIR/radix<p>.cpp, and
                                                       DIR/radix<p>_avx2.cpp for AVX2_RADICES
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources

from dft_algorithms import PRIME_ALGORITHM, dft, smallest_factor  # noqa: E402
from dft_graph import CONSTANTS, NODES, decimal_text, twiddle, var  # noqa: E402

RADICES = [2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 16, 17, 18, 19, 29, 31, 32, 37, 41, 43]
# The radices that also get four-lane kernels (radix<p>_avx2.cpp): those of the powers of two and
# of the common mixed lengths (products of the primes up to 13). Each such file costs as much
# compile time as its plain one, in every build of the libraries, so the rarely used and the large
# odd radices stay on two lanes.
AVX2_RADICES = [2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 16, 32]

# ---------------------------------------------------------------------------------------------
# Emission.


def schedule(outputs):
    """Post-order of the nodes the outputs need (outputs: list of (target, node))."""
    order, seen = [], set()

    def visit(node):
        stack = [(node, False)]
        while stack:
            cur, done = stack.pop()
            if done:
                order.append(cur)
                continue
            if id(cur) in seen:
                continue
            seen.add(id(cur))
            stack.append((cur, True))
            for a in reversed(cur.args):
                if id(a) not in seen:
                    stack.append((a, False))

    for _, node in outputs:
        if node is not None:
            visit(node)
    return order


def emit_body(signature, loads, outputs):
    """C++ lines of one body; returns (lines, adds, muls, negations, constants used)."""
    order = schedule(outputs)
    # A difference needed only negated, by one output, is computed the other way round.
    uses = {}
    for node in order:
        if node.op != "neg":
            for a in node.args:
                uses[a.serial] = uses.get(a.serial, 0) + 1
    for _, node in outputs:
        if node is not None:
            target = node.args[0] if node.op == "neg" else node
            uses[target.serial] = uses.get(target.serial, 0) + 1
    # (also through one multiplication: -(c (a - b)) = c (b - a)).
    flipped = set()
    negated_products = set()
    for _, node in outputs:
        if node is not None and node.op == "neg":
            inner = node.args[0]
            if inner.op == "sub" and uses[inner.serial] == 1:
                flipped.add(inner.serial)
            elif (inner.op == "mul" and uses[inner.serial] == 1 and inner.args[0].op == "sub"
                  and uses[inner.args[0].serial] == 1):
                flipped.add(inner.args[0].serial)
                negated_products.add(inner.serial)
    # Emission follows the order in which the algorithm built the graph (sub-transforms before
    # the butterflies that combine them), which keeps few values live at a time; inputs are
    # loaded at first use and outputs stored once computed, but no store precedes the last
    # load, so the body may run in place.
    order = sorted(order, key=lambda n: n.serial)
    load_target = {n.serial: target for target, n in loads}
    needed_loads = {n.serial for n in order if n.op == "in"}
    for _, node in outputs:
        if node is not None and node.op == "in":
            needed_loads.add(node.serial)
    waiting = {}  # serial of the computed node -> its outputs
    for target, node in outputs:
        if node is not None:
            inner = node.args[0] if node.op == "neg" else node
            waiting.setdefault(inner.serial, []).append((target, node))
    lines = [signature]
    names = {}
    counts = {"adds": 0, "muls": 0, "negs": 0, "temps": 0}
    used = {}
    ready = []

    def load(node):
        if node.serial not in names:
            names[node.serial] = node.name
            lines.append("    const auto %s = %s;" % (node.name, load_target[node.serial]))
            needed_loads.discard(node.serial)

    def store(target, node):
        if node.op == "neg" and (node.args[0].serial in flipped
                                 or node.args[0].serial in negated_products):
            value = names[node.args[0].serial]
        elif node.op == "neg":
            value = "-" + names[node.args[0].serial]
            counts["negs"] += 1
        else:
            value = names[node.serial]
        lines.append("    %s.Put(%d, %s);" % (target[0], target[1], value))

    for node in order:
        if node.op in ("in", "neg"):
            continue
        for a in node.args:
            if a.op == "in":
                load(a)
        if node.op == "mul":
            used[node.const.key] = node.const
            expr = "%s * %s" % (node.const.name, names[node.args[0].serial])
            counts["muls"] += 1
        else:
            sym = "+" if node.op == "add" else "-"
            first, second = node.args
            if node.serial in flipped:
                first, second = second, first
            expr = "%s %s %s" % (names[first.serial], sym, names[second.serial])
            counts["adds"] += 1
        name = "t%d" % counts["temps"]
        counts["temps"] += 1
        names[node.serial] = name
        lines.append("    const auto %s = %s;" % (name, expr))
        ready.extend(waiting.pop(node.serial, []))
        if not needed_loads:
            for target, out in ready:
                store(target, out)
            ready = []
    for target, node in loads:
        if node.serial in needed_loads:
            load(node)
    for serial in sorted(waiting):
        ready.extend(waiting[serial])
    for target, node in ready:
        store(target, node)
    if any(node is None for _, node in outputs):
        raise ValueError("an output of a DFT body is identically zero")
    adds, muls, negs = counts["adds"], counts["muls"], counts["negs"]
    lines.append("  }")
    return lines, adds, muls, negs, used


def index(base, j):
    return "%s[%d]" % (base, j)


def complex_body(p):
    xs = [(var("xr%d" % j), var("xi%d" % j)) for j in range(p)]
    ys = dft(xs)
    loads = []
    for j in range(p):
        loads.append((index("inRe", j), xs[j][0]))
        loads.append((index("inIm", j), xs[j][1]))
    outputs = []
    for k in range(p):
        outputs.append((("outRe", k), ys[k][0]))
        outputs.append((("outIm", k), ys[k][1]))
    signature = ("  template <class In, class Out>\n"
                 "  static void Complex(In inRe, In inIm, Out outRe, Out outIm) {")
    return emit_body(signature, loads, outputs)


def halfcomplex_outputs(p, ys):
    outputs = [(("out", 0), ys[0][0])]
    for k in range(1, p // 2 + 1):
        outputs.append((("out", k), ys[k][0]))
    for k in range((p - 1) // 2, 0, -1):
        outputs.append((("out", p - k), ys[k][1]))
    return outputs


def real_body(p):
    xs = [(var("x%d" % j), None) for j in range(p)]
    ys = dft(xs)
    loads = [(index("in", j), xs[j][0]) for j in range(p)]
    signature = "  template <class In, class Out>\n  static void Real(In in, Out out) {"
    return emit_body(signature, loads, halfcomplex_outputs(p, ys))


def middle_body(p):
    # z_q = sum_r x_r e^(-pi i r (2q+1)/p): real input shifted by half a bin; z_(p-1-q) is the
    # conjugate of z_q, so q < (p-1)/2 gives out[q] = Re z_q and out[p-1-q] = Im z_q, and for
    # odd p out[(p-1)/2] = z_((p-1)/2), which is real.
    xs = [(var("x%d" % j), None) for j in range(p)]
    shifted = [twiddle(xs[r], r, 2 * p) for r in range(p)]
    ys = dft(shifted)
    loads = [(index("in", j), xs[j][0]) for j in range(p)]
    outputs = []
    for q in range(p):
        if 2 * q < p - 1:
            outputs.append((("out", q), ys[q][0]))
            outputs.append((("out", p - 1 - q), ys[q][1]))
        elif 2 * q == p - 1:
            outputs.append((("out", q), ys[q][0]))
    signature = "  template <class In, class Out>\n  static void HalfShiftedReal(In in, Out out) {"
    return emit_body(signature, loads, outputs)


def count_text(adds, muls, negs):
    text = "%d additions, %d multiplications" % (adds, muls)
    if negs:
        text += ", %d negations" % negs
    return text


def cheapest(build, p):
    """The body built with the prime algorithm that needs fewer operations, and its name."""
    best = None
    choices = ["pairs"]
    if p > 5 and smallest_factor(p) == p:
        choices.append("rader")
    for choice in choices:
        PRIME_ALGORITHM[0] = choice
        NODES.clear()
        CONSTANTS.clear()
        body = build(p)
        if best is None or body[1] + body[2] < best[0][1] + best[0][2]:
            best = (body, choice)
    PRIME_ALGORITHM[0] = "pairs"
    return best


ALGORITHM_NAMES = {"pairs": "", "rader": " (Rader)"}


def generate(p, avx2=False):
    """radix<p>.cpp, or with avx2 radix<p>_avx2.cpp: the same bodies on four-lane shapes."""
    (cx, cx_adds, cx_muls, cx_negs, cx_used), cx_how = cheapest(complex_body, p)
    (re, re_adds, re_muls, re_negs, re_used), re_how = cheapest(real_body, p)
    (mid, mid_adds, mid_muls, mid_negs, mid_used), mid_how = cheapest(middle_body, p)
    used = {}
    for table in (cx_used, re_used, mid_used):
        used.update(table)

    out = []
    if avx2:
        # One body serves both: this file compiles radix<p>.cpp again, for four-lane shapes.
        out.append("// Generated by fft/kernels/gen/gen_kernels.py --radix %d --avx2. Do not edit." % p)
        out.append("// The bodies of radix%d.cpp on four-double vectors; built with -mavx2 -mfma and" % p)
        out.append("// called only on processors that have both.")
        out.append("")
        out.append("#define ZEL_FFT_FOUR_LANE_KERNELS 1")
        out.append('#include "fft/kernels/radix%d.cpp"' % p)
        return "\n".join(out) + "\n"
    out.append("// Generated by fft/kernels/gen/gen_kernels.py --radix %d. Do not edit." % p)
    out.append("// Complex body%s: %s." % (ALGORITHM_NAMES[cx_how],
                                           count_text(cx_adds, cx_muls, cx_negs)))
    out.append("// Real body%s: %s." % (ALGORITHM_NAMES[re_how],
                                        count_text(re_adds, re_muls, re_negs)))
    out.append("// Half-shifted real body%s: %s." % (ALGORITHM_NAMES[mid_how],
                                                    count_text(mid_adds, mid_muls, mid_negs)))
    out.append("")
    out.append('#include "fft/kernels/shapes.h"')
    out.append("")
    out.append("namespace zel::fft::kernels {")
    out.append("namespace {")
    out.append("")
    for key in sorted(used):
        c = used[key]
        out.append("// %s" % c.meaning)
        out.append("constexpr double %s = %s;" % (c.name, decimal_text(c.value)))
    if used:
        out.append("")
    out.append("// The %d-point DFT bodies; every input is read before any output is written." % p)
    out.append("struct Radix%d {" % p)
    out.append("  static constexpr int kRadix = %d;" % p)
    out.append("")
    out.append("  // out[k] = sum_j in[j] e^(-2 pi i jk/%d); In and Out address one element or a vector" % p)
    out.append("  // of them by index (see shapes.h).")
    out.extend(cx)
    out.append("")
    out.append("  // Halfcomplex spectrum of the %d reals in[j]." % p)
    out.extend(re)
    out.append("")
    out.append("  // z_q = sum_r in[r] e^(-pi i r(2q+1)/%d), halfcomplex-packed (see shapes.h)." % p)
    out.extend(mid)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    if p in AVX2_RADICES:
        # radix<p>_avx2.cpp compiles this file again, with this defined, for the four-lane tables.
        out.append("#if defined(ZEL_FFT_FOUR_LANE_KERNELS)")
        out.append("ZEL_FFT_DEFINE_AVX2_KERNELS(%d, Radix%d)" % (p, p))
        out.append("#else")
        out.append("ZEL_FFT_DEFINE_KERNELS(%d, Radix%d)" % (p, p))
        out.append("#endif")
    else:
        out.append("ZEL_FFT_DEFINE_KERNELS(%d, Radix%d)" % (p, p))
    out.append("")
    out.append("}  // namespace zel::fft::kernels")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--radix", type=int)
    parser.add_argument("--output")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--avx2", action="store_true")
    parser.add_argument("--output-dir")
    args = parser.parse_args()
    if args.all:
        if not args.output_dir:
            parser.error("--all needs --output-dir")
        os.makedirs(args.output_dir, exist_ok=True)
        for p in RADICES:
            with open(os.path.join(args.output_dir, "radix%d.cpp" % p), "w", newline="\n") as f:
                f.write(generate(p))
        for p in AVX2_RADICES:
            path = os.path.join(args.output_dir, "radix%d_avx2.cpp" % p)
            with open(path, "w", newline="\n") as f:
                f.write(generate(p, avx2=True))
        return 0
    if args.radix not in (AVX2_RADICES if args.avx2 else RADICES):
        parser.error("--radix must be one of %s" % (AVX2_RADICES if args.avx2 else RADICES))
    text = generate(args.radix, args.avx2)
    if args.output:
        with open(args.output, "w", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
