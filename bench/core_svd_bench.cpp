// SVD of random square matrices, this library's Golub-Reinsch against LAPACK's dgesvd (thin
// U and V^T, reference LAPACK/BLAS) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/source/linalg/svd.h"

// Reference LAPACK's Fortran entry point takes every argument by pointer and expects column-major
// arrays.
extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
                        const int* lda, double* s, double* u, const int* ldu, double* vt,
                        const int* ldvt, double* work, const int* lwork, int* info);

namespace {

std::vector<double> RandomMatrix(int n) {
  // The fixed seed gives both benchmarks the same matrix for each n.
  std::mt19937_64 rng(12345);
  std::normal_distribution<double> normal;
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = normal(rng);
  return a;
}

void BM_ZelSVD(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = RandomMatrix(n);
  std::vector<double> work(a.size()), u(a.size()), s(n), v(a.size());
  for (auto _ : state) {
    // Each iteration starts from a fresh copy of the matrix, because the factorization can work in
    // place on work; the copy's cost is timed too.
    std::copy(a.begin(), a.end(), work.begin());
    if (zel::SVD(work.data(), n, n, u.data(), s.data(), v.data(), 0) != zel::kOk) {
      state.SkipWithError("SVD failed");
      break;
    }
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_LapackDgesvd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = RandomMatrix(n);
  std::vector<double> work(a.size()), u(a.size()), s(n), vt(a.size());
  // With lwork = -1, dgesvd only writes its optimal workspace size into query, so scratch is sized
  // once before timing.
  int lwork = -1, info = 0;
  double query = 0.0;
  // "S" asks for the thin U and V^T, which for a square matrix is n columns each, with every
  // leading dimension equal to n.
  dgesvd_("S", "S", &n, &n, work.data(), &n, s.data(), u.data(), &n, vt.data(), &n, &query, &lwork,
          &info);
  lwork = static_cast<int>(query);
  std::vector<double> scratch(lwork);
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), work.begin());
    dgesvd_("S", "S", &n, &n, work.data(), &n, s.data(), u.data(), &n, vt.data(), &n,
            scratch.data(), &lwork, &info);
    // A negative info flags a bad argument; a positive one means the iteration did not converge.
    if (info != 0) {
      state.SkipWithError("dgesvd failed");
      break;
    }
    benchmark::DoNotOptimize(s.data());
  }
}

BENCHMARK(BM_ZelSVD)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LapackDgesvd)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
