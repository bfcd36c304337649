// The one switch between the sixteen-byte paths and their byte-wise twins. A scalar
// build (KORVANE_SCALAR, the fuzz tree) compiles and tests the twins, which every other
// processor runs.
#pragma once

#if defined(__SSE2__) && !defined(KORVANE_SCALAR)
#define KORVANE_SIMD 1
#include <emmintrin.h>
#else
#define KORVANE_SIMD 0
#endif
