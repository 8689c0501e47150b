// The host check's Windows-only parts: the module's version resource as
// Explorer reads it, and a GDI capture of the editor window.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "WindowsSupport.h"

// Each stage that fails returns what has been filled so far, so the fixed versions can be set
// while the string fields stay empty.
VersionResource readVersionResource (const juce::String& modulePath)
{
    VersionResource result;
    const auto path = modulePath.toWideCharPointer();
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource or could not be read.
    const auto size = GetFileVersionInfoSizeW (path, &ignored);

    if (size == 0)
        return result;

    std::vector<char> block (size);
    if (! GetFileVersionInfoW (path, 0, size, block.data()))
        return result;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedSize) && fixed != nullptr)
    {
        auto dotted = [] (DWORD high, DWORD low)
        {
            return juce::String ((int) HIWORD (high)) + "." + juce::String ((int) LOWORD (high)) + "."
                 + juce::String ((int) HIWORD (low)) + "." + juce::String ((int) LOWORD (low));
        };
        result.fixedFileVersion = dotted (fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        result.fixedProductVersion = dotted (fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }

    // The first language/code page the resource lists.
    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;
    UINT translationsSize = 0;
    // The pointer aims into block; at least one full entry must be present before it is
    // dereferenced.
    if (! VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &translationsSize)
        || translationsSize < sizeof (Translation))
        return result;

    auto text = [&] (const char* name)
    {
        // Language and code page become four hex digits each: 0x0409 and 0x1200 give
        // "\StringFileInfo\04091200\CompanyName".
        const auto key = "\\StringFileInfo\\" + juce::String::toHexString ((int) translations->language).paddedLeft ('0', 4)
                       + juce::String::toHexString ((int) translations->codePage).paddedLeft ('0', 4) + "\\" + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        // The returned pointer aims into block, so the text is copied into a juce::String before
        // block is freed when the function returns.
        if (VerQueryValueW (block.data(), key.toWideCharPointer(), reinterpret_cast<void**> (&value), &length) && value != nullptr)
            return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (value)));
        return juce::String();
    };

    result.companyName = text ("CompanyName");
    result.productName = text ("ProductName");
    result.fileDescription = text ("FileDescription");
    result.fileVersion = text ("FileVersion");
    result.productVersion = text ("ProductVersion");
    result.internalName = text ("InternalName");
    result.originalFilename = text ("OriginalFilename");
    return result;
}

void repaintWindowNow (void* nativeWindowHandle)
{
    RedrawWindow (static_cast<HWND> (nativeWindowHandle), nullptr, nullptr,
                  RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool captureWindowToImage (void* nativeWindowHandle, juce::Image& destination)
{
    auto* window = static_cast<HWND> (nativeWindowHandle);
    RECT client {};

    if (window == nullptr || ! GetClientRect (window, &client))
        return false;

    // GetClientRect reports a rectangle whose left and top are 0, so these are simply right and
    // bottom.
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;

    if (width <= 0 || height <= 0)
        return false;

    HDC windowDc = GetDC (window);
    HDC memoryDc = CreateCompatibleDC (windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap (windowDc, width, height);
    HGDIOBJ previous = SelectObject (memoryDc, bitmap);

    const bool copied = BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    std::vector<juce::uint32> pixels ((size_t) width * (size_t) height);
    // The bitmap is put back out of memoryDc before GetDIBits, since GDI requires a bitmap passed
    // to GetDIBits not to be selected into a device context.
    SelectObject (memoryDc, previous);
    // GetDIBits returns the number of rows copied, so anything short of height counts as failure;
    // a negative biHeight asks for top row first, matching the loop below.
    const bool read = copied && GetDIBits (memoryDc, bitmap, 0, (UINT) height, pixels.data(), &info, DIB_RGB_COLORS) == height;

    // All GDI objects are released before either return, so a failed read leaks nothing.
    DeleteObject (bitmap);
    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);

    if (! read)
        return false;

    destination = juce::Image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData data (destination, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels[(size_t) y * (size_t) width + (size_t) x] | 0xff000000u));

    return true;
}
