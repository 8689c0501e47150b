#pragma once

#include <malloc.h>

#include <cstddef>

namespace korvane::bench
{
/** Bytes the C allocator holds for the program right now (small blocks plus
    mapped ones), from glibc's own statistics. */
inline std::size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace korvane::bench
