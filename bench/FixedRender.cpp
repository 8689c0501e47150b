// A fixed, deterministic render through the engine (10 s of a voiced line at
// 48 kHz), run under callgrind for an instruction count that does not depend
// on what else the machine is doing.
#include "BenchSignals.h"
#include "CorrectionEngine.h"

#include <cstdio>

int main()
{
    constexpr double fs = 48000.0;
    const auto input = korvane::bench::voicedSignal (fs, 10.0);

    korvane::CorrectionEngine engine;
    engine.prepare (fs);

    double checksum = 0.0;
    for (auto v : input)
    {
        auto x = v;
        engine.processSample (x);
        checksum += x;
    }

    std::printf ("checksum %.17g\n", checksum);
    return 0;
}
