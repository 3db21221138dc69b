#include "ui/MainWindowComponent.h"
#include "tests/ui/Pixels.h"

#include <gtest/gtest.h>

#include <optional>

// These tests need no controller: nothing here clicks, and no box is raised that would reset one.

namespace
{
juce::Label& LabelAt (MainWindowComponent& component, int index)
{
    auto* label = dynamic_cast<juce::Label*> (component.getChildComponent (index));
    EXPECT_NE (label, nullptr) << index;
    return *label;
}

juce::Button& UpdateButton (MainWindowComponent& component)
{
    return *dynamic_cast<juce::Button*> (component.getChildComponent (1));
}

// Children by z-order, bottom first.
enum Child
{
    Background,
    Update,
    Led,
    HardwareStatus,
    Product,
    AvailableControl,
    AvailableAudio,
    AvailableGraphics,
    AvailableHeading,
    CurrentControl,
    CurrentAudio,
    CurrentGraphics,
    CurrentHeading,
    Progress,
    SoftwareVersion,
    Row0,
    Row1,
    Row2,
    NumChildren
};

const juce::Colour smLedRed (217, 24, 5);
const juce::Colour smLedGreen (51, 242, 7);
} // namespace

TEST (MainWindowComponent, LayoutFontsColoursTextsAndZOrder)
{
    MainWindowComponent component (nullptr);

    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 0, 500, 452));
    EXPECT_NE (dynamic_cast<CustomLook*> (&component.getLookAndFeel()), nullptr);
    ASSERT_EQ (component.getNumChildComponents(), (int) NumChildren);

    struct Row
    {
        Child child;
        const char* name;
        juce::Rectangle<int> bounds;
        float fontHeight; // 0: the label keeps the default font
        std::optional<juce::Colour> textColour; // empty: the label keeps the look's colour
        const char* text; // nullptr: not a label
        bool visible;
    };

    const auto grey = juce::Colour (0xff808080);
    const auto darkGrey = juce::Colour (0xff555555);

    const Row rows[] = {
        { Background, "", { 0, 0, 500, 452 }, 0, {}, nullptr, true },
        { Update, "Update", { 330, 402, 150, 30 }, 0, {}, nullptr, true },
        { Led, "", { 10, 417, 12, 12 }, 0, {}, nullptr, true },
        { HardwareStatus, "", { 17, 417, 200, 14 }, 0, {}, "Hardware Not Detected", true },
        { Product, "", { 10, 160, 200, 16 }, 20, {}, "Product: Velkor QorvanII", true },
        { AvailableControl, "", { 250, 215, 200, 20 }, 20, darkGrey, "", true },
        { AvailableAudio, "", { 250, 237, 200, 20 }, 20, darkGrey, "", true },
        { AvailableGraphics, "", { 250, 259, 200, 20 }, 20, darkGrey, "", true },
        { AvailableHeading, "", { 250, 195, 150, 18 }, 18, grey, "Available Firmware", true },
        { CurrentControl, "Control Firmware Version", { 10, 215, 200, 20 }, 20, darkGrey, "", false },
        { CurrentAudio, "Audio Firmware Version", { 10, 237, 200, 20 }, 20, darkGrey, "", false },
        { CurrentGraphics, "Graphics Firmware Version", { 10, 259, 200, 20 }, 20, darkGrey, "", false },
        { CurrentHeading, "", { 10, 195, 150, 18 }, 18, grey, "Current Firmware", true },
        { Progress, "", { 21, 316, 457, 24 }, 0, {}, nullptr, true },
        { SoftwareVersion, "Software Version", { 330, 435, 150, 12 }, 0, {}, "Software Version: 1.0.1", true },
        { Row0, "QorvanII Audio Status", { 13, 340, 400, 19 }, 16, {}, "", true },
        { Row1, "QorvanII Graphics Status", { 13, 359, 400, 19 }, 16, {}, "", true },
        { Row2, "QorvanII Control Status", { 13, 378, 400, 19 }, 16, {}, "", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ((int) row.child);
        auto* child = component.getChildComponent (row.child);

        EXPECT_EQ (child->getName(), juce::String (row.name));
        EXPECT_EQ (child->getBounds(), row.bounds);
        EXPECT_EQ (child->isVisible(), row.visible);

        // Every child draws with the component's look; none has one of its own.
        EXPECT_EQ (&child->getLookAndFeel(), &component.getLookAndFeel());

        auto* label = dynamic_cast<juce::Label*> (child);
        ASSERT_EQ (label != nullptr, row.text != nullptr);

        if (label == nullptr)
            continue;

        EXPECT_EQ (label->getText(), juce::String (row.text));
        EXPECT_EQ (label->getFont().getHeight(), row.fontHeight > 0 ? row.fontHeight : juce::Label().getFont().getHeight());
        EXPECT_EQ (label->getFont().getStyleFlags(), (int) juce::Font::plain);
        EXPECT_EQ (label->isColourSpecified (juce::Label::textColourId), row.textColour.has_value());

        EXPECT_EQ (label->findColour (juce::Label::textColourId),
                   row.textColour.value_or (component.getLookAndFeel().findColour (juce::Label::textColourId)));

        EXPECT_EQ (label->getJustificationType().getFlags(), juce::Justification::centredLeft);
        EXPECT_FALSE (label->isEditable());
        EXPECT_FALSE (label->isColourSpecified (juce::Label::backgroundColourId));
    }

    auto* bar = dynamic_cast<juce::ProgressBar*> (component.getChildComponent (Progress));
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (bar->findColour (juce::Label::textColourId), juce::Colour (0xff000000));

    EXPECT_TRUE (UpdateButton (component).isEnabled());
    EXPECT_FALSE (component.getChildComponent (Led)->isColourSpecified (juce::Label::textColourId));
}

TEST (MainWindowComponent, LedAndHardwareTextFollowTheHardwareState)
{
    MainWindowComponent component (nullptr);
    const auto ledCentre = juce::Point<int> (16, 423);

    const auto check = [&] (bool detected)
    {
        SCOPED_TRACE (detected);
        const auto image = Pixels::Snapshot (component);
        EXPECT_TRUE (Pixels::Near (image.getPixelAt (ledCentre.x, ledCentre.y), detected ? smLedGreen : smLedRed, 8));
        EXPECT_EQ (LabelAt (component, HardwareStatus).getText(), detected ? "Hardware Detected" : "Hardware Not Detected");

        for (auto child : { CurrentControl, CurrentAudio, CurrentGraphics })
            EXPECT_EQ (component.getChildComponent (child)->isVisible(), detected);

        // The available versions and the button never follow the hardware.
        EXPECT_TRUE (component.getChildComponent (AvailableControl)->isVisible());
        EXPECT_TRUE (UpdateButton (component).isEnabled());
        EXPECT_EQ (component.getChildComponent (Led)->getBounds(), juce::Rectangle<int> (10, 417, 12, 12));

        auto& led = *dynamic_cast<juce::Button*> (component.getChildComponent (Led));
        EXPECT_FALSE (led.getToggleState());
        EXPECT_FALSE (led.getClickingTogglesState());
    };

    check (false);

    for (bool detected : { true, true, false, true, false })
    {
        component.HardwareDetectionStatusChanged (detected);
        check (detected);
    }
}

TEST (MainWindowComponent, VersionTexts)
{
    MainWindowComponent component (nullptr);

    component.UtilityFirmwareUpdateVersionChange (Controller::Control, "0.0.4.1");
    component.UtilityFirmwareUpdateVersionChange (Controller::Audio, "0.3.2.7");
    component.UtilityFirmwareUpdateVersionChange (Controller::Graphics, "0.3.2.8");
    component.UserFirmwareUpdateVersionChanged (Controller::Control, "0.0.3.9");
    component.UserFirmwareUpdateVersionChanged (Controller::Audio, "0.3.1.0");
    component.UserFirmwareUpdateVersionChanged (Controller::Graphics, "0.3.1.1");

    // Values outside the processors change nothing.
    for (int bad : { 3, -1, 100 })
    {
        component.UtilityFirmwareUpdateVersionChange ((Controller::FirmwareTypes) bad, "9.9.9.9");
        component.UserFirmwareUpdateVersionChanged ((Controller::FirmwareTypes) bad, "9.9.9.9");
    }

    const std::pair<Child, const char*> expected[] = {
        { AvailableControl, "QorvanII Control: 0.0.4.1" },
        { AvailableAudio, "QorvanII Audio: 0.3.2.7" },
        { AvailableGraphics, "QorvanII Graphics: 0.3.2.8" },
        { CurrentControl, "QorvanII Control: 0.0.3.9" },
        { CurrentAudio, "QorvanII Audio: 0.3.1.0" },
        { CurrentGraphics, "QorvanII Graphics: 0.3.1.1" },
    };

    for (const auto& [child, text] : expected)
        EXPECT_EQ (LabelAt (component, child).getText(), juce::String (text)) << (int) child;

    // A control version shows its label even with no hardware; audio and graphics stay hidden
    // until the next hardware report.
    EXPECT_TRUE (component.getChildComponent (CurrentControl)->isVisible());
    EXPECT_FALSE (component.getChildComponent (CurrentAudio)->isVisible());
    EXPECT_FALSE (component.getChildComponent (CurrentGraphics)->isVisible());

    component.HardwareDetectionStatusChanged (true);
    EXPECT_TRUE (component.getChildComponent (CurrentAudio)->isVisible());
    component.HardwareDetectionStatusChanged (false);
    EXPECT_FALSE (component.getChildComponent (CurrentControl)->isVisible());
}

TEST (MainWindowComponent, StatusRowTexts)
{
    struct Case
    {
        int update;
        int status;
        int row; // -1: no row changes
        const char* text;
    };

    const Case cases[] = {
        { Controller::ControlFirmware, Controller::Waiting, 0, "QorvanII Control: Control Firmware Waiting" },
        { Controller::ControlFirmware, Controller::Started, 0, "QorvanII Control: Control Firmware Started" },
        { Controller::AudioFirmware, Controller::Completed, 1, "QorvanII Audio: Audio Firmware Completed" },
        { Controller::AudioAssets, Controller::Started, 1, "QorvanII Audio: Audio Assets Started" },
        { Controller::AudioAssets, Controller::Sending, 1, "QorvanII Audio: Audio Assets Sending" },
        { Controller::GraphicsFirmware, Controller::Waiting, 2, "QorvanII Graphics: Graphics Firmware Waiting" },
        { Controller::GraphicsAssets, Controller::Completed, 2, "QorvanII Graphics: Graphic Assets Completed" },
        { Controller::ControlFirmware, 5, 0, "QorvanII Control: Control Firmware " },
        { Controller::GraphicsFirmware, -1, 2, "QorvanII Graphics: Graphics Firmware " },
        { 5, Controller::Started, -1, nullptr },
        { -1, Controller::Completed, -1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.update) + ", " + juce::String (c.status));
        MainWindowComponent component (nullptr);

        // Something in every row first, so that a row written by mistake shows.
        for (int i = 0; i < 3; ++i)
            LabelAt (component, Row0 + i).setText ("before", juce::dontSendNotification);

        component.UpdateStatusChanged ((Controller::Updates) c.update, (Controller::FirmwareUpdateStatus) c.status);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (LabelAt (component, Row0 + i).getText(), i == c.row ? juce::String (c.text) : juce::String ("before")) << i;
    }

    // The two items of a processor share its row: the later report wins.
    MainWindowComponent component (nullptr);
    component.UpdateStatusChanged (Controller::AudioAssets, Controller::Started);
    component.UpdateStatusChanged (Controller::AudioFirmware, Controller::Completed);
    EXPECT_EQ (LabelAt (component, Row1).getText(), "QorvanII Audio: Audio Firmware Completed");

    // The rows by processor directly; values outside the rows change nothing.
    component.setUpdateStatusText (Controller::Graphics, "x");
    component.setUpdateStatusText ((Controller::FirmwareTypes) 3, "y");
    component.setUpdateStatusText ((Controller::FirmwareTypes) -1, "z");
    EXPECT_EQ (LabelAt (component, Row0).getText(), "");
    EXPECT_EQ (LabelAt (component, Row1).getText(), "QorvanII Audio: Audio Firmware Completed");
    EXPECT_EQ (LabelAt (component, Row2).getText(), "QorvanII Graphics: x");
}

TEST (MainWindowComponent, SendingDisablesTheButtonAndProgressMovesTheBar)
{
    MainWindowComponent component (nullptr);
    auto& button = UpdateButton (component);

    component.SendingUpdateStatusChanged (true);
    EXPECT_FALSE (button.isEnabled());
    component.HardwareDetectionStatusChanged (true);
    EXPECT_FALSE (button.isEnabled());
    component.SendingUpdateStatusChanged (false);
    EXPECT_TRUE (button.isEnabled());

    // The bar follows the value by itself, on its own timer; nothing but exactly 1.0 opens a box.
    for (double value : { 0.5, 0.9999999, 1.0000001, 0.0, -1.0 })
    {
        SCOPED_TRACE (value);
        component.ProgressAmountChanged (value);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    auto& bar = *dynamic_cast<juce::ProgressBar*> (component.getChildComponent (Progress));
    component.ProgressAmountChanged (0.5);

    // The bar moves towards a larger value in steps; give it time (it needs well under a second).
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    juce::Image image;

    do
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        image = Pixels::Snapshot (bar);
    } while (image.getPixelAt (226, 12).getAlpha() < 255 && juce::Time::getMillisecondCounter() < deadline);

    EXPECT_EQ (image.getPixelAt (226, 12).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (232, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 12).getAlpha(), 0);

    // The framework's percentage text, in black.
    const auto ink = Pixels::InkBounds (image, image.getBounds());
    EXPECT_NEAR (ink.toFloat().getCentreX(), 228.5f, 3.0f);

    component.ProgressAmountChanged (0.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    image = Pixels::Snapshot (bar);
    EXPECT_EQ (image.getPixelAt (100, 12).getAlpha(), 0);
}

TEST (MainWindowComponent, InstructionTexts)
{
    const auto regular = juce::StringArray::fromTokens (MainWindowComponent::smUpdateText, "\n", {});
    const auto brisen = juce::StringArray::fromTokens (MainWindowComponent::smBrisenModeUpdateText, "\n", {});

    ASSERT_EQ (regular.size(), 8);
    ASSERT_EQ (brisen.size(), 8);

    // Every break is "\r\n", and none before the first line or after the last.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (regular[i].endsWithChar ('\r'), i < 7) << i;
        EXPECT_EQ (brisen[i].endsWithChar ('\r'), i < 7) << i;
        EXPECT_EQ (regular[i] == brisen[i], i != 2 && i != 4 && i != 5) << i;
    }

    EXPECT_EQ (MainWindowComponent::smUpdateText.upToFirstOccurrenceOf ("\r\n", false, false),
               "This process will erase your current firmware and update with new firmware.");
    EXPECT_TRUE (regular[2].trimEnd().endsWith (MainWindowComponent::smSupportWebAddress));
    EXPECT_TRUE (brisen[2].trimEnd().endsWith (MainWindowComponent::smSupportWebAddress));
    EXPECT_EQ (regular[3], "2. Power the Velkor QorvanII device off. \r");
    EXPECT_EQ (brisen[5], "4. Press the FX B on CH 4 button\r");
    EXPECT_TRUE (juce::CharacterFunctions::isLowerCase (MainWindowComponent::smBrisenModeKey));
}
