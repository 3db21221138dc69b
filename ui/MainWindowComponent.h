#pragma once

#include "engine/Controller.h"
#include "ui/CustomLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The main window's content: pictures, versions, the hardware LED, the progress bar, the status
    rows and the Update Firmware button. It shows what the controller reports and raises the
    update dialogs.
*/
class MainWindowComponent : public juce::Component,
                            public Controller::Listener,
                            public juce::KeyListener,
                            public juce::Button::Listener
{
public:
    /** Resets the controller when a completion or abort box has been dismissed. */
    class AlertWindowCallback : public juce::ModalComponentManager::Callback
    {
    public:
        explicit AlertWindowCallback (MainWindowComponent* owner);
        ~AlertWindowCallback() override;

        void modalStateFinished (int returnValue) override;

    private:
        // Cleared if the component goes first (a box still up when the program quits).
        juce::Component::SafePointer<MainWindowComponent> mOwner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWindowCallback)
    };

    /** The maker's support site, named in the instructions for finding the latest driver. */
    static constexpr const char* smSupportWebAddress = "https://support.velkor.example/qorvan2";

    /** Pressed (and still held) as the last key before Update Firmware, it selects the Brisen mode. */
    static constexpr juce::juce_wchar smBrisenModeKey = 'b';

    static const juce::String smUpdateText;
    static const juce::String smBrisenModeUpdateText;

    /** What Update Firmware shows in a build of stand-in images, in place of the instructions. */
    static const juce::String smNoFirmwareTitle;
    static const juce::String smNoFirmwareText;

    /** What OK on the instructions shows, in place of an update, while another program writes to
        the device: its text names those programs. */
    static const juce::String smOtherWritersTitle;
    static juce::String GetOtherWritersText (const juce::StringArray& programs);

    explicit MainWindowComponent (Controller* controller);
    ~MainWindowComponent() override;

    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version) override;
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override;
    void HardwareDetectionStatusChanged (bool detected) override;
    void ProgressAmountChanged (const double& amount) override;
    void SendingUpdateStatusChanged (bool sending) override;
    void UpdateStatusChanged (Controller::Updates update, Controller::FirmwareUpdateStatus status) override;

    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    void setHardwareDetectedStatus (bool detected);
    void setFirmwareUpdateVersion (Controller::FirmwareTypes type, const juce::String& version);
    void setUserFirmwareVersion (Controller::FirmwareTypes type, const juce::String& version);
    void setProgressAmount (const double& amount);
    void setUpdateStatusText (Controller::FirmwareTypes type, const juce::String& text);

    void UpdateAborted();

private:
    Controller* mController;
    juce::ImageButton mUpdateButton;
    juce::ImageButton mHardwareLed;
    double mProgress;
    juce::ProgressBar mProgressBar;
    juce::ImageComponent mBackground;
    juce::Label mHardwareStatusLabel;
    juce::Label mCurrentFirmwareLabel;
    juce::Label mCurrentControlVersionLabel;
    juce::Label mCurrentAudioVersionLabel;
    juce::Label mCurrentGraphicsVersionLabel;
    juce::Label mAvailableFirmwareLabel;
    juce::Label mAvailableControlVersionLabel;
    juce::Label mAvailableAudioVersionLabel;
    juce::Label mAvailableGraphicsVersionLabel;
    juce::Label mSoftwareVersionLabel;
    juce::OwnedArray<juce::Label> mStatusLabels;
    juce::Label mProductLabel;
    CustomLook mCustomLook;
    bool mBrisenModeRequested;
    bool mAbortDialogShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowComponent)
};
