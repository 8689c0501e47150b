// The editor in real hosts with real windows: the built VST3 opened through
// the framework's VST3 hosting, and the built Standalone app, both on an X
// display. The screen is read back from Xvfb's frame-buffer file, so what is
// checked (and written out as PNG) is what a user would see.
//
// These need the display that tests/stages/editor-window.sh provides (Xvfb
// with -fbdir and the window-manager atoms a bare server lacks); without it
// they skip, and that stage fails on a skip.
#include <tests/support/MessagePump.h>
#include <tests/ui-support/SamePixels.h>

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::test
{
namespace
{
const juce::Colour clipLampDark { 0xFF221A17 };
const juce::Colour clipLampLit { 0xFFFF6553 };
const juce::Colour windowBackground { 0xFF222423 };
const juce::Colour amber { 0xFFE6A044 };

juce::File fileFromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (value)) : juce::File();
}

/** The whole X screen, read from the XWD file that Xvfb keeps current under -fbdir. */
juce::Image readScreen()
{
    const auto dump = fileFromEnvironment ("KORVANE_SCREEN_DUMP");
    juce::MemoryBlock data;

    if (dump == juce::File() || ! dump.loadFileAsData (data) || data.getSize() < 100)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto field = [bytes] (int index) {
        const auto* p = bytes + index * 4;
        return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3];
    };

    const auto headerSize = field (0);
    const auto width = (int) field (4);
    const auto height = (int) field (5);
    const auto lsbFirst = field (7) == 0;
    const auto bitsPerPixel = field (11);
    const auto bytesPerLine = field (12);
    const auto numColours = field (19);
    const auto offset = (size_t) headerSize + (size_t) numColours * 12;

    if (field (2) != 2 || bitsPerPixel != 32 || offset + (size_t) bytesPerLine * (size_t) height > data.getSize())
        return {};

    juce::Image screen (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (screen, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto* p = bytes + offset + (size_t) y * bytesPerLine + (size_t) x * 4;
            const auto value = lsbFirst ? ((juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16)
                                        : ((juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | (juce::uint32) p[3]);
            pixels.setPixelColour (x, y, juce::Colour (0xFF000000 | value));
        }
    }

    return screen;
}

void saveShot (const juce::Image& image, const juce::String& name)
{
    const auto folder = fileFromEnvironment ("KORVANE_SCREENSHOT_DIR");

    if (folder == juce::File() || ! image.isValid() || ! folder.createDirectory())
        return;

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && std::getenv ("KORVANE_SCREEN_DUMP") != nullptr;
}

/** Screen pixel at a point given in design units of the window at `scale`. */
juce::Colour designPixel (const juce::Image& screen, juce::Point<int> windowOrigin, float scale, float u, float v)
{
    return screen.getPixelAt (windowOrigin.x + (int) std::floor (u * scale), windowOrigin.y + (int) std::floor (v * scale));
}

/** True when an opaque amber marker stands somewhere on the tuning meter. */
bool meterMarkerShown (const juce::Image& screen, juce::Point<int> origin, float scale)
{
    for (float u = 70.0f; u < 490.0f; u += 0.5f)
        if (designPixel (screen, origin, scale, u, 512.0f) == amber)
            return true;

    return false;
}

/** Plays blocks of a tone through the hosted plug-in while its window keeps
    refreshing. The tone's phase carries on from one call to the next. */
void playWhileShowing (juce::AudioPluginInstance& instance, double& phase, double hz, float level, double seconds)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 1024;
    juce::AudioBuffer<float> buffer (juce::jmax (1, instance.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, level * (float) std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
        }

        instance.processBlock (buffer, midi);
        pumpMessages (5);
    }
}

/** Keeps the message loop running until the screen shows what is expected.
    The plug-in's window refreshes through the host's run loop, whose pace
    is the host's business, so this waits for a state rather than a time. */
bool waitForScreen (const std::function<bool (const juce::Image&)>& expected, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessages (50);

        if (expected (readScreen()))
            return true;
    }

    return false;
}

const auto sungNoteHz = 440.0 * std::pow (2.0, 0.3 / 12.0); // 30 cents sharp of A4
} // namespace

// Opens the plug-in's own editor in the framework's VST3 host, lets its timer
// run while audio plays, resizes it through the host, and closes it.
TEST (HostedEditor, Vst3EditorOpensRefreshesResizesAndCloses)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs the X display of tests/stages/editor-window.sh";

    const auto bundle = fileFromEnvironment ("KORVANE_VST3_BUNDLE");
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    ASSERT_EQ (descriptions.size(), 1) << bundle.getFullPathName();

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 1024, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setRateAndBufferSizeDetails (48000.0, 1024);
    instance->prepareToPlay (48000.0, 1024);

    ASSERT_TRUE (instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    editor->setTopLeftPosition (40, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);

    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 620);

    const auto origin = editor->getScreenPosition();
    double tonePhase = 0.0;

    // The window is mapped and painted when the X server gets round to it.
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) {
        return designPixel (s, origin, 1.0f, 2.0f, 2.0f) == windowBackground && designPixel (s, origin, 1.0f, 828.0f, 46.0f) == clipLampDark;
    })) << "the window appears, painted";

    const auto shot = [&] (const juce::String& name) {
        pumpMessages (60);
        const auto screen = readScreen();
        saveShot (screen.getClippedImage (editor->getScreenBounds()), "hosted-vst3-" + name);
        return screen;
    };

    auto screen = shot ("no-note-960x620");
    ASSERT_TRUE (screen.isValid()) << "frame buffer not readable";
    EXPECT_EQ (designPixel (screen, origin, 1.0f, 2.0f, 2.0f), windowBackground) << "the window is painted";
    EXPECT_EQ (designPixel (screen, origin, 1.0f, 828.0f, 46.0f), clipLampDark);
    EXPECT_FALSE (meterMarkerShown (screen, origin, 1.0f));

    // A note: the published analysis reaches the window through its timer.
    const auto markerShown = [&] (const juce::Image& s) { return meterMarkerShown (s, origin, 1.0f); };
    playWhileShowing (*instance, tonePhase, sungNoteHz, 0.5f, 1.0);
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) {
        playWhileShowing (*instance, tonePhase, sungNoteHz, 0.5f, 0.05);
        return markerShown (s);
    })) << "a sung note puts the marker on the meter";
    shot ("voiced-960x620");

    // The transport stops: the note goes once the publications are stale.
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) { return ! markerShown (s); })) << "no note once publications stop";

    // Output clipping lights the lamp, which goes dark again on its own.
    const auto lamp = [&] (const juce::Image& s) { return designPixel (s, origin, 1.0f, 828.0f, 46.0f); };
    playWhileShowing (*instance, tonePhase, 220.0, 1.5f, 0.4);
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) { return lamp (s) == clipLampLit; })) << "lamp lit";
    shot ("clip-960x620");
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) { return lamp (s) == clipLampDark; })) << "lamp dark again";

    // The host's bypass switches the window's BYPASS button on.
    const auto bypassFill = [&] (const juce::Image& s) { return designPixel (s, origin, 1.0f, 800.0f, 114.0f); };
    const auto bypassOff = bypassFill (readScreen());
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) {
        playWhileShowing (*instance, tonePhase, sungNoteHz, 0.5f, 0.05);
        return bypassFill (s) != bypassOff && markerShown (s);
    })) << "BYPASS shows its toggled tint";
    shot ("bypass-960x620");
    bypass->setValueNotifyingHost (0.0f);

    // Host resizes go through the plug-in's constrainer and relayout.
    struct Size
    {
        int width, height;
        float scale;
    };
    for (const auto size : { Size { 1440, 930, 1.5f }, Size { 816, 527, 0.85f } })
    {
        const auto sizeName = juce::String (size.width) + "x" + juce::String (size.height);
        editor->setSize (size.width, size.height);
        pumpMessages (200);
        EXPECT_EQ (editor->getWidth(), size.width);
        EXPECT_EQ (editor->getHeight(), size.height);

        // The lamp, lit or dark, lands where the scaled layout puts it.
        EXPECT_TRUE (waitForScreen ([&] (const juce::Image& s) {
            playWhileShowing (*instance, tonePhase, sungNoteHz, 0.5f, 0.05);
            const auto scaledLamp = designPixel (s, origin, size.scale, 828.0f, 46.0f);
            return meterMarkerShown (s, origin, size.scale) && (scaledLamp == clipLampDark || scaledLamp == clipLampLit)
                   && designPixel (s, origin, size.scale, 2.0f, 2.0f) == windowBackground;
        })) << sizeName;
        shot ("voiced-" + sizeName);
    }

    // Off the aspect ratio the plug-in's constrainer corrects the host's request.
    editor->setSize (1200, 700);
    pumpMessages (300);
    EXPECT_NEAR ((double) editor->getWidth() / (double) editor->getHeight(), 960.0 / 620.0, 0.01)
        << editor->getWidth() << "x" << editor->getHeight();

    // Close as a host does: the editor goes first, while the processor lives.
    // The framework's X11 embedding (host side) answers a resize notification
    // with an asynchronous call on itself that does not survive its deletion,
    // so everything queued is handled before the window goes.
    pumpMessages (300);
    while (dispatchNextMessage()) {}
    instance->editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (300);
    instance->releaseResources();
    instance.reset();
    pumpMessages (100);
}

// The Standalone app opens its window with the editor inside, paints it, and
// quits cleanly on an interrupt.
TEST (HostedEditor, StandaloneAppOpensPaintsAndQuits)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs the X display of tests/stages/editor-window.sh";

    const auto app = fileFromEnvironment ("KORVANE_STANDALONE");
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    const auto home = juce::File::createTempFile ("standalone-home");
    ASSERT_TRUE (home.createDirectory());
    const auto log = home.getChildFile ("stderr.txt");

    const auto pid = fork();
    ASSERT_GE (pid, 0);

    if (pid == 0)
    {
        // A fresh HOME: no saved device or window settings, nothing written to the user's.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        if (freopen (log.getFullPathName().toRawUTF8(), "w", stderr) == nullptr)
            _exit (126);

        execl (app.getFullPathName().toRawUTF8(), app.getFullPathName().toRawUTF8(), static_cast<char*> (nullptr));
        _exit (127);
    }

    // Find the editor on screen: three of its corners are the window colour
    // (the panel starts 16 units in) and the dark clip lamp sits at 828, 46.
    std::optional<juce::Point<int>> origin;
    juce::Image screen;

    for (int attempt = 0; attempt < 100 && ! origin; ++attempt)
    {
        juce::Thread::sleep (100);
        screen = readScreen();

        for (int y = 0; y + 620 <= screen.getHeight() && ! origin; ++y)
            for (int x = 0; x + 960 <= screen.getWidth() && ! origin; ++x)
                if (screen.getPixelAt (x + 828, y + 46) == clipLampDark && screen.getPixelAt (x, y) == windowBackground
                    && screen.getPixelAt (x + 959, y) == windowBackground && screen.getPixelAt (x, y + 619) == windowBackground)
                    origin = juce::Point<int> (x, y);
    }

    ASSERT_TRUE (origin.has_value()) << "the editor never appeared on screen";

    // Its first paint may still be arriving: wait (with a deadline) until two
    // captures a moment apart are the same.
    const juce::Rectangle<int> area { origin->x, origin->y, 960, 620 };
    auto shot = screen.getClippedImage (area).createCopy();
    bool settled = false;

    for (int attempt = 0; attempt < 50 && ! settled; ++attempt)
    {
        juce::Thread::sleep (100);
        screen = readScreen();
        auto next = screen.getClippedImage (area).createCopy();
        settled = korvane::test::samePixels (shot, next);
        shot = next;
    }

    EXPECT_TRUE (settled) << "the editor never stopped changing on screen";
    saveShot (shot, "standalone-no-note-960x620");
    EXPECT_EQ (screen.getPixelAt (origin->x + 828, origin->y + 46), clipLampDark);

    ::kill (pid, SIGINT);
    int status = 0;
    pid_t finished = 0;

    for (int attempt = 0; attempt < 100 && finished == 0; ++attempt)
    {
        juce::Thread::sleep (100);
        finished = waitpid (pid, &status, WNOHANG);
    }

    if (finished == 0)
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        FAIL() << "the app did not quit on an interrupt";
    }

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;

    const auto errors = log.loadFileAsString();
    EXPECT_FALSE (errors.contains ("JUCE Assertion failure")) << errors;
    home.deleteRecursively();
}
} // namespace korvane::test
