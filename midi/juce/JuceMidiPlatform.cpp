#include "midi/juce/JuceMidiPlatform.h"

#include "midi/MidiDeliveryQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
juce::StringArray NamesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (auto& device : devices)
        names.add (device.name);

    return names;
}

/** JUCE's input calls back on the platform's MIDI thread, which is not a juce::Thread; the
    messages are queued and delivered on a thread of ours, so that stopping the input can make a
    delivery waiting for the message-manager lock give up. */
class JuceInput : public MidiPlatform::Input,
                  private juce::MidiInputCallback
{
public:
    JuceInput (const juce::MidiDeviceInfo& device, MidiPlatform::InputCallback* callback)
        : mName (device.name),
          mDelivery ("MIDI input " + device.name, *this, callback)
    {
        mInput = juce::MidiInput::openDevice (device.identifier, this);
    }

    ~JuceInput() override
    {
        if (mInputStarted)
            mInput->stop();

        Stop();
        mInput = nullptr;
    }

    bool IsOpen() const noexcept { return mInput != nullptr; }

    juce::String GetName() const override { return mName; }

    // JUCE's input keeps running from the first Start on, so that what arrives while delivery is
    // stopped for a moment is kept and delivered once it starts again.
    void Start() override
    {
        mDelivery.Start();

        if (! mInputStarted)
        {
            mInput->start();
            mInputStarted = true;
        }
    }

    void Stop() override { mDelivery.Stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        mDelivery.Push (message);
    }

    const juce::String mName;
    MidiDeliveryQueue mDelivery;
    std::unique_ptr<juce::MidiInput> mInput;
    bool mInputStarted = false;
};

class JuceOutput : public MidiPlatform::Output
{
public:
    JuceOutput (const juce::MidiDeviceInfo& device)
        : mDevice (device),
          mOutput (juce::MidiOutput::openDevice (device.identifier))
    {
    }

    bool IsOpen() const noexcept { return mOutput != nullptr; }

    juce::String GetName() const override { return mDevice.name; }

    MidiPlatform::SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        // A piece of a SysEx would reach the device dropped or mangled: better none of it.
        if (! JuceMidiPlatform::CanPass (message))
            return MidiPlatform::SendResult::Failed;

        // JUCE reports nothing about a send; a device that has gone away is the one failure we
        // can see, so ask for it before every send.
        if (! juce::MidiOutput::getAvailableDevices().contains (mDevice))
            return MidiPlatform::SendResult::Failed;

        mOutput->sendMessageNow (message);
        return MidiPlatform::SendResult::Sent;
    }

private:
    const juce::MidiDeviceInfo mDevice;
    std::unique_ptr<juce::MidiOutput> mOutput;
};
} // namespace

JuceMidiPlatform::JuceMidiPlatform() = default;

JuceMidiPlatform::~JuceMidiPlatform() = default;

bool JuceMidiPlatform::CanPass (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    if (size < 1 || data[0] < 0x80 || data[0] == 0xf7)
        return false;

    const bool sysex = data[0] == 0xf0;

    if (sysex ? (size < 2 || data[size - 1] != 0xf7)
              : size != juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
        return false;

    for (int i = 1; i < (sysex ? size - 1 : size); ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

juce::StringArray JuceMidiPlatform::GetInputDeviceNames()
{
    return NamesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiPlatform::GetOutputDeviceNames()
{
    return NamesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPlatform::Input> JuceMidiPlatform::OpenInputDevice (int index, InputCallback* callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()) || callback == nullptr)
        return nullptr;

    auto input = std::make_unique<JuceInput> (devices.getReference (index), callback);
    return input->IsOpen() ? std::move (input) : nullptr;
}

std::unique_ptr<MidiPlatform::Output> JuceMidiPlatform::OpenOutputDevice (int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    auto output = std::make_unique<JuceOutput> (devices.getReference (index));
    return output->IsOpen() ? std::move (output) : nullptr;
}
