/* The part of the CBLAS interface the numerical core calls, for the Windows cross builds: the
   reference LAPACK sources build BLAS and LAPACK with the mingw Fortran compiler, and this small
   C layer (cblas_shim.c) maps these calls onto the Fortran dgemm and dcopy. The names and enum
   values are those of the standard cblas.h, so the core compiles unchanged against either. */
#ifndef ZEL_WINDOWS_CBLAS_H
#define ZEL_WINDOWS_CBLAS_H

#ifdef __cplusplus
extern "C" {
#endif

enum CBLAS_ORDER { CblasRowMajor = 101, CblasColMajor = 102 };
enum CBLAS_TRANSPOSE { CblasNoTrans = 111, CblasTrans = 112, CblasConjTrans = 113 };
typedef enum CBLAS_ORDER CBLAS_LAYOUT;

void cblas_dgemm(enum CBLAS_ORDER order, enum CBLAS_TRANSPOSE transA, enum CBLAS_TRANSPOSE transB,
                 int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                 int ldb, double beta, double* c, int ldc);
void cblas_dcopy(int n, const double* x, int incX, double* y, int incY);

#ifdef __cplusplus
}
#endif

#endif
