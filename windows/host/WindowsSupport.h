#pragma once

// Windows-only helpers of the host check (WindowsSupport.cpp).
#include <juce_graphics/juce_graphics.h>

/** The module's version resource as Windows reports it; empty fields when absent. */
struct VersionResource
{
    juce::String fixedFileVersion, fixedProductVersion;   // "a.b.c.d" from the fixed fields
    juce::String companyName, productName, fileDescription, fileVersion, productVersion, internalName, originalFilename;
};

VersionResource readVersionResource (const juce::String& modulePath);

/** Invalidates a window and its children and has them painted at once, as
    uncovering the window would. The framework schedules its own repaints on
    the display's vertical blank (DXGI WaitForVBlank), which Wine 8 does not
    implement, so under Wine an open editor paints only when told to. */
void repaintWindowNow (void* nativeWindowHandle);

/** Copies the pixels of a top-level window's client area; false if that fails. */
bool captureWindowToImage (void* nativeWindowHandle, juce::Image& destination);
