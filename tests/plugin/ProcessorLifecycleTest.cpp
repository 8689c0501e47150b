// Identity, buses and the processor's lifecycle and block routine: what a
// host negotiates and hears.

#include "ProcessorTestSupport.h"

#include <limits>

namespace korvane::test
{
namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// An empty list gives no bus at all, which is a different case from a bus whose channel set is
// disabled.
Layout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs, std::initializer_list<juce::AudioChannelSet> outputs)
{
    Layout layout;
    layout.inputBuses.addArray (inputs);
    layout.outputBuses.addArray (outputs);
    return layout;
}

TEST (ProcessorIdentity, AnswersTheHostsCapabilityQueries)
{
    KorvaneProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvane");
    EXPECT_TRUE (processor.acceptsMidi()) << "notes to correct to";
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    // Exactly one program, index 0, is exposed.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.getProgramName (0).isEmpty()) << "validators reject an unnamed program";

    // These are ASSERTs because `getBus(..., 0)` below would be null without a bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Mono input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Mono output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canAddBus (false));
}

TEST (ProcessorIdentity, AcceptsOnlyMonoInMonoOut)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled();
    const auto oneDiscrete = juce::AudioChannelSet::discreteChannels (1);

    struct Case { const char* label; Layout layout; bool accepted; };
    const Case cases[] {
        { "mono in, mono out", makeLayout ({ mono }, { mono }), true },
        { "stereo in, stereo out", makeLayout ({ stereo }, { stereo }), false },
        { "mono in, stereo out", makeLayout ({ mono }, { stereo }), false },
        { "stereo in, mono out", makeLayout ({ stereo }, { mono }), false },
        { "no input bus", makeLayout ({}, { mono }), false },
        { "disabled input", makeLayout ({ disabled }, { mono }), false },
        { "disabled output", makeLayout ({ mono }, { disabled }), false },
        { "no output bus", makeLayout ({ mono }, {}), false },
        { "single discrete channel", makeLayout ({ oneDiscrete }, { oneDiscrete }), false },
    };

    // One processor answers every case; none of the cases is applied to it.
    KorvaneProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.label;

    // A refused layout leaves the mono bus in place: `setBusesLayout` returns false and the input
    // still has one channel.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout ({ stereo }, { stereo })));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);
}

TEST (ProcessorLifecycle, SampleRateIsClampedForLatencyAndTail)
{
    // The latency is 0.16 s at the clamped rate. For example, 8000 x 0.16 = 1280, 44100 x 0.16 =
    // 7056 and 384000 x 0.16 = 61440. Rates are held within 8000..384000 Hz, NaN runs as 48000 Hz,
    // +infinity takes the top and -infinity or 0 takes the bottom.
    struct Case { double hostRate; int latency; };
    const Case cases[] {
        { 4000.0, 1280 },       // taken as 8000 Hz
        { 8000.0, 1280 },
        { 44100.0, 7056 },
        { 48000.0, 7680 },
        { 96000.0, 15360 },
        { 384000.0, 61440 },
        { 500000.0, 61440 },    // taken as 384000 Hz
        { std::numeric_limits<double>::quiet_NaN(), 7680 },   // broken host: run as 48 kHz
        { std::numeric_limits<double>::infinity(), 61440 },
        { -std::numeric_limits<double>::infinity(), 1280 },
        { 0.0, 1280 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        KorvaneProcessor processor;
        // Before any preparation both latency and tail are zero.
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

        processor.prepareToPlay (c.hostRate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
        // The tail is 0.16 s whatever rate the host gives, since it follows the clamped rate.
        EXPECT_NEAR (processor.getTailLengthSeconds(), 0.16, 1.0e-4);
    }
}

// Counts only change notifications whose `latencyChanged` flag is set; parameter callbacks are
// ignored.
struct LatencyCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++reports;
    }

    int reports = 0;
};

TEST (ProcessorLifecycle, UnchangedLatencyIsNotReportedAgain)
{
    KorvaneProcessor processor;
    LatencyCounter counter;
    processor.addListener (&counter);

    processor.prepareToPlay (48000.0, 512);
    // The same rate with a different block size gives the same latency, so no second report may
    // follow.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (counter.reports, 1);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (counter.reports, 2);
    EXPECT_EQ (processor.getLatencySamples(), 7056);

    // The counter is destroyed before the processor (locals are destroyed in reverse order), so it
    // must be removed first or the processor would keep a dangling listener.
    processor.removeListener (&counter);
}

template <typename Sample>
bool allChannelsSilent (KorvaneProcessor& processor, bool bypassed)
{
    // Three channels, more than the single mono bus, so the extra channels are checked too. Every
    // sample starts at 0.5 so that silence can only come from the processor.
    juce::AudioBuffer<Sample> buffer (3, 300);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (Sample) 0.5);

    juce::MidiBuffer midi;

    if (bypassed)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);

    // `findMinMax` of an all-zero channel is the empty range (0, 0), so any nonzero sample makes
    // the comparison fail.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (buffer.findMinMax (channel, 0, buffer.getNumSamples()) != juce::Range<Sample>())
            return false;

    return true;
}

bool everyPathSilent (KorvaneProcessor& processor)
{
    // Runs one block on each of the four paths (float and double, normal and bypassed) in turn on
    // the same processor. It stops at the first path that is not silent.
    return allChannelsSilent<float> (processor, false) && allChannelsSilent<float> (processor, true)
        && allChannelsSilent<double> (processor, false) && allChannelsSilent<double> (processor, true);
}

TEST (ProcessorLifecycle, UnpreparedBlocksAreSilentOnEveryChannel)
{
    KorvaneProcessor processor;
    EXPECT_TRUE (everyPathSilent (processor)) << "before preparation";

    processor.prepareToPlay (48000.0, 512);
    // 9000 samples exceed the 7680-sample latency at 48 kHz, so delayed input has reached the
    // output before the release.
    process<float> (processor, std::vector<float> (9000, 0.5f), 512);
    processor.releaseResources();
    EXPECT_TRUE (everyPathSilent (processor)) << "after release";
    // A constant 0.5 input never raises the clip flag.
    EXPECT_FALSE (processor.outputClipped.load());

    // A block with no channels has no expectation; it only has to return without fault.
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    processor.processBlock (noChannels, midi);
}

TEST (ProcessorBlocks, ExtraChannelsAreClearedAndTheMidiBufferLeftAlone)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // Two channels, where the mono bus uses the first; the second must come back cleared on every
    // block.
    juce::AudioBuffer<double> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    // 20 blocks of 512 make 10240 samples, more than the 7680-sample latency, so the last block
    // holds delayed input.
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.5);
            buffer.setSample (1, i, 0.7);
        }

        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.findMinMax (1, 0, 512), juce::Range<double>()) << "block " << block;
    }

    // After the latency the first channel carries the delayed input.
    EXPECT_NE (buffer.getSample (0, 511), 0.0);
    // The same MIDI buffer went through all 20 blocks and still holds its single event.
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (ProcessorBlocks, FloatAndDoublePathsGiveTheSameOutput)
{
    // Block size 333 does not divide the input length, so partial blocks are exercised on both
    // paths.
    const auto input = sine<float> (225.0, 48000.0, 30000);

    for (const auto path : { Path::normal, Path::hostBypass })
    {
        KorvaneProcessor single, dual;
        single.prepareToPlay (48000.0, 512);
        dual.prepareToPlay (48000.0, 512);

        const auto a = process<float> (single, input, 333, path);
        const auto b = process<double> (dual, input, 333, path);

        std::size_t mismatches = 0;

        // Each float sample must equal the double-path sample rounded to float, bit for bit.
        for (std::size_t i = 0; i < input.size(); ++i)
            if (a[i] != (float) b[i])
                ++mismatches;

        EXPECT_EQ (mismatches, 0u);
        // Both paths must also have advanced the analysis snapshot to the same sequence value.
        EXPECT_EQ (single.readAnalysisSnapshot().sequence, dual.readAnalysisSnapshot().sequence);
    }
}

/** Gain of the output relative to the delayed input, sample by sample, for a
    processor whose treated signal is faded out (amount 0), so output = dry x gain. */
std::vector<double> gainCurve (const std::vector<float>& input, const std::vector<float>& output, int latency, std::size_t from)
{
    std::vector<double> gains;

    // Needs `from` >= `latency`, or the input index would wrap below zero. It also needs every
    // read input sample to be nonzero.
    for (std::size_t i = from; i < output.size(); ++i)
        gains.push_back ((double) output[i] / (double) input[i - (std::size_t) latency]);

    return gains;
}

TEST (ProcessorBlocks, GainRampsOverEightMillisecondsWhateverTheBlockSize)
{
    struct Case { double sampleRate; int blockSize; };
    // The ramp lasts floor(0.008 x rate) samples: 384 at 48 kHz and 352 at 44.1 kHz. Block sizes
    // of 383 and 384 sit on either side of that length, while 1 and 4096 are the extremes.
    const Case cases[] { { 48000.0, 1 }, { 48000.0, 7 }, { 48000.0, 64 }, { 48000.0, 383 }, { 48000.0, 384 },
                         { 48000.0, 4096 }, { 44100.0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        KorvaneProcessor processor;
        // Amount 0 is set before preparing, so the output is dry x gain from the first sample.
        setParameter (processor, "amount", 0.0f);
        processor.prepareToPlay (c.sampleRate, c.blockSize);
        const auto latency = processor.getLatencySamples();
        const auto rampLength = (int) std::floor (0.008 * c.sampleRate);

        // A DC offset keeps the input away from zero so the gain can be read off every sample.
        auto input = sine<float> (200.0, c.sampleRate, (std::size_t) latency + 2000, 0.2);
        // A sine of 0.2 plus 0.5 keeps the input within 0.3..0.7, never zero.
        for (auto& x : input)
            x += 0.5f;

        // Up to `settle` the gain is still 1. The change to +6 dB lands exactly at index `settle`,
        // where `gainCurve` starts reading.
        const auto settle = (std::size_t) latency + 100;
        auto output = process<float> (processor, std::vector<float> (input.begin(), input.begin() + (long) settle), c.blockSize);

        setParameter (processor, "output", 6.0f);
        const auto rest = process<float> (processor, std::vector<float> (input.begin() + (long) settle, input.end()), c.blockSize);
        output.insert (output.end(), rest.begin(), rest.end());

        const auto gains = gainCurve (input, output, latency, settle);
        // The target is 10^(6/20), about 1.995.
        const auto target = std::pow (10.0, 6.0 / 20.0);

        for (std::size_t i = 0; i < gains.size(); ++i)
        {
            // The first sample after the change already takes one step, hence i + 1. For example,
            // at 48 kHz sample 0 expects 1 + 0.995/384, and from sample 383 on the full target.
            const auto expected = i + 1 >= (std::size_t) rampLength ? target : 1.0 + (double) (i + 1) * (target - 1.0) / rampLength;
            // ASSERT stops at the first wrong sample instead of flooding the log.
            ASSERT_NEAR (gains[i], expected, 2.0e-6) << "sample " << i << " after the change";
        }
    }
}

TEST (ProcessorBlocks, AmountZeroFadesToTheDelayedDrySignalWithinEightMilliseconds)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto latency = (std::size_t) processor.getLatencySamples();

    const auto input = sine<float> (225.0, 48000.0, 48000);
    const std::size_t change = 24000;
    auto output = process<float> (processor, std::vector<float> (input.begin(), input.begin() + (long) change), 256);

    // Correcting: the output is not the delayed input.
    double difference = 0.0;
    // The window 22000..24000 starts past the latency, so `i - latency` stays in range.
    for (std::size_t i = change - 2000; i < change; ++i)
        difference = std::max (difference, std::abs ((double) output[i] - input[i - latency]));
    // A gap above 0.01 shows correction is active before the change.
    EXPECT_GT (difference, 0.01);

    setParameter (processor, "amount", 0.0f);
    const auto rest = process<float> (processor, std::vector<float> (input.begin() + (long) change, input.end()), 256);

    // Sample 384 is 8 ms at 48 kHz; from there on the output must equal the delayed input exactly.
    for (std::size_t i = 384; i < rest.size(); ++i)
        ASSERT_EQ (rest[i], input[change + i - latency]) << "sample " << i << " after amount 0";
}

TEST (ProcessorBlocks, HostBypassSoundsLikeTheBypassParameter)
{
    const auto input = sine<float> (225.0, 48000.0, 40000);
    const std::size_t change = 20000;

    KorvaneProcessor byParameter, byHost;

    // Both processors get the same +6 dB output and the same block size, so any difference comes
    // from how bypass is set.
    for (auto* p : { &byParameter, &byHost })
    {
        setParameter (*p, "output", 6.0f);
        p->prepareToPlay (48000.0, 500);
    }

    const std::vector<float> before (input.begin(), input.begin() + (long) change);
    const std::vector<float> after (input.begin() + (long) change, input.end());

    auto a = process<float> (byParameter, before, 500);
    auto b = process<float> (byHost, before, 500);
    // Before any bypass the two must be identical.
    EXPECT_EQ (a, b);

    setParameter (byParameter, "bypass", 1.0f);
    a = process<float> (byParameter, after, 500);
    // One takes the bypass parameter, the other the host's bypass path; their outputs must still
    // match sample for sample.
    b = process<float> (byHost, after, 500, Path::hostBypass);
    EXPECT_EQ (a, b);

    // Delayed input at unity gain (the +6 dB output is not applied), reached within 8 ms.
    const auto latency = (std::size_t) byHost.getLatencySamples();
    for (std::size_t i = 384; i < b.size(); ++i)
        ASSERT_EQ (b[i], input[change + i - latency]) << "sample " << i << " after bypass";

    EXPECT_EQ (liveValue (byHost, "bypass"), 0.0f) << "the host's bypass does not move the parameter";
}

TEST (ProcessorBlocks, ClipFlagIsRaisedByMagnitudeOneBeforeRounding)
{
    // With the treated signal faded out the output is exactly input x gain.
    // For the float path, find an input and a gain whose product lies just
    // below 1.0 yet rounds to 1.0f.
    float nearOneInput = 0.0f, nearOneOutputDb = 0.0f;

    // Tries output gains from 0.1 to 12.0 dB and stops at the first that yields a suitable input.
    for (int tenths = 1; tenths <= 120 && nearOneInput == 0.0f; ++tenths)
    {
        // The gain the engine will use: from the snapped parameter value, in double.
        KorvaneProcessor scratch;
        setParameter (scratch, "output", (float) tenths / 10.0f);
        const auto db = scratch.getCurrentParameters().outputDb;
        const auto gain = std::pow (10.0, (double) db / 20.0);

        // Steps down from 1/gain one float at a time. Only the first x whose double product falls
        // below 1.0 is examined, because the loop breaks there whether or not that product rounds
        // to 1.0f.
        for (auto x = (float) (1.0 / gain); x > 0.5f; x = std::nextafter (x, 0.0f))
        {
            if ((double) x * gain < 1.0)
            {
                if ((float) ((double) x * gain) == 1.0f)
                {
                    nearOneInput = x;
                    nearOneOutputDb = db;
                }

                break;
            }
        }
    }

    // Without such an input the rounding case below cannot be built.
    ASSERT_NE (nearOneInput, 0.0f) << "no input found that rounds up to 1.0f";

    struct Case { const char* label; float input; float outputDb; bool doublePath; bool clips; };
    // The near-one case must not clip even though its float output equals 1.0f. The 0.6 case gives
    // 0.6 x 1.995, about 1.2, and must clip.
    const Case cases[] {
        { "+1.0 float", 1.0f, 0.0f, false, true },
        { "-1.0 float", -1.0f, 0.0f, false, true },
        { "+1.0 double", 1.0f, 0.0f, true, true },
        { "-1.0 double", -1.0f, 0.0f, true, true },
        { "0.99999 float", 0.99999f, 0.0f, false, false },
        { "-0.99999 double", -0.99999f, 0.0f, true, false },
        { "just below 1.0, rounds up to 1.0f", nearOneInput, nearOneOutputDb, false, false },
        { "0.6 at +6 dB", 0.6f, 6.0f, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KorvaneProcessor processor;
        setParameter (processor, "amount", 0.0f);
        setParameter (processor, "output", c.outputDb);
        processor.prepareToPlay (48000.0, 512);

        // A constant input lasting latency + 512 samples lets it reach the output after the delay.
        const std::vector<float> input ((std::size_t) processor.getLatencySamples() + 512, c.input);
        if (c.doublePath)
            process<double> (processor, input, 512);
        else
            process<float> (processor, input, 512);

        // `exchange(false)` reads the flag and clears it in one step.
        EXPECT_EQ (processor.outputClipped.exchange (false), c.clips);
        // The second read finds it cleared, so a raised flag is reported only once.
        EXPECT_FALSE (processor.outputClipped.exchange (false)) << "the flag is taken once";
    }
}

TEST (ProcessorBlocks, EmptyBlockLatchesParametersAndRunsAPendingReset)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // 20000 samples of 220 Hz give the engine a voiced frame before the reset.
    process<float> (processor, sine<float> (220.0, 48000.0, 20000), 512);
    ASSERT_TRUE (processor.getEngine().getCurrentFrame().voiced) << "needs a voiced history to see the reset";

    setParameter (processor, "output", -6.0f);
    setParameter (processor, "key", 3.0f);
    processor.reset();

    // A zero-length block still latches the parameters and runs the reset that `reset()` left
    // pending.
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (empty, midi);

    const auto& latched = processor.getEngine().getParameters();
    EXPECT_FLOAT_EQ (latched.outputDb, -6.0f);
    EXPECT_EQ (latched.keyIndex, 3);
    // The block went through the bypassed path, so the latched record shows bypass even though the
    // parameter is off.
    EXPECT_TRUE (latched.bypassed) << "the host's bypass is part of the latched record";
    EXPECT_FALSE (processor.getEngine().getCurrentFrame().voiced) << "the reset ran";

    // The reset was consumed: the history builds up again from here.
    process<float> (processor, sine<float> (220.0, 48000.0, 20000), 512);
    EXPECT_TRUE (processor.getEngine().getCurrentFrame().voiced);
}

TEST (ProcessorMidi, HeldNotesOutliveResetsThatAreNotAboutTheTimeline)
{
    // A held A sharp makes 225 Hz (A, 57.39) target A sharp (58). A state
    // load, the reset the framework's VST3 makes of setProcessing(false) and
    // a parameter change keep it held and targeted; preparing again (the
    // host's activation) lets go of it.
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The speed is 0 for every run below.
    setParameter (processor, "speed", 0.0f);

    juce::AudioBuffer<float> buffer (1, 512);
    // Runs 47 blocks of 512 (24064 samples, about half a second at 48 kHz), giving MIDI only to
    // the first block. It then returns the target note of the frame at sample 12000.
    const auto targetAfterHalfASecond = [&] (juce::MidiBuffer firstBlocksMidi)
    {
        const auto input = sine (225.0, 48000.0, 24064);
        juce::MidiBuffer none;

        for (int block = 0; block < 47; ++block)
        {
            std::copy_n (input.data() + block * 512, 512, buffer.getWritePointer (0));
            processor.processBlock (buffer, block == 0 ? firstBlocksMidi : none);
        }

        return processor.getEngine().frameAt (12000).targetNote;
    };

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 70, 0.8f), 0);
    EXPECT_EQ (targetAfterHalfASecond (noteOn), 58.0f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (targetAfterHalfASecond ({}), 58.0f) << "after a state load";

    processor.reset();
    EXPECT_EQ (targetAfterHalfASecond ({}), 58.0f) << "after the framework's reset";

    setParameter (processor, "natural", 20.0f);
    EXPECT_EQ (targetAfterHalfASecond ({}), 58.0f) << "after a parameter change";

    processor.prepareToPlay (48000.0, 512);
    // After preparing again no pitch class is held, so 225 Hz falls back to its nearest note, 57.
    EXPECT_EQ (processor.getEngine().getGivenNotes().heldClasses(), 0u);
    EXPECT_EQ (targetAfterHalfASecond ({}), 57.0f) << "after preparing again";
}

TEST (ProcessorMidi, ABlockWithoutAudioChannelsStillTakesItsMidi)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, 0.8f), 10);
    processor.processBlock (noChannels, midi);
    // Note 70 is pitch class 10 (70 mod 12), so bit 10 of the held mask is set even with no audio
    // channels.
    EXPECT_EQ (processor.getEngine().getGivenNotes().heldClasses(), 1u << 10);

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 70), 3);
    processor.processBlock (noChannels, midi);
    EXPECT_EQ (processor.getEngine().getGivenNotes().heldClasses(), 0u) << "the note-off is not lost";
}

TEST (ProcessorMidi, MessagesTakeEffectAtTheirSample)
{
    // Through the framework's processor in blocks of 4096, both products: a
    // note-on and a note-off at moments of analysis frames (about 10240 and
    // 16896, so a sample either way changes the output), and a block whose
    // message lies past its end, which counts at its end. The output equals
    // the engine's with each message applied after exactly that many samples.
    const auto input = sine<float> (225.0, 48000.0, 6 * 4096);
    // Raw bytes: note-on and note-off for note 70 on channel 1.
    const std::vector<std::uint8_t> on { 0x90, 70, 100 }, off { 0x80, 70, 0 };

    for (const auto* product : { &korvaneProduct, &korvaneLiveProduct })
    {
        SCOPED_TRACE (product->name);

        // The first sample from `from` on after which the engine completes a frame.
        const auto frameMoment = [&] (int from)
        {
            CorrectionEngine engine (product->engine);
            engine.prepare (48000.0);
            for (int i = 0;; ++i)
            {
                auto x = (double) input[(std::size_t) i];
                if (engine.processSample (x) && i >= from)
                    return i;
            }
        };
        const auto onAt = frameMoment (10200), offAt = frameMoment (16850);

        // Processes the whole input in double in one engine, stopping at each message's sample to
        // apply it there. The messages must be in rising sample order.
        const auto engineOutput = [&] (const std::vector<std::pair<int, std::vector<std::uint8_t>>>& midi)
        {
            KorvaneProcessor reference;
            setParameter (reference, "speed", 0.0f);
            CorrectionEngine engine (product->engine);
            engine.setParameters (reference.getCurrentParameters());
            engine.prepare (48000.0);
            std::vector<double> samples (input.begin(), input.end());
            int done = 0;

            for (const auto& [sample, bytes] : midi)
            {
                engine.processBlock (samples.data() + done, sample - done, [] (const AnalysisFrame&) {});
                done = sample;
                engine.applyMidi (bytes.data(), bytes.size());
            }

            engine.processBlock (samples.data() + done, (int) samples.size() - done, [] (const AnalysisFrame&) {});
            return std::vector<float> (samples.begin(), samples.end());
        };

        // Each message given with the block that carries it and its position in that block.
        struct Carried
        {
            int block, position;
            std::vector<std::uint8_t> bytes;
        };
        // Feeds six blocks of 4096 through a processor of this product, giving each message to its
        // block at its position.
        const auto processorOutput = [&] (const std::vector<Carried>& midi)
        {
            KorvaneProcessor processor (*product);
            setParameter (processor, "speed", 0.0f);
            processor.prepareToPlay (48000.0, 4096);
            juce::AudioBuffer<float> buffer (1, 4096);
            std::vector<float> output;

            for (int block = 0; block < 6; ++block)
            {
                juce::MidiBuffer events;
                for (const auto& m : midi)
                    if (m.block == block)
                        events.addEvent (m.bytes.data(), (int) m.bytes.size(), m.position);

                std::copy_n (input.data() + block * 4096, 4096, buffer.getWritePointer (0));
                processor.processBlock (buffer, events);
                output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 4096);
            }

            return output;
        };

        // Counts samples that differ, plus any difference in length.
        const auto differing = [] (const std::vector<float>& a, const std::vector<float>& b)
        {
            std::size_t count = 0;
            for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
                count += a[i] != b[i] ? 1u : 0u;
            return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
        };

        // A message at sample s is applied before that sample: the frame
        // completed at sample onAt sees it, the one at onAt + 1 would not.
        const auto atTheirSamples = engineOutput ({ { onAt, on }, { offAt, off } });
        // Each moment is split into block and position; for example, sample 10240 is block 2,
        // position 2048.
        EXPECT_EQ (differing (processorOutput ({ { onAt / 4096, onAt % 4096, on }, { offAt / 4096, offAt % 4096, off } }), atTheirSamples), 0u);
        // Moving the note-on by one sample changes over 1000 samples, so the equality above really
        // depends on the exact sample.
        EXPECT_GT (differing (engineOutput ({ { onAt + 1, on }, { offAt, off } }), atTheirSamples), 1000u) << "the sample matters";

        // Stamped 5000 into the third block of 4096: taken at its end, sample 12288.
        EXPECT_EQ (differing (processorOutput ({ { 2, 5000, on } }), engineOutput ({ { 12288, on } })), 0u)
            << "placed at the block's end";
    }
}

} // namespace
} // namespace korvane::test
