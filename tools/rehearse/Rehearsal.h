#pragma once

#include "RehearsalDevice.h"
#include "RehearsalOptions.h"
#include "engine/Controller.h"

#include <map>

class RehearsalApplication;

/**
    One firmware update, start to end, with the real controller, catalogue and senders, against
    the device that RehearsalDevice provides, on the message loop of this thread.
*/
class Rehearsal : public Controller::Listener
{
public:
    explicit Rehearsal (const RehearsalOptions& options);
    ~Rehearsal() override;

    /** Runs it and answers the exit status: 0 only for a completed update whose every image the
        device verified. The summary goes to GetSummary, the way there to stderr. */
    int Run();

    /** One line of JSON. */
    juce::String GetSummary() const { return mSummary; }

    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version) override;
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override;
    void HardwareDetectionStatusChanged (bool detected) override;
    void ProgressAmountChanged (const double& progress) override;
    void SendingUpdateStatusChanged (bool sending) override;
    void UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status) override;

private:
    bool RunUntil (const std::function<bool()>& done, double timeoutSeconds);
    bool HaveAllVersions() const { return mVersions.size() == 3; }
    juce::var DescribePort (const juce::String& portName, const RehearsalDevice::PortRecord& record, int imagesExpected, bool& allVerified) const;
    bool Capture (const std::map<juce::String, RehearsalDevice::PortRecord>& records, juce::String& error) const;
    void Log (const juce::String& text) const;

    const RehearsalOptions mOptions;
    std::unique_ptr<RehearsalDevice> mDevice;
    std::unique_ptr<RehearsalApplication> mApplication;
    std::unique_ptr<Controller> mController;

    /** The controller's, while it lives. */
    KeepAwakeLock* mKeepAwakeLock = nullptr;
    juce::String mKeptAwakeBy;

    std::map<int, juce::String> mVersions;
    bool mCompleted = false;
    bool mAborted = false;
    double mLastLoggedProgress = 0.0;
    double mStartMs = 0.0;
    juce::String mSummary;
};
