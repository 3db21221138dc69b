#include "ui/CustomLook.h"
#include "tests/ui/Pixels.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const juce::Colour smFillTop (197, 21, 48);
const juce::Colour smFillBody (203, 41, 79);

/** Paints a progress bar through the look with an exact value and text, as the framework's bar
    would, but without the bar's own smoothing and clamping of the value. */
class BarUnderLook : public juce::Component
{
public:
    BarUnderLook (double value, const juce::String& text, juce::Colour background)
        : mValue (value), mText (text), mBar (mBarValue)
    {
        setLookAndFeel (&mLook);
        mBar.setColour (juce::ProgressBar::backgroundColourId, background);
        // Neither of these may change the drawing.
        mBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);
        mBar.setColour (juce::Label::textColourId, juce::Colours::green);
        setSize (457, 24);
    }

    ~BarUnderLook() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawProgressBar (g, mBar, getWidth(), getHeight(), mValue, mText);
    }

private:
    CustomLook mLook;
    double mValue;
    juce::String mText;
    double mBarValue = 0.0;
    juce::ProgressBar mBar;
};
} // namespace

TEST (CustomLook, ProgressBarFillAndMargins)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double progress;
        int fullColumns; // columns 1 .. fullColumns are covered completely; 0: no fill at all
        bool partialColumnAfter; // the next column is covered in part
    };

    // 457 wide: 455 columns inside the margin.
    const Case cases[] = {
        { 0.0, 0, false },
        { 0.5, 227, true },
        { 1.0, 455, false },
        { -1.0, 0, false },
        { nan, 0, false },
        { 1.5, 0, false },
        { 0.25, 113, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        BarUnderLook bar (c.progress, {}, juce::Colours::transparentBlack);
        const auto image = Pixels::Snapshot (bar);

        // The 1-pixel margin keeps the (transparent) background on every side.
        for (int x : { 0, 1, 100, 228, 455, 456 })
        {
            EXPECT_EQ (image.getPixelAt (x, 0).getAlpha(), 0) << x;
            EXPECT_EQ (image.getPixelAt (x, 23).getAlpha(), 0) << x;
        }

        for (int y : { 1, 12, 22 })
        {
            EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (456, y).getAlpha(), 0);
        }

        for (int y = 1; y < 23; ++y)
        {
            if (c.fullColumns > 0)
            {
                EXPECT_EQ (image.getPixelAt (1, y).getAlpha(), 255) << y;
                EXPECT_EQ (image.getPixelAt (c.fullColumns, y).getAlpha(), 255) << y;
            }

            const int next = c.fullColumns + 1;
            const int afterAlpha = image.getPixelAt (next, y).getAlpha();

            if (c.partialColumnAfter)
                EXPECT_TRUE (afterAlpha > 0 && afterAlpha < 255) << y << ": " << afterAlpha;
            else
                EXPECT_EQ (afterAlpha, 0) << y;

            EXPECT_EQ (image.getPixelAt (next + 1, y).getAlpha(), 0) << y;
        }

        // No ink anywhere without a text.
        EXPECT_TRUE (Pixels::InkBounds (image, image.getBounds()).isEmpty());
    }
}

TEST (CustomLook, ProgressBarGradientRunsTopToBottomWhateverTheProgress)
{
    BarUnderLook half (0.5, {}, juce::Colours::transparentBlack);
    BarUnderLook full (1.0, {}, juce::Colours::transparentBlack);
    const auto halfImage = Pixels::Snapshot (half);
    const auto fullImage = Pixels::Snapshot (full);

    // Row 1 (centre at y = 1.5) is 0.0625 of the height: a fifth of the way to the 0.3 stop.
    EXPECT_TRUE (Pixels::Near (halfImage.getPixelAt (10, 1), smFillTop.interpolatedWith (smFillBody, 1.5f / 7.2f)));

    // From 30 % of the height (y 7.2) down to the last filled row the colour holds; the dark
    // stop at the very end is below the fill.
    for (int y : { 8, 12, 18, 22 })
        EXPECT_TRUE (Pixels::Near (halfImage.getPixelAt (10, y), smFillBody)) << y;

    for (int y = 1; y < 23; ++y)
        for (int x : { 1, 10, 200, 227 })
            EXPECT_TRUE (Pixels::Near (halfImage.getPixelAt (x, y), fullImage.getPixelAt (x, y), 1)) << x << ", " << y;

    // Top rows are redder and darker than the body.
    EXPECT_LT (halfImage.getPixelAt (10, 1).getGreen(), halfImage.getPixelAt (10, 12).getGreen());
}

TEST (CustomLook, ProgressBarBackgroundIsTheBarsOwnColour)
{
    BarUnderLook bar (0.5, {}, juce::Colours::white);
    const auto image = Pixels::Snapshot (bar);

    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (0, 12), juce::Point<int> (300, 12), juce::Point<int> (456, 23), juce::Point<int> (100, 23) })
        EXPECT_TRUE (Pixels::Near (image.getPixelAt (p.x, p.y), juce::Colours::white, 0)) << p.toString();

    EXPECT_TRUE (Pixels::Near (image.getPixelAt (100, 12), smFillBody));
}

TEST (CustomLook, ProgressBarTextIsBlackCentredAndDrawnWhateverTheProgress)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    for (double progress : { 0.0, 0.5, 1.0, -1.0, nan })
    {
        SCOPED_TRACE (progress);
        BarUnderLook bar (progress, "50%", juce::Colours::transparentBlack);
        const auto image = Pixels::Snapshot (bar);
        const auto ink = Pixels::InkBounds (image, image.getBounds());

        ASSERT_FALSE (ink.isEmpty());

        // 0.6 of 24 is a 14.4 pixel font: digits about 10 pixels tall, centred both ways.
        EXPECT_NEAR (ink.toFloat().getCentreX(), 228.5f, 2.0f);
        EXPECT_NEAR (ink.toFloat().getCentreY(), 12.0f, 2.0f);
        EXPECT_GE (ink.getHeight(), 8);
        EXPECT_LE (ink.getHeight(), 15);
        EXPECT_LT (ink.getWidth(), 45);
    }

    // Too wide for the bar: cut off at the edges, no ellipsis, no second line.
    BarUnderLook wide (0.5, juce::String::repeatedString ("W", 80), juce::Colours::transparentBlack);
    const auto image = Pixels::Snapshot (wide);
    const auto ink = Pixels::InkBounds (image, image.getBounds());
    EXPECT_LE (ink.getX(), 5);
    EXPECT_GE (ink.getRight(), 451);

    // The last letters are whole letters up to the top of the text, not the dots of an ellipsis.
    const auto rightEnd = Pixels::InkBounds (image, { 440, 0, 17, 24 });
    EXPECT_LE (rightEnd.getY(), ink.getY() + 1);
    EXPECT_NEAR (ink.toFloat().getCentreY(), 12.0f, 2.0f);
}

TEST (CustomLook, NarrowBarsShowNoFill)
{
    for (int width : { 1, 2 })
    {
        SCOPED_TRACE (width);
        BarUnderLook bar (1.0, {}, juce::Colours::transparentBlack);
        bar.setSize (width, 24);

        const auto image = Pixels::Snapshot (bar);

        for (int x = 0; x < width; ++x)
            for (int y = 0; y < 24; ++y)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
}

namespace
{
class ToggleUnderLook : public juce::Component
{
public:
    ToggleUnderLook (int height, bool ticked, bool enabled)
    {
        setLookAndFeel (&mLook);
        mButton.setButtonText ("Tick me");
        mButton.setToggleState (ticked, juce::dontSendNotification);
        mButton.setEnabled (enabled);
        addAndMakeVisible (mButton);
        setSize (120, height);
        mButton.setBounds (getLocalBounds());
    }

    ~ToggleUnderLook() override { setLookAndFeel (nullptr); }

private:
    CustomLook mLook;
    juce::ToggleButton mButton;
};
} // namespace

TEST (CustomLook, TickBoxOutlineCrossAndText)
{
    struct Case
    {
        int height;
        float boxY, boxSize;
        int textX;
    };

    // min (0.75 H, 15) × 1.1 is the box; the text starts at the box width truncated, plus 5.
    const Case cases[] = { { 20, 1.75f, 16.5f, 21 }, { 10, 0.875f, 8.25f, 13 }, { 30, 6.75f, 16.5f, 21 } };

    for (const auto& c : cases)
    {
        for (bool ticked : { false, true })
        {
            for (bool enabled : { true, false })
            {
                SCOPED_TRACE (juce::String (c.height) + (ticked ? " ticked" : " unticked") + (enabled ? " enabled" : " disabled"));
                ToggleUnderLook toggle (c.height, ticked, enabled);
                const auto image = Pixels::Snapshot (toggle);

                const int midY = (int) (c.boxY + c.boxSize * 0.5f);
                const int boxRight = (int) std::ceil (4.0f + c.boxSize);

                // The outline is black at full strength, disabled or not.
                EXPECT_TRUE (Pixels::Near (image.getPixelAt (4, midY), juce::Colours::black, 0));
                EXPECT_GT (image.getPixelAt (6, (int) (c.boxY + 0.5f)).getAlpha(), 150);
                EXPECT_EQ (image.getPixelAt (3, midY).getAlpha(), 0);

                // The cross runs corner to corner through the box's centre; off the diagonals
                // inside the box there is nothing.
                const auto centre = image.getPixelAt ((int) (4.0f + c.boxSize * 0.5f), (int) (c.boxY + c.boxSize * 0.5f));
                const auto offDiagonal = image.getPixelAt ((int) (4.0f + c.boxSize * 0.5f), (int) (c.boxY + c.boxSize * 0.2f));

                if (ticked)
                    EXPECT_GT (centre.getAlpha(), 100);
                else
                    EXPECT_EQ (centre.getAlpha(), 0);

                EXPECT_EQ (offDiagonal.getAlpha(), 0);

                // The text: black, from textX on, half strength when disabled.
                int maxAlpha = 0;
                int firstTextColumn = image.getWidth();

                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = boxRight; x < image.getWidth(); ++x)
                    {
                        const auto p = image.getPixelAt (x, y);

                        if (p.getAlpha() > 0)
                        {
                            EXPECT_LT (p.getRed(), 10);
                            maxAlpha = juce::jmax (maxAlpha, (int) p.getAlpha());
                            firstTextColumn = juce::jmin (firstTextColumn, x);
                        }
                    }

                EXPECT_GE (firstTextColumn, c.textX);
                EXPECT_LE (firstTextColumn, c.textX + 2);

                if (enabled)
                    EXPECT_GT (maxAlpha, 240);
                else
                    EXPECT_NEAR (maxAlpha, 128, 12);
            }
        }
    }
}
