#pragma once

#include "engine/Controller.h"
#include "midi/MidiManager.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "ui/MainWindowComponent.h"

#include <functional>
#include <vector>

/** Records every report of the controller as a short line, in order. */
class ReportLog : public Controller::Listener
{
public:
    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes, const juce::String&) override {}
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override;
    void HardwareDetectionStatusChanged (bool) override {}
    void ProgressAmountChanged (const double& progress) override;
    void SendingUpdateStatusChanged (bool sending) override;
    void UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status) override;

    juce::StringArray Lines() const;
    void Clear();
    int Count (const juce::String& line) const;

private:
    juce::StringArray mLines;
    juce::CriticalSection mLock;
};

/**
    Watches for the modal alert box on top, writes down what it says, and after a while presses the
    button that the test chooses for it.
*/
class DialogDriver : private juce::Timer
{
public:
    struct Seen
    {
        juce::String title;
        juce::String message;
        juce::StringArray buttons; // left to right
    };

    /** Given a box just seen, the text of the button to press; empty: leave the box up. */
    using Answer = std::function<juce::String (const Seen&)>;

    DialogDriver (Answer answer, int holdMs = 0);
    ~DialogDriver() override;

    std::vector<Seen> GetSeen() const { return mSeen; }

    /** Called once per box, just before its button is pressed. */
    std::function<void (const Seen&)> onPress;

    static juce::AlertWindow* FindTopAlert();
    static int CountAlerts (const juce::String& title);

    /** Whether the boxes the program shows on this system are JUCE's own AlertWindow, which this
        driver finds and presses. Not on macOS: there the program shows the system's own boxes. */
    static bool FindsTheProgramsBoxes();
    static const char* const smWhyNotHere;

private:
    void timerCallback() override;

    Answer mAnswer;
    int mHoldMs;
    std::vector<Seen> mSeen;
    juce::Component::SafePointer<juce::AlertWindow> mCurrent;
    juce::uint32 mFirstSeenAt = 0;
};

/** The component over a real controller, with a virtual device that takes whatever is sent. */
class UpdateRig
{
public:
    static const juce::StringArray smPorts;

    /** Small images (three chunks each, 1 ms apart) under the catalogue's names and ports; the
        controller holds keepAwakeLock during an update. */
    explicit UpdateRig (bool devicePresent = true, std::unique_ptr<KeepAwakeLock> keepAwakeLock = {});
    ~UpdateRig();

    VirtualMidiPlatform& GetPlatform() const;
    int CountIdentityRequests() const;

    juce::Button& GetUpdateButton() const;

    /** Runs the message loop until the condition holds or the time is up; returns the condition. */
    static bool RunUntil (std::function<bool()> condition, int timeoutMs = 20000);

    juce::OwnedArray<FirmwareUpdate> mFirmwareUpdates;
    MidiManager mMidiManager;
    ReportLog mLog;
    std::unique_ptr<Controller> mController;
    std::unique_ptr<MainWindowComponent> mComponent;
};
