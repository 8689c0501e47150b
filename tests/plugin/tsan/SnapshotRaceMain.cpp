// The snapshot race on its own, for a ThreadSanitizer build: exits non-zero
// if a read was torn or the reader never saw a publication. Data races in the
// exchange itself are reported by the sanitizer.

#include "../SnapshotRace.h"

#include <cstdio>

int main()
{
    const auto result = korvane::test::runSnapshotRace (2'000'000);
    std::printf ("consistent reads %lld, zero reads %lld, torn reads %lld\n",
                 (long long) result.consistentReads, (long long) result.zeroReads, (long long) result.tornReads);
    return (result.tornReads == 0 && result.consistentReads > 0) ? 0 : 1;
}
