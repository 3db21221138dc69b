// Draws the updater's pictures: the window background, the three states of the update button, the
// two hardware LEDs and the application icon in the sizes a desktop asks for.
//
//     QV2DrawPictures OUTDIR
//
// writes the six Qorvan_DriverUpdateUtility_*.png files into OUTDIR and the icon as
// OUTDIR/icons/<size>x<size>.png. Everything is drawn with JUCE's software renderer and the
// DejaVu typefaces, so every run writes the same bytes.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <utility>

namespace
{
const juce::String smFontFolder = "/usr/share/fonts/truetype/dejavu/";

const juce::Colour smAccent (0, 175, 236);
const juce::Colour smInk (52, 54, 58);
const juce::Colour smWellOutline (159, 159, 159);

const int smIconSizes[] = { 16, 32, 48, 64, 128, 256, 512 };

juce::Colour Grey (int level)
{
    const auto v = (juce::uint8) juce::jlimit (0, 255, level);
    return juce::Colour (v, v, v);
}

struct Typefaces
{
    juce::Typeface::Ptr mRegular;
    juce::Typeface::Ptr mBold;
};

juce::Typeface::Ptr LoadTypeface (const juce::String& fileName)
{
    juce::MemoryBlock data;
    if (! juce::File (smFontFolder + fileName).loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Font MakeFont (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}

//==============================================================================
// The two-deck controller, seen from above, inside area.
void DrawJogWheel (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    auto circle = [centre] (float r)
    { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    g.setGradientFill (juce::ColourGradient (Grey (196), centre.x, centre.y - radius, Grey (96), centre.x, centre.y + radius, false));
    g.fillEllipse (circle (radius));
    g.setColour (Grey (28));
    g.drawEllipse (circle (radius), 1.0f);

    // The platter and its grip ring.
    g.setGradientFill (juce::ColourGradient (Grey (62), centre.x, centre.y - radius, Grey (24), centre.x, centre.y + radius, false));
    g.fillEllipse (circle (radius * 0.80f));
    g.setColour (Grey (78));
    g.drawEllipse (circle (radius * 0.66f), 1.0f);

    // The centre cap with the accent ring and the position mark.
    g.setColour (smAccent);
    g.drawEllipse (circle (radius * 0.34f), 2.0f);
    g.setColour (Grey (46));
    g.fillEllipse (circle (radius * 0.26f));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.drawLine (centre.x, centre.y - radius * 0.78f, centre.x, centre.y - radius * 0.56f, 2.0f);
}

void DrawKnob (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    g.setColour (Grey (18));
    g.fillEllipse (circle.expanded (0.8f));
    g.setGradientFill (juce::ColourGradient (Grey (150), centre.x, circle.getY(), Grey (70), centre.x, circle.getBottom(), false));
    g.fillEllipse (circle);
    g.setColour (juce::Colours::white);
    g.drawLine (centre.x, centre.y, centre.x, circle.getY() + 0.8f, 1.0f);
}

void DrawFader (juce::Graphics& g, juce::Rectangle<float> slot, bool vertical, float position)
{
    g.setColour (Grey (12));
    g.fillRoundedRectangle (slot, 1.5f);

    const auto capSize = vertical ? juce::Point<float> (slot.getWidth() + 8.0f, 5.0f)
                                  : juce::Point<float> (5.0f, slot.getHeight() + 8.0f);
    const auto capCentre = vertical ? juce::Point<float> (slot.getCentreX(), slot.getY() + position * slot.getHeight())
                                    : juce::Point<float> (slot.getX() + position * slot.getWidth(), slot.getCentreY());
    auto cap = juce::Rectangle<float> (capSize.x, capSize.y).withCentre (capCentre);
    g.setColour (Grey (20));
    g.fillRoundedRectangle (cap.expanded (0.7f), 1.5f);
    g.setColour (Grey (170));
    g.fillRoundedRectangle (cap, 1.0f);
    g.setColour (juce::Colours::white);
    if (vertical)
        g.fillRect (juce::Rectangle<float> (cap.getWidth() - 2.0f, 1.0f).withCentre (capCentre));
    else
        g.fillRect (juce::Rectangle<float> (1.0f, cap.getHeight() - 2.0f).withCentre (capCentre));
}

void DrawPads (juce::Graphics& g, float x, float y, float size, float gap, int count)
{
    for (int i = 0; i < count; ++i)
    {
        auto pad = juce::Rectangle<float> (x + (float) i * (size + gap), y, size, size);
        g.setColour (Grey (14));
        g.fillRoundedRectangle (pad.expanded (0.8f), 2.0f);
        g.setGradientFill (juce::ColourGradient (smAccent.withMultipliedBrightness (0.75f), pad.getX(), pad.getY(), smAccent.withMultipliedBrightness (0.45f), pad.getX(), pad.getBottom(), false));
        g.fillRoundedRectangle (pad, 2.0f);
    }
}

void DrawController (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path body;
    body.addRoundedRectangle (area, 10.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.35f), 7, { 0, 3 }).drawForPath (g, body);

    g.setGradientFill (juce::ColourGradient (Grey (66), 0.0f, area.getY(), Grey (34), 0.0f, area.getBottom(), false));
    g.fillPath (body);
    g.setColour (Grey (16));
    g.strokePath (body, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawLine (area.getX() + 10.0f, area.getY() + 1.5f, area.getRight() - 10.0f, area.getY() + 1.5f, 1.0f);

    const float x = area.getX();
    const float y = area.getY();
    const float w = area.getWidth();
    const float jogRadius = 33.0f;

    // The two decks: pitch fader at the outer edge, jog wheel, four pads beneath.
    DrawFader (g, { x + 9.0f, y + 16.0f, 4.0f, 62.0f }, true, 0.45f);
    DrawFader (g, { x + w - 13.0f, y + 16.0f, 4.0f, 62.0f }, true, 0.6f);
    DrawJogWheel (g, { x + 53.0f, y + 50.0f }, jogRadius);
    DrawJogWheel (g, { x + w - 53.0f, y + 50.0f }, jogRadius);
    DrawPads (g, x + 24.0f, y + 90.0f, 12.0f, 4.0f, 4);
    DrawPads (g, x + w - 82.0f, y + 90.0f, 12.0f, 4.0f, 4);

    // The mixer: two columns of knobs, two channel faders, the crossfader.
    const float mixerLeft = x + w / 2.0f - 11.0f;
    const float mixerRight = x + w / 2.0f + 11.0f;
    for (int row = 0; row < 3; ++row)
    {
        DrawKnob (g, { mixerLeft, y + 16.0f + 13.0f * (float) row }, 4.0f);
        DrawKnob (g, { mixerRight, y + 16.0f + 13.0f * (float) row }, 4.0f);
    }
    DrawFader (g, { mixerLeft - 1.5f, y + 56.0f, 3.0f, 28.0f }, true, 0.3f);
    DrawFader (g, { mixerRight - 1.5f, y + 56.0f, 3.0f, 28.0f }, true, 0.5f);
    DrawFader (g, { mixerLeft - 6.0f, y + 97.0f, mixerRight - mixerLeft + 12.0f, 3.0f }, false, 0.5f);
}

//==============================================================================
// The product mark: a jog wheel reduced to a disc, an accent ring and the position mark on its rim.
void DrawMark (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    auto circle = [centre] (float r)
    { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };
    g.setColour (smInk);
    g.fillEllipse (circle (radius));
    g.setColour (smAccent);
    g.drawEllipse (circle (radius * 0.52f), radius * 0.18f);
    g.fillEllipse (circle (radius * 0.14f));
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (juce::Rectangle<float> (radius * 0.14f, radius * 0.22f).withCentre ({ centre.x, centre.y - radius * 0.8f }), radius * 0.05f);
}

void DrawLogo (juce::Graphics& g, const Typefaces& typefaces, float x, float baseline)
{
    DrawMark (g, { x + 20.0f, baseline - 12.0f }, 20.0f);

    const float textX = x + 50.0f;
    auto maker = MakeFont (typefaces.mBold, 13.0f);
    maker.setExtraKerningFactor (0.22f);
    g.setFont (maker);
    g.setColour (Grey (120));
    g.drawSingleLineText ("VELKOR", juce::roundToInt (textX + 1.0f), juce::roundToInt (baseline - 31.0f));

    const auto name = MakeFont (typefaces.mBold, 36.0f);
    g.setFont (name);
    g.setColour (smInk);
    g.drawSingleLineText ("Qorvan", juce::roundToInt (textX), juce::roundToInt (baseline));
    g.setColour (smAccent);
    g.drawSingleLineText ("II", juce::roundToInt (textX + name.getStringWidthFloat ("Qorvan") + 1.0f), juce::roundToInt (baseline));

    g.setFont (MakeFont (typefaces.mRegular, 15.0f));
    g.setColour (Grey (105));
    g.drawSingleLineText ("Firmware Updater", juce::roundToInt (textX + 1.0f), juce::roundToInt (baseline + 22.0f));
}

juce::Image DrawBackground (const Typefaces& typefaces)
{
    juce::Image image (juce::Image::RGB, 500, 452, true);
    juce::Graphics g (image);

    g.setGradientFill (juce::ColourGradient (Grey (239), 0.0f, 0.0f, Grey (221), 0.0f, (float) image.getHeight(), false));
    g.fillAll();

    DrawLogo (g, typefaces, 16.0f, 78.0f);
    DrawController (g, { 258.0f, 16.0f, 228.0f, 112.0f });

    // The rule under the header, three rows with the brightest in the middle.
    g.setColour (juce::Colour (0, 150, 204));
    g.fillRect (0, 140, image.getWidth(), 1);
    g.setColour (smAccent);
    g.fillRect (0, 141, image.getWidth(), 1);
    g.setColour (juce::Colour (0, 138, 188));
    g.fillRect (0, 142, image.getWidth(), 1);

    // The well the progress bar sits in: outer edge x 19 to 481, y 314 to 341, a recessed face
    // inside it. The outline is stroked along pixel centres so that its straight runs are solid.
    const juce::Rectangle<float> inner (20.0f, 315.0f, 461.0f, 26.0f);
    g.setGradientFill (juce::ColourGradient (Grey (204), 0.0f, inner.getY(), Grey (224), 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 4.5f);
    g.setColour (Grey (0).withAlpha (0.10f));
    g.fillRect (juce::Rectangle<float> (inner.getX() + 4.0f, inner.getY(), inner.getWidth() - 8.0f, 1.0f));
    g.setColour (smWellOutline);
    g.drawRoundedRectangle ({ 19.5f, 314.5f, 462.0f, 27.0f }, 5.0f, 1.0f);

    return image;
}

//==============================================================================
juce::Image DrawButton (const Typefaces& typefaces, int fill)
{
    juce::Image image (juce::Image::ARGB, 150, 30, true);
    juce::Graphics g (image);

    const juce::Rectangle<float> whole (0.0f, 0.0f, 150.0f, 30.0f);
    const float corner = 6.0f;

    // The whole shape in the dark edge colour, the face over it two pixels shorter.
    g.setColour (Grey (fill * 2 / 5));
    g.fillRoundedRectangle (whole, corner);

    const auto face = whole.withTrimmedBottom (2.0f);
    g.setGradientFill (juce::ColourGradient (Grey (fill + 9), 0.0f, face.getY(), Grey (fill - 9), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> (corner, 0.0f, whole.getWidth() - 2.0f * corner, 1.0f));

    g.setFont (MakeFont (typefaces.mBold, 14.0f));
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.drawText ("Update Firmware", face.translated (0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour (juce::Colours::white);
    g.drawText ("Update Firmware", face, juce::Justification::centred, false);

    return image;
}

juce::Image DrawLed (juce::Colour centre)
{
    juce::Image image (juce::Image::ARGB, 12, 12, true);
    juce::Graphics g (image);

    const juce::Rectangle<float> whole (0.0f, 0.0f, 12.0f, 12.0f);
    g.setColour (centre.darker (1.4f));
    g.fillEllipse (whole);

    // Flat in the middle, so the pixels round the centre carry the LED's own colour.
    juce::ColourGradient glow (centre, 6.0f, 6.0f, centre.darker (0.7f), 6.0f, 0.8f, true);
    glow.addColour (0.45, centre);
    g.setGradientFill (glow);
    g.fillEllipse (whole.reduced (0.8f));

    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillEllipse (2.6f, 2.4f, 2.4f, 1.8f);

    return image;
}

//==============================================================================
// The application icon, drawn on a 512-unit square and scaled, so that every size is drawn rather
// than resampled.
juce::Image DrawIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / 512.0f));

    const juce::Rectangle<float> tile (24.0f, 24.0f, 464.0f, 464.0f);
    g.setGradientFill (juce::ColourGradient (Grey (76), 0.0f, tile.getY(), Grey (30), 0.0f, tile.getBottom(), false));
    g.fillRoundedRectangle (tile, 96.0f);
    g.setColour (Grey (14));
    g.drawRoundedRectangle (tile, 96.0f, 6.0f);

    const juce::Point<float> centre (256.0f, 256.0f);
    auto circle = [centre] (float r)
    { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    // A jog wheel: metal rim, dark platter, accent ring.
    g.setGradientFill (juce::ColourGradient (Grey (214), 0.0f, 76.0f, Grey (110), 0.0f, 436.0f, false));
    g.fillEllipse (circle (180.0f));
    g.setColour (Grey (34));
    g.fillEllipse (circle (146.0f));
    g.setColour (smAccent);
    g.drawEllipse (circle (110.0f), 24.0f);

    // The update: an arrow down into the platter.
    juce::Path arrow;
    arrow.addArrow ({ 256.0f, 176.0f, 256.0f, 314.0f }, 40.0f, 120.0f, 80.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
    g.fillRoundedRectangle ({ 208.0f, 322.0f, 96.0f, 18.0f }, 7.0f);

    return image;
}

//==============================================================================
bool WritePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: QV2DrawPictures OUTDIR\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const Typefaces typefaces { LoadTypeface ("DejaVuSans.ttf"), LoadTypeface ("DejaVuSans-Bold.ttf") };
    if (typefaces.mRegular == nullptr || typefaces.mBold == nullptr)
    {
        std::cerr << "QV2DrawPictures: the DejaVu typefaces are missing from " << smFontFolder << "\n";
        return 1;
    }

    const juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    const juce::File iconDir = outDir.getChildFile ("icons");
    if (! iconDir.createDirectory())
    {
        std::cerr << "QV2DrawPictures: cannot make " << iconDir.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image> pictures[] = {
        { "Qorvan_DriverUpdateUtility_Background.png", DrawBackground (typefaces) },
        { "Qorvan_DriverUpdateUtility_Button_Normal.png", DrawButton (typefaces, 139) },
        { "Qorvan_DriverUpdateUtility_Button_Hover.png", DrawButton (typefaces, 156) },
        { "Qorvan_DriverUpdateUtility_Button_Press.png", DrawButton (typefaces, 118) },
        { "Qorvan_DriverUpdateUtility_LED_NoHardware.png", DrawLed (juce::Colour (217, 24, 5)) },
        { "Qorvan_DriverUpdateUtility_LED_WithHardware.png", DrawLed (juce::Colour (51, 242, 7)) },
    };

    for (const auto& [name, image] : pictures)
    {
        if (! WritePng (image, outDir.getChildFile (name)))
        {
            std::cerr << "QV2DrawPictures: cannot write " << name << "\n";
            return 1;
        }
    }

    for (const int size : smIconSizes)
    {
        const auto name = juce::String (size) + "x" + juce::String (size) + ".png";
        if (! WritePng (DrawIcon (size), iconDir.getChildFile (name)))
        {
            std::cerr << "QV2DrawPictures: cannot write icons/" << name << "\n";
            return 1;
        }
    }

    return 0;
}
