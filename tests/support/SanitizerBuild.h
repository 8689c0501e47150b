#pragma once

// Framework-free. KORVANE_SANITIZER_ALLOCATOR is 1 when a sanitizer brings its
// own allocator (GCC and clang announce that differently), so tests that
// interpose the C allocator leave it alone there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KORVANE_SANITIZER_ALLOCATOR 1
 #endif
#endif

#ifndef KORVANE_SANITIZER_ALLOCATOR
 #define KORVANE_SANITIZER_ALLOCATOR 0
#endif
