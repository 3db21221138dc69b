#pragma once

#include "tests/EmulatedDeviceRig.h"
#include "tests/MessageLoop.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace Reliability
{
using Bytes = std::vector<juce::uint8>;

/** A firmware image of ours that the emulated device can decode: header, Intel HEX data records
    of 16 bytes, EOF, F7; about chunks pieces of 512 bytes long, its data drawn from seed. */
Bytes MakeHexImage (int kind, int chunks, int seed);

using ::RunFor;
using ::RunUntil;

/** Where each catalogue item goes on the device, and what kind of image it is. */
struct ItemTarget
{
    EmulatedQorvan::Processor port;
    int kind;
};

ItemTarget TargetOf (Controller::Updates item);

/** Listens as the window would, counting what matters to the user. Message thread only (the
    version reports come under the message-manager lock). */
class Recorder : public Controller::Listener
{
public:
    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes, const juce::String&) override {}
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override;
    void HardwareDetectionStatusChanged (bool) override {}
    void ProgressAmountChanged (const double& progress) override;
    void SendingUpdateStatusChanged (bool) override {}
    void UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status) override;

    /** Forgets the counts of the last update; the versions stay. */
    void ClearUpdate();

    std::map<int, juce::String> versions;
    int versionReports = 0;

    int abortReports[5] {};
    int dialogs = 0;
    double firstAbortMs = -1.0;
    int completeReports = 0; // progress 1.0
    std::vector<Controller::Updates> completed;

    /** Asked at each "Completed" report whether the device has that item verified. */
    std::function<bool (Controller::Updates)> isVerified;
    juce::StringArray problems;

    int AbortTriples() const { return abortReports[Controller::ControlFirmware]; }
    bool Ended() const { return dialogs > 0 || completeReports > 0; }

private:
    bool mDialogShown = false;
};

/** Calls action on the message-sending thread when the count-th send to a port's output has been
    taken by the device (the device has it before the action runs). */
class SendTrigger : private VirtualMidiPlatform::Device
{
public:
    explicit SendTrigger (VirtualMidiPlatform& platform);
    ~SendTrigger() override;

    void Arm (const juce::String& deviceName, int count, std::function<void()> action);
    void Disarm();

private:
    void MessageSent (const VirtualMidiPlatform::SentMessage& sent) override;

    VirtualMidiPlatform& mPlatform;
    juce::CriticalSection mLock;
    juce::String mName;
    int mCount = 0;
    std::function<void()> mAction;
};

/** The program's objects over the emulated device, with the small images the device expects and
    what the reliability tests listen and wait with. */
struct Rig : EmulatedDeviceRig
{
    /** Chunk counts: audio app, graphics app, graphics assets, audio assets, control. Zero
        counts take the embedded images. */
    explicit Rig (std::array<int, 5> chunks = { 0, 0, 0, 0, 0 });

    void CreateController();

    /** Runs until the three versions have come in (since the last call), then stops the search and
        forgets what the device received, as the window does before an update. */
    bool ReadVersionsAndSettle();

    std::vector<Bytes> images;
    std::unique_ptr<SendTrigger> trigger;
    Recorder& recorder = MakeListener<Recorder>();
};
} // namespace Reliability
