// The vector kernels at every width this machine can run, against each other
// and against plain loops. The engine picks one version per machine at load
// time, so a fault in the AVX2 or base version would never show on a machine
// that runs the AVX-512 one; here every version runs side by side. The
// versions must agree bit for bit (this file, like the engine, is compiled
// without floating-point contraction).
#include <VectorKernels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace korvane
{
namespace
{
using Correlate = void (*) (const double*, const double*, std::size_t, std::size_t, double*);
using CorrelateSingle = void (*) (const float*, const float*, std::size_t, std::size_t, float*);
using BlockMap = void (*) (const double*, double*, const double*, int, int, float*);
using GrainRun = kernels::Phasor (*) (const double*, double*, double*, double*, double, std::size_t, kernels::Phasor, kernels::Phasor);

// One kernel version: the four entry points built for one vector width, and whether the running
// processor can execute them. Versions it cannot run stay in the list but every test skips them.
struct Width
{
    const char* name;
    bool available;
    Correlate correlate;
    CorrelateSingle correlateSingle;
    BlockMap blockMap;
    GrainRun grainRun;
};

// The base versions use width 16 and need no special instructions. The grain run is instantiated
// with its flag set to true in every width, so all versions are compared like for like.
void correlate16 (const double* p, const double* s, std::size_t l, std::size_t c, double* o) { kernels::correlateAll<double, 16> (p, s, l, c, o); }
void correlateSingle16 (const float* p, const float* s, std::size_t l, std::size_t c, float* o) { kernels::correlateAll<float, 16> (p, s, l, c, o); }
void blockMap16 (const double* c, double* st, const double* in, int l, int b, float* m) { kernels::applyBlockMapWith<16> (c, st, in, l, b, m); }
kernels::Phasor grain16 (const double* in, double* s, double* w, double* v, double f, std::size_t n, kernels::Phasor p, kernels::Phasor st)
{
    return kernels::addGrainRun<16, true> (in, s, w, v, f, n, p, st);
}

#if KORVANE_HAS_VECTOR_VERSIONS
// These compile the same templates at width 32 for the AVX2 target; the tests call them only when
// widths() reports that the processor supports AVX2.
KORVANE_TARGET_AVX2 void correlate32 (const double* p, const double* s, std::size_t l, std::size_t c, double* o) { kernels::correlateAll<double, 32> (p, s, l, c, o); }
KORVANE_TARGET_AVX2 void correlateSingle32 (const float* p, const float* s, std::size_t l, std::size_t c, float* o) { kernels::correlateAll<float, 32> (p, s, l, c, o); }
KORVANE_TARGET_AVX2 void blockMap32 (const double* c, double* st, const double* in, int l, int b, float* m) { kernels::applyBlockMapWith<32> (c, st, in, l, b, m); }
KORVANE_TARGET_AVX2 kernels::Phasor grain32 (const double* in, double* s, double* w, double* v, double f, std::size_t n, kernels::Phasor p, kernels::Phasor st)
{
    return kernels::addGrainRun<32, true> (in, s, w, v, f, n, p, st);
}

// The width-64 versions, compiled for AVX-512, are likewise called only when the processor reports
// avx512f.
KORVANE_TARGET_AVX512 void correlate64 (const double* p, const double* s, std::size_t l, std::size_t c, double* o) { kernels::correlateAll<double, 64> (p, s, l, c, o); }
KORVANE_TARGET_AVX512 void correlateSingle64 (const float* p, const float* s, std::size_t l, std::size_t c, float* o) { kernels::correlateAll<float, 64> (p, s, l, c, o); }
KORVANE_TARGET_AVX512 void blockMap64 (const double* c, double* st, const double* in, int l, int b, float* m) { kernels::applyBlockMapWith<64> (c, st, in, l, b, m); }
KORVANE_TARGET_AVX512 kernels::Phasor grain64 (const double* in, double* s, double* w, double* v, double f, std::size_t n, kernels::Phasor p, kernels::Phasor st)
{
    return kernels::addGrainRun<64, true> (in, s, w, v, f, n, p, st);
}
#endif

// Base is listed first and is always available. The grain-run test relies on this to take base as
// the reference that every other width must equal.
std::vector<Width> widths()
{
    std::vector<Width> all { { "base", true, correlate16, correlateSingle16, blockMap16, grain16 } };
#if KORVANE_HAS_VECTOR_VERSIONS
    // __builtin_cpu_supports asks the running processor, not the build target, so one test binary
    // checks whichever versions the machine can run.
    all.push_back ({ "avx2", __builtin_cpu_supports ("avx2") != 0, correlate32, correlateSingle32, blockMap32, grain32 });
    all.push_back ({ "avx512f", __builtin_cpu_supports ("avx512f") != 0, correlate64, correlateSingle64, blockMap64, grain64 });
#endif
    return all;
}

// A fixed seed gives each case the same values on every run and for every width.
std::vector<double> randomValues (std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    std::vector<double> values (n);
    for (auto& v : values)
        v = value (generator);
    return values;
}
} // namespace

// Both precisions are compared with ASSERT_EQ against plain sums taken left to right over u, so
// every width must add the products in that same order.
TEST (VectorKernels, CandidatesCorrelateAsThePlainSumsAtEveryWidth)
{
    // Lengths and counts around every block and vector boundary, as the
    // epoch search pads its candidates to whole blocks of eight.
    for (const std::size_t length : { 1u, 7u, 8u, 33u, 145u, 219u })
        for (std::size_t count = 1; count <= 72; ++count)
        {
            // The count is rounded up to a multiple of eight (9 becomes 16). The span holds padded
            // + length − 1 values, so every padded candidate reads only inside it.
            const auto padded = (count + 7) / 8 * 8;
            const auto pattern = randomValues (length, (std::uint32_t) length);
            const auto span = randomValues (padded + length - 1, (std::uint32_t) (length * 100 + count));

            std::vector<double> expected (count);
            for (std::size_t j = 0; j < count; ++j)
                for (std::size_t u = 0; u < length; ++u)
                    expected[j] += pattern[u] * span[j + u];

            // The single-precision screen rounds its candidates up to whole
            // vectors of sixteen floats.
            const auto paddedSingle = (count + 15) / 16 * 16;
            const std::vector<float> patternSingle (pattern.begin(), pattern.end());
            // Past count + length − 1 the float span is zero, so candidates in the padding read
            // defined values; the reference sums use only the first count candidates.
            std::vector<float> spanSingle (paddedSingle + length - 1, 0.0f);
            std::copy (span.begin(), span.begin() + (std::ptrdiff_t) (count + length - 1), spanSingle.begin());

            std::vector<float> expectedSingle (count);
            for (std::size_t j = 0; j < count; ++j)
                for (std::size_t u = 0; u < length; ++u)
                    expectedSingle[j] += patternSingle[u] * spanSingle[j + u];

            for (const auto& width : widths())
            {
                if (! width.available)
                    continue;

                // The output is filled with NaN, so any checked candidate the kernel failed to
                // write compares unequal; entries past count are never checked.
                std::vector<double> products (padded, std::nan (""));
                width.correlate (pattern.data(), span.data(), length, count, products.data());

                std::vector<float> productsSingle (paddedSingle, std::nanf (""));
                width.correlateSingle (patternSingle.data(), spanSingle.data(), length, count, productsSingle.data());

                for (std::size_t j = 0; j < count; ++j)
                {
                    ASSERT_EQ (products[j], expected[j]) << width.name << ", length " << length << ", count " << count << ", candidate " << j;
                    ASSERT_EQ (productsSingle[j], expectedSingle[j]) << width.name << " single, length " << length << ", count " << count << ", candidate " << j;
                }
            }
        }
}

TEST (VectorKernels, BlockMapGivesTheSameStateAndMeansAtEveryWidth)
{
    for (const int blockLength : { 4, 8, 64 })
    {
        const int blocks = 5;
        // Columns hold eight values apiece: four state columns first, then one column for each
        // input of a block, which makes 8·(4 + blockLength) values.
        const auto columns = randomValues ((std::size_t) (8 * (4 + blockLength)), (std::uint32_t) blockLength);
        const auto inputs = randomValues ((std::size_t) (blockLength * blocks), 7u);

        // The plain form: the state terms, then the input terms in four chains.
        std::vector<double> state { 0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8 };
        std::vector<float> expectedMeans;
        for (int b = 0; b < blocks; ++b)
        {
            double next[8];
            for (int r = 0; r < 8; ++r)
            {
                double chains[4] {};
                for (int j = 0; j < blockLength; ++j)
                    chains[j % 4] += columns[(std::size_t) (8 * (4 + j) + r)] * inputs[(std::size_t) (b * blockLength + j)];

                // The parentheses fix the order of the additions, which the kernels must follow
                // for the state to match bit for bit; only state[0] to state[3] feed the next
                // state.
                next[r] = ((columns[(std::size_t) r] * state[0] + columns[(std::size_t) (8 + r)] * state[1])
                           + (columns[(std::size_t) (16 + r)] * state[2] + columns[(std::size_t) (24 + r)] * state[3]))
                        + ((chains[0] + chains[1]) + (chains[2] + chains[3]));
            }
            state.assign (next, next + 8);
            // After each block, the last four state values, rounded to float, are that block's
            // four means, giving 4·blocks values in all.
            for (int g = 0; g < 4; ++g)
                expectedMeans.push_back ((float) state[(std::size_t) (4 + g)]);
        }

        for (const auto& width : widths())
        {
            if (! width.available)
                continue;

            std::vector<double> widthState { 0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8 };
            std::vector<float> means ((std::size_t) (4 * blocks));
            width.blockMap (columns.data(), widthState.data(), inputs.data(), blockLength, blocks, means.data());

            // Vector equality here is exact, so both the state and the means must agree to the
            // bit.
            EXPECT_EQ (widthState, state) << width.name << ", block length " << blockLength;
            EXPECT_EQ (means, expectedMeans) << width.name << ", block length " << blockLength;
        }
    }
}

// A grain run adds a Hann-windowed, linearly interpolated input to running sums and adds the
// window to running weights. It steps the window's angle by rotating a cosine/sine phasor. Counts
// from 0 to 40 cover runs shorter than one vector as well as runs spanning several vectors at each
// width.
TEST (VectorKernels, GrainRunsAgreeAtEveryWidthAndFollowTheHannWindow)
{
    const auto input = randomValues (64, 3u);
    const auto stepAngle = 3.14159265358979323846 / 21.5;
    const auto startAngle = -0.9;

    for (std::size_t count = 0; count <= 40; ++count)
    {
        std::vector<double> firstSums, firstWeights;
        kernels::Phasor firstEnd {};

        for (const auto& width : widths())
        {
            if (! width.available)
                continue;

            // Nonzero starting sums and weights check that the run adds to them rather than
            // overwriting them.
            std::vector<double> sums (count, 0.25), weights (count, 0.5), voicedWeights (count, 0.5);
            const kernels::Phasor phase { std::cos (startAngle), std::sin (startAngle) };
            const kernels::Phasor step { std::cos (stepAngle), std::sin (stepAngle) };
            const auto end = width.grainRun (input.data(), sums.data(), weights.data(), voicedWeights.data(), 0.375, count, phase, step);

            for (std::size_t i = 0; i < count; ++i)
            {
                // The Hann window at sample i is 0.5 + 0.5·cos(angle). The value lies 0.375 of the
                // way from input[i] to input[i + 1], so a run reads count + 1 inputs, at most 41
                // of the 64.
                const auto window = 0.5 + 0.5 * std::cos (startAngle + (double) i * stepAngle);
                const auto value = input[i] + 0.375 * (input[i + 1] - input[i]);
                // These use a tolerance rather than equality against direct cosines, because the
                // rotated phasor gathers rounding error at each step.
                ASSERT_NEAR (weights[i], 0.5 + window, 1e-12) << width.name << ", count " << count << ", sample " << i;
                ASSERT_NEAR (sums[i], 0.25 + value * window, 1e-12) << width.name << ", count " << count << ", sample " << i;
                ASSERT_EQ (voicedWeights[i], weights[i]) << width.name;
            }

            EXPECT_NEAR (end.c, std::cos (startAngle + (double) count * stepAngle), 1e-12) << width.name << ", count " << count;

            // The first available width, base, becomes the reference for this count. At count 0
            // nothing is stored or compared, and the reference starts empty for each count because
            // it is declared inside the count loop.
            if (firstSums.empty() && count > 0)
            {
                firstSums = sums, firstWeights = weights, firstEnd = end;
            }
            else if (count > 0)
            {
                EXPECT_EQ (sums, firstSums) << width.name << " differs from base, count " << count;
                EXPECT_EQ (weights, firstWeights) << width.name << " differs from base, count " << count;
                EXPECT_EQ (end.c, firstEnd.c) << width.name;
                EXPECT_EQ (end.s, firstEnd.s) << width.name;
            }
        }
    }
}

} // namespace korvane
