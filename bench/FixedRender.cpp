// A fixed, deterministic render through the engine (10 s of a voiced line at
// 48 kHz), run under callgrind for an instruction count that does not depend
// on what else the machine is doing.
#include "BenchSignals.h"
#include "CorrectionEngine.h"

#include <algorithm>
#include <cstdio>

int main()
{
    constexpr double fs = 48000.0;
    const auto input = korvane::bench::voicedSignal (fs, 10.0);

    korvane::CorrectionEngine engine;
    engine.prepare (fs);

    double checksum = 0.0;
    double block[512];
    int frames = 0;
    for (std::size_t start = 0; start < input.size(); start += 512)
    {
        const auto count = std::min<std::size_t> (512, input.size() - start);
        std::copy_n (input.begin() + (std::ptrdiff_t) start, count, block);
        engine.processBlock (block, (int) count, [&frames] (const korvane::AnalysisFrame&) { ++frames; });
        for (std::size_t i = 0; i < count; ++i)
            checksum += block[i];
    }

    std::printf ("checksum %.17g, %d frames\n", checksum, frames);
    return 0;
}
