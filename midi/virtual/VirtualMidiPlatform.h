#pragma once

#include "midi/MidiPlatform.h"

#include <vector>

/**
    A MIDI seam with no hardware beneath it, for the tests, the rehearsal and the emulated edition.

    Devices are plugged and unplugged by name at any time, inputs and outputs separately, several of
    one name if wanted; each gets an id of its own. What the host sends to an output is recorded with
    its bytes and the time, and handed to the attached device models; what a device model sends
    towards the host is delivered by each open input of that device on a thread of the input's own.
    An output or input whose device was unplugged stays open but is dead: a send to it fails, and it
    receives nothing.
*/
class VirtualMidiPlatform : public MidiPlatform
{
public:
    /** One send of the host to an output. */
    struct SentMessage
    {
        juce::String deviceName;
        int deviceId = 0;
        std::vector<juce::uint8> bytes;

        /** juce::Time::getMillisecondCounterHiRes() when the send was made. */
        double timeMs = 0.0;

        /** False when the output's device had been unplugged: the bytes went nowhere. */
        bool taken = false;
    };

    /** The far side of the devices: a device model, told of every send the device took. */
    class Device
    {
    public:
        virtual ~Device() = default;

        /** Called on the sending thread, outside the platform's lock; may plug, unplug and
            SendToHost. */
        virtual void MessageSent (const SentMessage& sent) = 0;
    };

    VirtualMidiPlatform();

    /** Every input and output opened from here must have been closed first. */
    ~VirtualMidiPlatform() override;

    /** Adds a device at the end of the list; returns its id. */
    int PlugInputDevice (const juce::String& name);
    int PlugOutputDevice (const juce::String& name);

    /** Takes the device with that id (input or output) off the list. */
    void UnplugDevice (int deviceId);

    /** Takes every input, or every output, of that name off the list. */
    void UnplugInputDevices (const juce::String& name);
    void UnplugOutputDevices (const juce::String& name);

    /** While set, opening an input or output of that name fails. */
    void SetOpenFails (const juce::String& name, bool fails);

    /** While set, a program of that name writes to the output devices of that name, as another
        program may to a sound card's port: opening such an output fails, and GetOtherWriters
        names the program. */
    void SetOtherWriter (const juce::String& deviceName, const juce::String& programName, bool writing);

    /** The next count sends to an output of that name find no room: they take nothing, are not
        recorded and answer NotYet, as a device that drains slowly makes them. */
    void HoldBackSends (const juce::String& name, int count);

    /** The next count asks whether an output of that name has drained answer NotYet, as a
        device still busy with the last bytes makes them. */
    void HoldBackDrain (const juce::String& name, int count);

    /** From the device side: every open input of every present input device of that name receives
        the message. Returns how many inputs it was queued for. */
    int SendToHost (const juce::String& inputDeviceName, const juce::MidiMessage& message);

    /** The same for the one input device with that id. */
    int SendToHost (int deviceId, const juce::MidiMessage& message);

    void AddDevice (Device* device);

    /** Once this returns, the device is not being told of a send and will not be again. */
    void RemoveDevice (Device* device);

    std::vector<SentMessage> GetSentMessages() const;
    void ClearSentMessages();

    /** Inputs and outputs opened from a device of that name and not yet closed, dead or not. */
    int GetNumOpenInputs (const juce::String& name) const;
    int GetNumOpenOutputs (const juce::String& name) const;

    /** How often an open of that name was asked for, succeeded or not. */
    int GetNumOpenAttempts (const juce::String& name) const;

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;
    juce::StringArray GetOtherWriters (int outputIndex) override;

private:
    class VirtualInput;
    class VirtualOutput;

    struct PluggedDevice
    {
        int id;
        juce::String name;
        bool isInput;
    };

    bool IsPresent (int deviceId) const;
    juce::Array<PluggedDevice> DevicesOf (bool inputs) const;
    void Unplug (const juce::String& name, bool inputs);
    SendResult RecordSend (VirtualOutput& output, const juce::MidiMessage& message);
    SendResult CheckDrained (VirtualOutput& output);

    juce::CriticalSection mLock;
    juce::Array<PluggedDevice> mDevices;
    int mNextDeviceId = 1;
    juce::StringArray mFailingNames;
    juce::HashMap<juce::String, juce::StringArray> mOtherWriters;
    juce::HashMap<juce::String, int> mHeldBackSends;
    juce::HashMap<juce::String, int> mHeldBackDrains;
    juce::StringArray mOpenAttempts;
    juce::Array<VirtualInput*> mOpenInputs;
    juce::Array<VirtualOutput*> mOpenOutputs;
    std::vector<SentMessage> mSentMessages;

    // Held while a device is told of a send; never held together with mLock taken first.
    juce::CriticalSection mDeviceLock;
    juce::Array<Device*> mAttachedDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiPlatform)
};
