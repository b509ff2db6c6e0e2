/* cblas_dgemm and cblas_dcopy over the Fortran BLAS. A row-major product C = op(A) op(B) is the
   column-major product C^T = op(B)^T op(A)^T, so the row-major call swaps the operands and the
   dimensions m and n and hands the same leading dimensions to the column-major routine. */
#include <stddef.h>

#include "cblas.h"

/* gfortran passes the length of each CHARACTER argument as a hidden trailing size_t. */
void dgemm_(const char* transA, const char* transB, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, size_t transALength,
            size_t transBLength);
void dcopy_(const int* n, const double* x, const int* incX, double* y, const int* incY);

static const char* TransposeFlag(enum CBLAS_TRANSPOSE t) {
  return t == CblasNoTrans ? "N" : (t == CblasTrans ? "T" : "C");
}

void cblas_dgemm(enum CBLAS_ORDER order, enum CBLAS_TRANSPOSE transA, enum CBLAS_TRANSPOSE transB,
                 int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                 int ldb, double beta, double* c, int ldc) {
  if (order == CblasColMajor) {
    dgemm_(TransposeFlag(transA), TransposeFlag(transB), &m, &n, &k, &alpha, a, &lda, b, &ldb,
           &beta, c, &ldc, 1, 1);
  } else {
    dgemm_(TransposeFlag(transB), TransposeFlag(transA), &n, &m, &k, &alpha, b, &ldb, a, &lda,
           &beta, c, &ldc, 1, 1);
  }
}

void cblas_dcopy(int n, const double* x, int incX, double* y, int incY) {
  dcopy_(&n, x, &incX, y, &incY);
}
