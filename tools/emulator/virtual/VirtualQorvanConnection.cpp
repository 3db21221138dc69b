#include "tools/emulator/virtual/VirtualQorvanConnection.h"

VirtualQorvanConnection::VirtualQorvanConnection (VirtualMidiPlatform& platform, EmulatedQorvan& device, bool plugIn)
    : mPlatform (platform),
      mDevice (device)
{
    mDevice.SetTransport (this);
    mPlatform.AddDevice (this);

    if (plugIn)
        Plug();
}

VirtualQorvanConnection::~VirtualQorvanConnection()
{
    mPlatform.RemoveDevice (this);
    mDevice.SetTransport (nullptr);
}

void VirtualQorvanConnection::Plug()
{
    const juce::ScopedLock sl (mLock);

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        const auto name = EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i);

        if (mIds[i].input == 0)
            mIds[i].input = mPlatform.PlugInputDevice (name);

        if (mIds[i].output == 0)
            mIds[i].output = mPlatform.PlugOutputDevice (name);
    }
}

void VirtualQorvanConnection::UnplugAll()
{
    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
        Unplug ((EmulatedQorvan::Processor) i);
}

bool VirtualQorvanConnection::IsPlugged (EmulatedQorvan::Processor port) const
{
    const juce::ScopedLock sl (mLock);
    return mIds[port].input != 0;
}

void VirtualQorvanConnection::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    int input;

    {
        const juce::ScopedLock sl (mLock);
        input = mIds[port].input;
    }

    if (input != 0)
        mPlatform.SendToHost (input, message);
}

void VirtualQorvanConnection::Unplug (EmulatedQorvan::Processor port)
{
    const juce::ScopedLock sl (mLock);
    auto& ids = mIds[port];

    for (auto* id : { &ids.input, &ids.output })
    {
        if (*id != 0)
            mPlatform.UnplugDevice (*id);

        *id = 0;
    }
}

void VirtualQorvanConnection::MessageSent (const VirtualMidiPlatform::SentMessage& sent)
{
    int port = -1;

    {
        const juce::ScopedLock sl (mLock);

        for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
            if (mIds[i].output == sent.deviceId)
                port = i;
    }

    if (port >= 0)
        mDevice.ReceiveBytes ((EmulatedQorvan::Processor) port, sent.bytes.data(), (int) sent.bytes.size());
}
