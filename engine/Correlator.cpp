#include "Correlator.h"
#include "VectorClones.h"

#if KORVANE_HAVE_FFTW
 #include <fftw3.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace korvane
{

namespace
{
    constexpr int smallestOrder = 5;   // transforms of 32 values and up

    /** The transform sizes, smallest first: every power of two from 32 up
        and, between each and the next, 9/8, 5/4 and 3/2 of it, which FFTW
        transforms about as fast per value; so a span is never padded by more
        than a third of itself (the pitch detector's, a power of two, not
        at all). */
    int transformSize (int index) noexcept
    {
        const auto base = 1 << (smallestOrder + index / 4);

        switch (index % 4)
        {
            case 1: return base / 8 * 9;
            case 2: return base / 4 * 5;
            case 3: return base / 2 * 3;
            default: return base;
        }
    }

    /** The smallest transform that holds a span. */
    int sizeIndexFor (int spanLength) noexcept
    {
        int index = 0;
        while (transformSize (index) < spanLength)
            ++index;
        return index;
    }
} // namespace

#if KORVANE_HAVE_FFTW
namespace
{
    /** a = conj(a) b, bin by bin, on interleaved complex values. */
    KORVANE_WIDE_VECTOR_CLONES
    void multiplyConjugate (double* __restrict a, const double* __restrict b, int bins) noexcept
    {
        for (int bin = 0; bin < bins; ++bin)
        {
            const auto ar = a[2 * bin], ai = a[2 * bin + 1];
            const auto br = b[2 * bin], bi = b[2 * bin + 1];
            a[2 * bin] = ar * br + ai * bi;
            a[2 * bin + 1] = ar * bi - ai * br;
        }
    }

    // The FFT planner is not thread-safe, and hosts may prepare several
    // instances at once on different threads.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Plans are chosen deterministically, so that the same input gives the
    // same bits on every run: the measured plans built into the engine where
    // the running machine can use them, the planner's estimate otherwise.
    // Measuring at run time would pick by timing, differently from run to run.
    constexpr unsigned int measuredFlags = FFTW_MEASURE;
    constexpr unsigned int inverseFlags = FFTW_DESTROY_INPUT;

    const char builtInWisdom[] =
       #include "FftWisdom.inc"
        ;

    /** Once per process, with the planner locked. An import the running
        FFTW refuses (another build, other vector code) leaves nothing
        behind, and every plan falls back to the estimate. */
    void importBuiltInWisdom() noexcept
    {
        static bool imported = false;

        if (! imported)
        {
            imported = true;
            fftw_import_wisdom_from_string (builtInWisdom);
        }
    }

    fftw_plan planForward (int size, double* in, fftw_complex* out) noexcept
    {
        if (auto* plan = fftw_plan_dft_r2c_1d (size, in, out, measuredFlags | FFTW_WISDOM_ONLY))
            return plan;
        return fftw_plan_dft_r2c_1d (size, in, out, FFTW_ESTIMATE);
    }

    fftw_plan planInverse (int size, fftw_complex* in, double* out) noexcept
    {
        if (auto* plan = fftw_plan_dft_c2r_1d (size, in, out, measuredFlags | inverseFlags | FFTW_WISDOM_ONLY))
            return plan;
        return fftw_plan_dft_c2r_1d (size, in, out, FFTW_ESTIMATE | inverseFlags);
    }
} // namespace

struct Correlator::Workspace
{
    int largestSizeIndex = 0;
    double* pattern = nullptr;
    double* span = nullptr;
    double* products = nullptr;
    fftw_complex* patternSpectrum = nullptr;
    fftw_complex* spanSpectrum = nullptr;
    std::vector<fftw_plan> forward, inverse;   // one per transform size, smallest first
    bool usable = false;

    explicit Workspace (int sizeIndex) : largestSizeIndex (sizeIndex)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        const auto size = (std::size_t) transformSize (sizeIndex);
        pattern = fftw_alloc_real (size);
        span = fftw_alloc_real (size);
        products = fftw_alloc_real (size);
        patternSpectrum = fftw_alloc_complex (size / 2 + 1);
        spanSpectrum = fftw_alloc_complex (size / 2 + 1);

        if (pattern == nullptr || span == nullptr || products == nullptr || patternSpectrum == nullptr || spanSpectrum == nullptr)
            return;

        usable = true;

        importBuiltInWisdom();

        for (int index = 0; index <= sizeIndex; ++index)
        {
            forward.push_back (planForward (transformSize (index), pattern, patternSpectrum));
            inverse.push_back (planInverse (transformSize (index), patternSpectrum, products));
            usable = usable && forward.back() != nullptr && inverse.back() != nullptr;
        }
    }

    ~Workspace()
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        for (auto* plan : forward)
            if (plan != nullptr)
                fftw_destroy_plan (plan);
        for (auto* plan : inverse)
            if (plan != nullptr)
                fftw_destroy_plan (plan);
        fftw_free (pattern);
        fftw_free (span);
        fftw_free (products);
        fftw_free (patternSpectrum);
        fftw_free (spanSpectrum);
    }

    Workspace (const Workspace&) = delete;
    Workspace& operator= (const Workspace&) = delete;
};

void Correlator::correlateInputs (int patternLength, int spanLength, int count, double* products) noexcept
{
    auto& w = *workspace;
    const auto index = sizeIndexFor (spanLength);
    const auto size = transformSize (index);
    const auto plan = (std::size_t) index;

    // The pattern is zero beyond its length; so is the span, so that nothing
    // left in the buffer from before can reach the products.
    std::fill (w.pattern + patternLength, w.pattern + size, 0.0);
    std::fill (w.span + spanLength, w.span + size, 0.0);

    fftw_execute_dft_r2c (w.forward[plan], w.pattern, w.patternSpectrum);
    fftw_execute_dft_r2c (w.forward[plan], w.span, w.spanSpectrum);

    multiplyConjugate (&w.patternSpectrum[0][0], &w.spanSpectrum[0][0], size / 2 + 1);

    fftw_execute_dft_c2r (w.inverse[plan], w.patternSpectrum, w.products);

    // The span reaches past every product wanted, so the circular
    // correlation never wraps into them.
    const auto scale = 1.0 / (double) size;
    for (int j = 0; j < count; ++j)
        products[j] = scale * w.products[j];
}

Correlator::Inputs Correlator::inputsFor (int) noexcept
{
    return { workspace->pattern, workspace->span };
}

void Correlator::prepare (int largestSpan)
{
    const auto index = sizeIndexFor (std::max (1, largestSpan));

    if (workspace == nullptr || workspace->largestSizeIndex < index)
    {
        workspace.reset();
        workspace = std::make_unique<Workspace> (index);
    }
}

bool Correlator::canCorrelate (int spanLength) const noexcept
{
    return workspace != nullptr && workspace->usable && sizeIndexFor (spanLength) <= workspace->largestSizeIndex;
}

std::string Correlator::measureWisdom (int largestSpan)
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    fftw_forget_wisdom();

    const auto largestIndex = sizeIndexFor (std::max (1, largestSpan));
    const auto size = (std::size_t) transformSize (largestIndex);
    auto* in = fftw_alloc_real (size);
    auto* out = fftw_alloc_real (size);
    auto* spectrum = fftw_alloc_complex (size / 2 + 1);

    for (int index = 0; index <= largestIndex; ++index)
    {
        fftw_destroy_plan (fftw_plan_dft_r2c_1d (transformSize (index), in, spectrum, measuredFlags));
        fftw_destroy_plan (fftw_plan_dft_c2r_1d (transformSize (index), spectrum, out, measuredFlags | inverseFlags));
    }

    auto* text = fftw_export_wisdom_to_string();
    std::string wisdom = text != nullptr ? text : "";
    std::free (text);
    fftw_free (in);
    fftw_free (out);
    fftw_free (spectrum);
    return wisdom;
}

#else
struct Correlator::Workspace
{
    std::vector<double> pattern, span;
};

void Correlator::prepare (int largestSpan)
{
    if (workspace == nullptr)
        workspace = std::make_unique<Workspace>();
    workspace->pattern.resize ((std::size_t) std::max (1, largestSpan));
    workspace->span.resize ((std::size_t) std::max (1, largestSpan));
}

bool Correlator::canCorrelate (int) const noexcept { return false; }

std::string Correlator::measureWisdom (int) { return {}; }

Correlator::Inputs Correlator::inputsFor (int) noexcept
{
    return { workspace->pattern.data(), workspace->span.data() };
}

void Correlator::correlateInputs (int patternLength, int, int count, double* products) noexcept
{
    // Without a transform: the sums themselves.
    for (int j = 0; j < count; ++j)
    {
        double sum = 0.0;
        for (int u = 0; u < patternLength; ++u)
            sum += workspace->pattern[(std::size_t) u] * workspace->span[(std::size_t) (j + u)];
        products[j] = sum;
    }
}
#endif

Correlator::Correlator() = default;
Correlator::~Correlator() = default;
Correlator::Correlator (Correlator&&) noexcept = default;
Correlator& Correlator::operator= (Correlator&&) noexcept = default;

void Correlator::correlate (const double* pattern, int patternLength, const double* span, int spanLength,
                            int count, double* products) noexcept
{
    const auto inputs = inputsFor (spanLength);
    std::copy_n (pattern, patternLength, inputs.pattern);
    std::copy_n (span, spanLength, inputs.span);
    correlateInputs (patternLength, spanLength, count, products);
}

} // namespace korvane
