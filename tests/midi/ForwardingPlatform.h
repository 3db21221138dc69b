#pragma once

#include "midi/MidiPlatform.h"

/**
    A platform seam over another platform that outlives it: the ports, inputs and outputs are the
    target's, handed on unchanged; the rest answers as the seam's defaults. A test gives it to
    what takes a platform of its own (the application, a manager) while the device stays on the
    target, and may change what an opened output does by overriding OpenOutputDevice.
*/
class ForwardingPlatform : public MidiPlatform
{
public:
    explicit ForwardingPlatform (MidiPlatform& target)
        : mTarget (target)
    {
    }

    juce::StringArray GetInputDeviceNames() override { return mTarget.GetInputDeviceNames(); }
    juce::StringArray GetOutputDeviceNames() override { return mTarget.GetOutputDeviceNames(); }

    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override
    {
        return mTarget.OpenInputDevice (index, callback);
    }

    std::unique_ptr<Output> OpenOutputDevice (int index) override { return mTarget.OpenOutputDevice (index); }

private:
    MidiPlatform& mTarget;
};
