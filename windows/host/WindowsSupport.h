#pragma once

// Windows-only helpers of the host check (WindowsSupport.cpp).
#include <juce_graphics/juce_graphics.h>

/** The module's version resource as Windows reports it; empty fields when absent. */
struct VersionResource
{
    juce::String fixedFileVersion, fixedProductVersion;   // "a.b.c.d" from the fixed fields
    juce::String companyName, productName, fileDescription, fileVersion, productVersion;
};

VersionResource readVersionResource (const juce::String& modulePath);

/** Copies the pixels of a top-level window's client area; false if that fails. */
bool captureWindowToImage (void* nativeWindowHandle, juce::Image& destination);
