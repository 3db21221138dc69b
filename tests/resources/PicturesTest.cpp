/*
 * Decodes the PNGs built into the program and checks chosen pixels and sizes, without opening a
 * window. The tests take the raw bytes from BinaryData, turn them into images through one helper,
 * and compare colours as text so that a mismatch can be read in the log. Nothing is shared between
 * the tests, so they can run in any order. Redrawing a picture means bringing the coordinates and
 * colours here into line with it.
 */
#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
// The decoder is chosen from the data itself. Data that no decoder accepts gives an invalid image,
// whose width is 0, so callers check isValid() or the width before they look at pixels.
juce::Image Decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// Gives a colour as its four channels, so a failed comparison shows which one differs:
// juce::Colour (0, 175, 236) is opaque and becomes rgba(0,175,236,255).
juce::String Describe (juce::Colour c)
{
    return juce::String::formatted ("rgba(%d,%d,%d,%d)", c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}
} // namespace

// The layout reads its sizes from the pictures, and the progress bar and the LED rely on what is
// drawn where; these are the pixels the window depends on.
TEST (Pictures, SizesAndFormats)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        bool alpha;
    };

    const Case cases[] = {
        { "Background", BinaryData::Qorvan_DriverUpdateUtility_Background_png, BinaryData::Qorvan_DriverUpdateUtility_Background_pngSize, 500, 452, false },
        { "Button_Normal", BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_pngSize, 150, 30, true },
        { "Button_Hover", BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_pngSize, 150, 30, true },
        { "Button_Press", BinaryData::Qorvan_DriverUpdateUtility_Button_Press_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Press_pngSize, 150, 30, true },
        { "LED_NoHardware", BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_png, BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_pngSize, 12, 12, true },
        { "LED_WithHardware", BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_png, BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_pngSize, 12, 12, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = Decode (c.data, c.size);
        // An ASSERT leaves the whole test, not just this turn of the loop, so the pictures after
        // one that cannot be decoded are not examined.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.hasAlphaChannel(), c.alpha);
    }
}

TEST (Pictures, BackgroundRuleAndWell)
{
    const auto image = Decode (BinaryData::Qorvan_DriverUpdateUtility_Background_png, BinaryData::Qorvan_DriverUpdateUtility_Background_pngSize);
    // Stops here if the picture did not decode, rather than failing once for each pixel below.
    ASSERT_EQ (image.getWidth(), 500);

    const juce::Colour rule (0, 175, 236);
    const juce::Colour outline (159, 159, 159);

    struct Case
    {
        // Pixel position in the background picture, counted from its top left corner; the last
        // valid one is (499, 451).
        int x, y;
        juce::Colour expected;
    };

    const Case cases[] = {
        // The gradient's ends.
        { 10, 0, juce::Colour (239, 239, 239) },
        { 10, 451, juce::Colour (221, 221, 221) },
        // The rule's centre row, edge to edge.
        { 0, 141, rule },
        { 250, 141, rule },
        { 499, 141, rule },
        // The well's outline on all four sides.
        { 19, 328, outline },
        { 481, 328, outline },
        { 250, 314, outline },
        { 250, 341, outline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (Describe (image.getPixelAt (c.x, c.y)), Describe (c.expected));
    }

    // Nothing of the well shows outside its outer edge, and the bar's area inside it is not outline.
    for (const auto& p : { juce::Point<int> (18, 328), juce::Point<int> (482, 328), juce::Point<int> (250, 313), juce::Point<int> (250, 342) })
        EXPECT_GT (image.getPixelAt (p.x, p.y).getRed(), 215) << p.toString();

    // Samples the inside of the well along one row, from x = 21 in steps of 19. The 25th sample is
    // 21 + 24 * 19 = 477, the last of the 457 columns, so both ends are covered.
    for (int x = 21; x < 21 + 457; x += 19)
        EXPECT_NE (Describe (image.getPixelAt (x, 328)), Describe (outline)) << x;
}

TEST (Pictures, ButtonsAndLeds)
{
    struct Button
    {
        const char* name;
        const char* data;
        int size;
        // Expected red channel of the button's face, away from the caption.
        int fill;
    };

    const Button buttons[] = {
        { "Normal", BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_pngSize, 139 },
        { "Hover", BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_pngSize, 156 },
        { "Press", BinaryData::Qorvan_DriverUpdateUtility_Button_Press_png, BinaryData::Qorvan_DriverUpdateUtility_Button_Press_pngSize, 118 },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.name);
        const auto image = Decode (b.data, b.size);
        ASSERT_EQ (image.getWidth(), 150);

        for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (149, 0), juce::Point<int> (0, 29), juce::Point<int> (149, 29) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

        // This point lies left of the caption. With a tolerance of 4 the faces fall in 114 to 122,
        // 135 to 143 and 152 to 160, which do not overlap, so two exchanged pictures would fail.
        const auto fill = image.getPixelAt (8, 14);
        EXPECT_EQ (fill.getAlpha(), 255);
        EXPECT_NEAR (fill.getRed(), b.fill, 4);
        // The bottom edge must be darker than half the face: for the normal button 139 / 2 is 69,
        // so red may be 68 at most.
        EXPECT_LT (image.getPixelAt (75, 29).getRed(), b.fill / 2);

        // The white caption is in the middle of the face.
        int white = 0;
        for (int y = 6; y < 22; ++y)
            for (int x = 20; x < 130; ++x)
                white += image.getPixelAt (x, y).getRed() > 245 ? 1 : 0;
        // Of the 110 * 16 = 1760 pixels scanned, more than 100 must be nearly white. The face
        // itself cannot add to the count, as its red is far below 245.
        EXPECT_GT (white, 100);
    }

    const struct
    {
        const char* name;
        const char* data;
        int size;
        juce::Colour centre;
    } leds[] = {
        { "NoHardware", BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_png, BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_pngSize, juce::Colour (217, 24, 5) },
        { "WithHardware", BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_png, BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_pngSize, juce::Colour (51, 242, 7) },
    };

    for (const auto& led : leds)
    {
        SCOPED_TRACE (led.name);
        const auto image = Decode (led.data, led.size);
        ASSERT_EQ (image.getWidth(), 12);
        // A picture 12 pixels wide has no single middle pixel; columns and rows 5 and 6 share the
        // centre, so one pixel on either side of it is checked.
        EXPECT_EQ (Describe (image.getPixelAt (6, 6)), Describe (led.centre));
        EXPECT_EQ (Describe (image.getPixelAt (5, 5)), Describe (led.centre));
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}
