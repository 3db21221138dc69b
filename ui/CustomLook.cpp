#include "ui/CustomLook.h"

CustomLook::CustomLook() = default;

CustomLook::~CustomLook() = default;

void CustomLook::drawToggleButton (juce::Graphics& g,
                                   juce::ToggleButton& button,
                                   bool isMouseOverButton,
                                   bool isButtonDown)
{
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float tickWidth = fontSize * 1.1f;

    drawTickBox (g,
                 button,
                 4.0f,
                 ((float) button.getHeight() - tickWidth) * 0.5f,
                 tickWidth,
                 tickWidth,
                 button.getToggleState(),
                 button.isEnabled(),
                 isMouseOverButton,
                 isButtonDown);

    // After the box, so that only the text is dimmed.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const int textX = (int) tickWidth + 5;

    // The text keeps the colour the box was drawn in and the context's font.
    g.drawFittedText (button.getButtonText(),
                      textX,
                      0,
                      button.getWidth() - textX - 2,
                      button.getHeight(),
                      juce::Justification::centredLeft,
                      10,
                      0.0f);
}

void CustomLook::drawTickBox (juce::Graphics& g,
                              juce::Component&,
                              float x,
                              float y,
                              float w,
                              float h,
                              bool ticked,
                              bool,
                              bool,
                              bool)
{
    g.setColour (juce::Colours::black);
    g.drawRect (x, y, w, h, 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colours::black);
        g.drawLine (x, y, x + w, y + h, 1.0f);
        g.drawLine (x, y + h, x + w, y, 1.0f);
    }
}

void CustomLook::drawProgressBar (juce::Graphics& g,
                                  juce::ProgressBar& bar,
                                  int width,
                                  int height,
                                  double progress,
                                  const juce::String& textToShow)
{
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    // Written so that NaN fails it: an indefinite or invalid value shows no fill.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::ColourGradient gradient (juce::Colour (197, 21, 48),
                                       0.0f,
                                       0.0f,
                                       juce::Colour (203, 41, 79),
                                       0.0f,
                                       (float) height,
                                       false);
        gradient.addColour (0.3, juce::Colour (203, 41, 79));
        gradient.addColour (1.0, juce::Colour (158, 4, 20));
        g.setGradientFill (gradient);

        // A bar two pixels wide or narrower has no room inside its margin.
        const double innerWidth = juce::jmax (0.0, (double) (width - 2));
        const double fillWidth = juce::jlimit (0.0, innerWidth, progress * innerWidth);
        g.fillRect (1.0f, 1.0f, (float) fillWidth, (float) (height - 2));
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::black);
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
