#pragma once

// Framework-free: used by the engine's tests as well as the plug-in's.

namespace korvane::test
{
/** Makes the optimiser treat the pointer as read and the memory behind it as
    changed by code it cannot see. An allocation whose result is otherwise
    unused may be removed in an optimised build (new/delete pairs are), so the
    self-checks of the allocation counters pass their probes through this to
    count the same in Debug and Release. */
inline void keepObserved (const void* pointer) noexcept
{
    asm volatile ("" : : "r" (pointer) : "memory");
}
} // namespace korvane::test
