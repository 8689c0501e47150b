#pragma once

#include <memory>
#include <string>

namespace korvane
{

/** Cross-correlation of a pattern with a longer span by real FFT (FFTW):

        products[j] = sum over u < patternLength of pattern[u] * span[j + u],  j < count,

    with spanLength = count + patternLength - 1. The transform is the smallest
    of a ladder of sizes (powers of two and 9/8, 5/4 and 3/2 of them) that
    holds the span, planned at prepare for every size up to
    the largest asked for (from measured plans built into the engine where they
    suit the running machine, so the same input gives the same bits on every
    run); correlating neither allocates nor locks. The
    results equal the straightforward sums to rounding.

    One correlator serves one engine: the pitch detector and the epoch search
    take turns with its workspace on the audio thread. */
class Correlator
{
public:
    Correlator();
    ~Correlator();
    Correlator (Correlator&&) noexcept;
    Correlator& operator= (Correlator&&) noexcept;

    /** Plans the transforms for spans up to largestSpan values. Allocates;
        any thread while nothing correlates. */
    void prepare (int largestSpan);

    /** Whether correlate can be called with spans up to this length (false
        before prepare, without FFTW, or if the workspace could not be made). */
    bool canCorrelate (int spanLength) const noexcept;

    void correlate (const double* pattern, int patternLength, const double* span, int spanLength,
                    int count, double* products) noexcept;

    /** The transform's own input buffers for a span of this length, for a
        caller that fills pattern[0, patternLength) and span[0, spanLength)
        in place and then calls correlateInputs. */
    struct Inputs
    {
        double* pattern;
        double* span;
    };

    Inputs inputsFor (int spanLength) noexcept;
    void correlateInputs (int patternLength, int spanLength, int count, double* products) noexcept;

    /** Measures the fastest transforms of every size for spans up to largestSpan on
        this machine and returns them as FFTW wisdom text (empty without
        FFTW). Takes seconds; for the tool that refreshes the wisdom built
        into the engine, never for a plug-in. */
    static std::string measureWisdom (int largestSpan);

private:
    struct Workspace;
    std::unique_ptr<Workspace> workspace;
};

} // namespace korvane
