/*
 * Renders a component offscreen into an image and saves images as PNG files. The rendering is
 * scaled by a transform and can sit on an optional backdrop.
 */
#include "tools/offscreen/ComponentImage.h"

namespace korvane
{

juce::Image renderComponentToImage (juce::Component& component, float scale, juce::Colour backdrop)
{
    // The size is scaled and rounded, and never less than 1 pixel, so a zero-sized component still
    // gives a valid image.
    const auto width = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const auto height = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    if (! backdrop.isTransparent())
        g.fillAll (backdrop);

    // The scale is applied after the backdrop fill, so the fill covers every pixel.
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

bool writeImageAsPng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    // The file stream would append to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}

} // namespace korvane
