#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Pixels
{
/** A component's picture as it would be painted, without a window. */
inline juce::Image Snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Whether two colours agree channel by channel within a tolerance (antialiasing, gradient tables). */
inline ::testing::AssertionResult Near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const int d[] = { actual.getAlpha() - expected.getAlpha(),
                      actual.getRed() - expected.getRed(),
                      actual.getGreen() - expected.getGreen(),
                      actual.getBlue() - expected.getBlue() };

    for (auto v : d)
        if (std::abs (v) > tolerance)
            return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true)
                                                 << ", expected " << expected.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

/** Opaque and dark: the black of text, outlines and the tick box cross. */
inline bool IsInk (juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90;
}

/** The smallest rectangle holding every ink pixel of the area; empty when there is none. */
inline juce::Rectangle<int> InkBounds (const juce::Image& image, juce::Rectangle<int> area)
{
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (IsInk (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }

    if (right <= left)
        return {};

    return { left, top, right - left, bottom - top };
}
} // namespace Pixels
