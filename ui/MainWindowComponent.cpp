#include "ui/MainWindowComponent.h"

#include <BinaryData.h>

namespace
{
juce::String JoinLines (std::initializer_list<juce::String> lines)
{
    return juce::StringArray (lines).joinIntoString ("\r\n");
}

juce::Image Picture (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

const juce::String smSoftwareVersion ("1.0.1");
} // namespace

const juce::String MainWindowComponent::smUpdateText = JoinLines ({
    "This process will erase your current firmware and update with new firmware.",
    "Read these instructions carefully before following them",
    juce::String ("1. Ensure you have the latest driver installed. The driver can be found at ") + smSupportWebAddress,
    "2. Power the Velkor QorvanII device off. ",
    "3. While holding the left PLAY and CUE buttons, power the device on",
    "4. Press the blinking 'Play' button",
    "5. Wait while both screens indicate they are erasing the firmware.",
    "6. After both screens indicate they are ready for an update, and the main window of this updater application shows a green light next indicating that hardware is detected, press the OK Button",
});

const juce::String MainWindowComponent::smBrisenModeUpdateText = JoinLines ({
    "This process will erase your current firmware and update with new firmware.",
    "Read these instructions carefully before following them",
    juce::String ("1. Ensure you have the latest driver installed. the driver can be found at ") + smSupportWebAddress,
    "2. Power the Velkor QorvanII device off. ",
    "3. While holding PLAY and CUE Buttons, power the device on",
    "4. Press the FX B on CH 4 button",
    "5. Wait while both screens indicate they are erasing the firmware.",
    "6. After both screens indicate they are ready for an update, and the main window of this updater application shows a green light next indicating that hardware is detected, press the OK Button",
});

const juce::String MainWindowComponent::smNoFirmwareTitle ("No Firmware In This Build");

const juce::String MainWindowComponent::smNoFirmwareText = JoinLines ({
    "This build of the updater carries no firmware for the Velkor QorvanII: its images are stand-ins, made for testing, that no device can run. Nothing has been sent to the device.",
    "To update the device, build the updater with the maker's firmware images:",
    "cmake -S . -B build/real -DQV2_FIRMWARE_DIR=/path/to/images",
});

const juce::String MainWindowComponent::smOtherWritersTitle ("Device In Use By Another Program");

juce::String MainWindowComponent::GetOtherWritersText (const juce::StringArray& programs)
{
    const bool one = programs.size() == 1;

#if JUCE_LINUX
    const auto freeing = juce::String (one ? "that program, or disconnect it from the device in its patchbay"
                                           : "those programs, or disconnect them from the device in their patchbays")
                         + " or with aconnect -d (aconnect -l lists the connections)";
#else
    // Elsewhere a program holds the port open itself: only closing it frees the device.
    const auto freeing = juce::String (one ? "that program" : "those programs");
#endif

    return JoinLines ({
        juce::String ("The firmware update has not started, and nothing has been sent to the device: ")
            + (one ? "another program is" : "other programs are")
            + " connected to send to the Velkor QorvanII, and "
            + (one ? "its" : "their")
            + " messages would go in between the firmware's.",
        "Connected to the device: " + programs.joinIntoString (", "),
        "To free the device, close " + freeing + ". Then press Update Firmware again.",
    });
}

//==============================================================================
MainWindowComponent::AlertWindowCallback::AlertWindowCallback (MainWindowComponent* owner)
    : mOwner (owner)
{
}

MainWindowComponent::AlertWindowCallback::~AlertWindowCallback() {}

void MainWindowComponent::AlertWindowCallback::modalStateFinished (int)
{
    if (mOwner == nullptr)
        return;

    mOwner->mController->ResetUpdateStatus();
    mOwner->mAbortDialogShown = false;
}

//==============================================================================
MainWindowComponent::MainWindowComponent (Controller* controller)
    : mController (controller),
      mUpdateButton ("Update"),
      mHardwareLed (juce::String()),
      mProgress (0.0),
      mProgressBar (mProgress),
      mBackground (juce::String()),
      mCurrentControlVersionLabel ("Control Firmware Version"),
      mCurrentAudioVersionLabel ("Audio Firmware Version"),
      mCurrentGraphicsVersionLabel ("Graphics Firmware Version"),
      mSoftwareVersionLabel ("Software Version"),
      mBrisenModeRequested (false),
      mAbortDialogShown (false)
{
    setLookAndFeel (&mCustomLook);

    const auto background = Picture (BinaryData::Qorvan_DriverUpdateUtility_Background_png,
                                     BinaryData::Qorvan_DriverUpdateUtility_Background_pngSize);
    mBackground.setImage (background);
    mBackground.setBounds (0, 0, background.getWidth(), background.getHeight());
    addAndMakeVisible (mBackground);

    const auto normal = Picture (BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_png,
                                 BinaryData::Qorvan_DriverUpdateUtility_Button_Normal_pngSize);
    const auto hover = Picture (BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_png,
                                BinaryData::Qorvan_DriverUpdateUtility_Button_Hover_pngSize);
    const auto press = Picture (BinaryData::Qorvan_DriverUpdateUtility_Button_Press_png,
                                BinaryData::Qorvan_DriverUpdateUtility_Button_Press_pngSize);
    mUpdateButton.setImages (true,
                             false,
                             true,
                             normal,
                             1.0f,
                             juce::Colour (0x00000000),
                             hover,
                             1.0f,
                             juce::Colour (0x00000000),
                             press,
                             1.0f,
                             juce::Colour (0x00000000),
                             0.0f);

    setSize (mBackground.getWidth(), mBackground.getHeight());

    mUpdateButton.setTopLeftPosition (330, getHeight() - 20 - mUpdateButton.getHeight());
    addAndMakeVisible (mUpdateButton);

    // Still 0 x 0 here; the first image set on it gives it its size.
    mHardwareLed.setTopLeftPosition (10, mUpdateButton.getY() + mUpdateButton.getHeight() / 2);
    addAndMakeVisible (mHardwareLed);

    mHardwareStatusLabel.setBounds (mHardwareLed.getX() + mHardwareLed.getWidth() + 7, mHardwareLed.getY(), 200, 14);
    addAndMakeVisible (mHardwareStatusLabel);

    mAvailableFirmwareLabel.setText ("Available Firmware", juce::dontSendNotification);
    mCurrentFirmwareLabel.setText ("Current Firmware", juce::dontSendNotification);

    mAvailableFirmwareLabel.setFont (juce::Font (18.0f, juce::Font::plain));
    mAvailableFirmwareLabel.setBounds (getWidth() / 2, 195, 150, 18);
    mAvailableFirmwareLabel.setColour (juce::Label::textColourId, juce::Colours::grey);

    mCurrentFirmwareLabel.setFont (juce::Font (18.0f, juce::Font::plain));
    mCurrentFirmwareLabel.setBounds (10, mAvailableFirmwareLabel.getY(), 150, 18);
    mCurrentFirmwareLabel.setColour (juce::Label::textColourId, juce::Colours::grey);

    // Each column hangs from its heading: control, audio, graphics.
    const auto stack = [] (juce::Label& heading, juce::Label& control, juce::Label& audio, juce::Label& graphics)
    {
        control.setBounds (heading.getX(), heading.getY() + heading.getHeight() + 2, 200, 20);
        audio.setBounds (heading.getX(), control.getY() + control.getHeight() + 2, 200, 20);
        graphics.setBounds (heading.getX(), audio.getY() + audio.getHeight() + 2, 200, 20);

        for (auto* label : { &control, &audio, &graphics })
        {
            label->setColour (juce::Label::textColourId, juce::Colours::darkgrey);
            label->setFont (juce::Font (20.0f, juce::Font::plain));
        }
    };

    stack (mAvailableFirmwareLabel, mAvailableControlVersionLabel, mAvailableAudioVersionLabel, mAvailableGraphicsVersionLabel);
    stack (mCurrentFirmwareLabel, mCurrentControlVersionLabel, mCurrentAudioVersionLabel, mCurrentGraphicsVersionLabel);

    mProductLabel.setText ("Product: Velkor QorvanII", juce::dontSendNotification);
    mProductLabel.setBounds (10, 160, 200, 16);
    mProductLabel.setFont (juce::Font (20.0f, juce::Font::plain));
    addAndMakeVisible (mProductLabel);

    addAndMakeVisible (mAvailableControlVersionLabel);
    addAndMakeVisible (mAvailableAudioVersionLabel);
    addAndMakeVisible (mAvailableGraphicsVersionLabel);
    addAndMakeVisible (mAvailableFirmwareLabel);
    addAndMakeVisible (mCurrentControlVersionLabel);
    addAndMakeVisible (mCurrentAudioVersionLabel);
    addAndMakeVisible (mCurrentGraphicsVersionLabel);
    addAndMakeVisible (mCurrentFirmwareLabel);

    setHardwareDetectedStatus (false);

    // Transparent, so that the well drawn in the background shows through.
    mProgressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    mProgressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red);
    mProgressBar.setColour (juce::Label::textColourId, juce::Colours::black);
    mProgressBar.setBounds (21, 316, 457, 24);
    addAndMakeVisible (mProgressBar);

    // Row i shows the processor whose Controller::FirmwareTypes value is i; the names are never shown.
    for (const char* name : { "QorvanII Audio Status", "QorvanII Graphics Status", "QorvanII Control Status" })
        mStatusLabels.add (new juce::Label (name, juce::String()));

    mSoftwareVersionLabel.setText ("Software Version: " + smSoftwareVersion, juce::dontSendNotification);
    mSoftwareVersionLabel.setSize (150, 12);
    mSoftwareVersionLabel.setTopLeftPosition (mUpdateButton.getX(), mUpdateButton.getY() + mUpdateButton.getHeight() + 3);
    addAndMakeVisible (mSoftwareVersionLabel);

    for (int i = 0; i < mStatusLabels.size(); ++i)
    {
        auto* row = mStatusLabels.getUnchecked (i);
        row->setBounds (13, mProgressBar.getY() + mProgressBar.getHeight() + 19 * i, 400, 19);
        row->setFont (juce::Font (16.0f, juce::Font::plain));
        addAndMakeVisible (row);
    }

    addKeyListener (this);
    mUpdateButton.addListener (this);
}

MainWindowComponent::~MainWindowComponent()
{
    // JUCE 7 insists that no component still uses a look and feel when it is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void MainWindowComponent::UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version)
{
    setFirmwareUpdateVersion (type, version);
}

void MainWindowComponent::UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version)
{
    setUserFirmwareVersion (type, version);
}

void MainWindowComponent::HardwareDetectionStatusChanged (bool detected)
{
    setHardwareDetectedStatus (detected);
}

void MainWindowComponent::ProgressAmountChanged (const double& amount)
{
    setProgressAmount (amount);
}

void MainWindowComponent::SendingUpdateStatusChanged (bool sending)
{
    mUpdateButton.setEnabled (! sending);
}

void MainWindowComponent::UpdateStatusChanged (Controller::Updates update, Controller::FirmwareUpdateStatus status)
{
    juce::String word;

    switch (status)
    {
        case Controller::Waiting:
            word = "Waiting";
            break;
        case Controller::Started:
            word = "Started";
            break;
        case Controller::Completed:
            word = "Completed";
            break;
        case Controller::Sending:
            word = "Sending";
            break;
        case Controller::Aborted:
            UpdateAborted();
            word = "Aborted";
            break;
        default:
            break;
    }

    switch (update)
    {
        case Controller::ControlFirmware:
            setUpdateStatusText (Controller::Control, "Control Firmware " + word);
            break;
        case Controller::AudioFirmware:
            setUpdateStatusText (Controller::Audio, "Audio Firmware " + word);
            break;
        case Controller::AudioAssets:
            setUpdateStatusText (Controller::Audio, "Audio Assets " + word);
            break;
        case Controller::GraphicsFirmware:
            setUpdateStatusText (Controller::Graphics, "Graphics Firmware " + word);
            break;
        case Controller::GraphicsAssets:
            setUpdateStatusText (Controller::Graphics, "Graphic Assets " + word);
            break;
        default:
            break;
    }
}

//==============================================================================
void MainWindowComponent::setHardwareDetectedStatus (bool detected)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    juce::Image image;

    if (detected)
    {
        image = Picture (BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_png,
                         BinaryData::Qorvan_DriverUpdateUtility_LED_WithHardware_pngSize);
        mHardwareStatusLabel.setText ("Hardware Detected", juce::dontSendNotification);
        mCurrentAudioVersionLabel.setVisible (true);
        mCurrentControlVersionLabel.setVisible (true);
        mCurrentGraphicsVersionLabel.setVisible (true);
    }
    else
    {
        image = Picture (BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_png,
                         BinaryData::Qorvan_DriverUpdateUtility_LED_NoHardware_pngSize);
        mHardwareStatusLabel.setText ("Hardware Not Detected", juce::dontSendNotification);
        mCurrentAudioVersionLabel.setVisible (false);
        mCurrentControlVersionLabel.setVisible (false);
        mCurrentGraphicsVersionLabel.setVisible (false);
    }

    mHardwareLed.setImages (true,
                            false,
                            true,
                            image,
                            1.0f,
                            juce::Colour (0x00000000),
                            image,
                            1.0f,
                            juce::Colour (0x00000000),
                            image,
                            1.0f,
                            juce::Colour (0x00000000),
                            0.0f);
    mHardwareLed.setToggleState (false, juce::dontSendNotification);
    mHardwareLed.setClickingTogglesState (false);
}

void MainWindowComponent::setFirmwareUpdateVersion (Controller::FirmwareTypes type, const juce::String& version)
{
    switch (type)
    {
        case Controller::Control:
            mAvailableControlVersionLabel.setText ("QorvanII Control: " + version, juce::dontSendNotification);
            break;
        case Controller::Audio:
            mAvailableAudioVersionLabel.setText ("QorvanII Audio: " + version, juce::dontSendNotification);
            break;
        case Controller::Graphics:
            mAvailableGraphicsVersionLabel.setText ("QorvanII Graphics: " + version, juce::dontSendNotification);
            break;
        default:
            break;
    }
}

void MainWindowComponent::setUserFirmwareVersion (Controller::FirmwareTypes type, const juce::String& version)
{
    switch (type)
    {
        case Controller::Control:
            mCurrentControlVersionLabel.setVisible (false);
            mCurrentControlVersionLabel.setText ("QorvanII Control: " + version, juce::dontSendNotification);
            mCurrentControlVersionLabel.setVisible (true);
            break;
        case Controller::Audio:
            mCurrentAudioVersionLabel.setText ("QorvanII Audio: " + version, juce::dontSendNotification);
            break;
        case Controller::Graphics:
            mCurrentGraphicsVersionLabel.setText ("QorvanII Graphics: " + version, juce::dontSendNotification);
            break;
        default:
            break;
    }
}

void MainWindowComponent::setProgressAmount (const double& amount)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    mProgress = amount;

    // The controller reports exactly 1.0 once per update, when the last image has gone out.
    if (amount == 1.0)
    {
        const auto message = JoinLines ({
            "Firmware has been sent to the device. ",
            "1.Reset the unit when both screens say \"firmware update complete...\" and the right play button is blinking.",
            "2.Press the OK button after the unit has been reset",
        });

        juce::AlertWindow::showMessageBoxAsync (juce::AlertWindow::WarningIcon,
                                                "Firmware Update Complete",
                                                message,
                                                "OK",
                                                nullptr,
                                                new AlertWindowCallback (this));
    }
}

void MainWindowComponent::setUpdateStatusText (Controller::FirmwareTypes type, const juce::String& text)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    if ((int) type >= mStatusLabels.size())
        return;

    switch (type)
    {
        case Controller::Control:
            mStatusLabels.getUnchecked (0)->setText ("QorvanII Control: " + text, juce::dontSendNotification);
            break;
        case Controller::Audio:
            mStatusLabels.getUnchecked (1)->setText ("QorvanII Audio: " + text, juce::dontSendNotification);
            break;
        case Controller::Graphics:
            mStatusLabels.getUnchecked (2)->setText ("QorvanII Graphics: " + text, juce::dontSendNotification);
            break;
        default:
            break;
    }
}

//==============================================================================
void MainWindowComponent::buttonClicked (juce::Button* button)
{
    if (button != &mUpdateButton)
        return;

    // Nothing to send: the instructions would have the user erase the device's firmware for nothing.
    if (! mController->CarriesDeviceFirmware())
    {
        mBrisenModeRequested = false;
        juce::AlertWindow::showMessageBoxAsync (juce::AlertWindow::WarningIcon, smNoFirmwareTitle, smNoFirmwareText, "OK");
        return;
    }

    mController->SetFirmwareVersionSearching (false);

    const bool brisenMode = mBrisenModeRequested;
    const auto title = brisenMode ? juce::String ("Important Firmware Update Information (Brisen Mode)")
                                  : juce::String ("Important Firmware Update Information");
    const auto& text = brisenMode ? smBrisenModeUpdateText : smUpdateText;

    // Modal: the controller's poll and the MIDI input go on behind the box, so the LED shows
    // when the device has come back in its update state.
    const bool confirmed = juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                                               title,
                                                               text,
                                                               "OK",
                                                               "Cancel",
                                                               nullptr,
                                                               nullptr);

    // Another program's bytes would go between ours: the platform would not send, and the user
    // learns why before anything goes out. Dismissing the box resets, as after an update.
    const auto otherWriters = confirmed ? mController->GetOtherProgramsWritingToDevice() : juce::StringArray();

    if (! otherWriters.isEmpty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::AlertWindow::WarningIcon,
                                                smOtherWritersTitle,
                                                GetOtherWritersText (otherWriters),
                                                "OK",
                                                nullptr,
                                                new AlertWindowCallback (this));
    }
    else if (confirmed)
    {
        if (brisenMode)
            mController->PerofrmBrisenModeUpdate();
        else
            mController->PerformRegularUpdate();
    }
    else
    {
        mController->ResetUpdateStatus();
    }

    mBrisenModeRequested = false;
}

bool MainWindowComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    mBrisenModeRequested = key.getTextCharacter() == smBrisenModeKey && key.isCurrentlyDown();
    return true;
}

void MainWindowComponent::UpdateAborted()
{
    if (mAbortDialogShown)
        return;

    mAbortDialogShown = true;

    juce::AlertWindow::showMessageBoxAsync (juce::AlertWindow::WarningIcon,
                                            "Firmware Update Aborted",
                                            "Firmware update has been aborted due to Midi Error",
                                            "OK",
                                            nullptr,
                                            new AlertWindowCallback (this));
}
