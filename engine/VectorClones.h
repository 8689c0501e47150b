#pragma once

#include <cstddef>

// The hot loops are also compiled for wider vector units and picked at load
// time where the platform supports it; the base build stays plain x86-64.
// Floating-point contraction is off in the engine's build, so every version
// computes the same values.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__)
 #define KORVANE_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))

 // Kernels written over an explicit vector type need one version per vector
 // width: a vector wider than the instruction set is split through memory.
 // Each version is declared with its target; the loader picks one.
 #define KORVANE_HAS_VECTOR_VERSIONS 1
 #define KORVANE_TARGET_AVX512 __attribute__ ((target ("avx512f")))
 #define KORVANE_TARGET_AVX2 __attribute__ ((target ("avx2")))
 #define KORVANE_TARGET_BASE __attribute__ ((target ("default")))
#else
 #define KORVANE_WIDE_VECTOR_CLONES
 #define KORVANE_HAS_VECTOR_VERSIONS 0
 #define KORVANE_TARGET_BASE
#endif

namespace korvane
{
/** Values of type T in a vector `bytes` wide: 16 for the base instruction
    set, 32 for AVX2, 64 for AVX-512. */
template <typename T, std::size_t bytes> struct VectorOf;
template <> struct VectorOf<double, 16> { typedef double type __attribute__ ((vector_size (16))); };
template <> struct VectorOf<double, 32> { typedef double type __attribute__ ((vector_size (32))); };
template <> struct VectorOf<double, 64> { typedef double type __attribute__ ((vector_size (64))); };
template <> struct VectorOf<float, 16> { typedef float type __attribute__ ((vector_size (16))); };
template <> struct VectorOf<float, 32> { typedef float type __attribute__ ((vector_size (32))); };
template <> struct VectorOf<float, 64> { typedef float type __attribute__ ((vector_size (64))); };

template <std::size_t bytes>
using DoubleVector = typename VectorOf<double, bytes>::type;

/** How many doubles a vector `bytes` wide holds. */
template <std::size_t bytes>
inline constexpr std::size_t lanesOf = bytes / sizeof (double);
} // namespace korvane
