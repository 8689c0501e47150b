#pragma once

// The hot loops are also compiled for wider vector units and picked at load
// time where the platform supports it; the base build stays plain x86-64.
// Floating-point contraction is off in the engine's build, so every version
// computes the same values.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__)
 #define KORVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
 #define KORVANE_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
 #define KORVANE_VECTOR_CLONES
 #define KORVANE_WIDE_VECTOR_CLONES
#endif
