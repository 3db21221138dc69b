#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/**
    The seam between the MIDI manager and the operating system's MIDI service.

    Everything above it addresses ports by name through MidiManager; only the implementations
    (JUCE-backed, ALSA sequencer, CoreMIDI, virtual) know what lies beneath.

    Delivery rules every implementation keeps:
    - an opened input delivers each complete message (a SysEx reassembled into one message) to its
      callback on a juce::Thread of the implementation's own, never on the message thread;
    - Stop() returns only when no delivery of that input is in progress, and it aborts a delivery
      that is waiting for a juce::MessageManagerLock taken for the current thread (it signals the
      delivery thread to exit, which makes such a lock give up); Start() may follow again;
    - an output hands exactly the bytes of each message to the device, also a piece of a SysEx that
      is not a complete MIDI message on its own, with no state carried from one message to the next;
    - an output takes a message whole or not at all: one it cannot take all of now it answers with
      NotYet and sends nothing of, and once the device has taken nothing for a bound of the
      implementation's own it answers Failed, so that a stalled device never looks merely slow;
    - closing an output (deleting it) returns at once, also while the device has yet to take what
      was sent; until that has drained or been given up, the device cannot be opened as an output
      again (OpenOutputDevice gives null), so that no bytes of a new output go between the old
      one's.
*/
class MidiPlatform
{
public:
    class Input;

    /** What became of a message handed to an output. */
    enum class SendResult
    {
        /** The device took every byte. */
        Sent,

        /** The device cannot take all of it now; nothing of it was sent. */
        NotYet,

        /** The device will not take it: gone, stalled, or the message is not one it can pass. */
        Failed
    };

    /** Receives what an opened input delivers, on that input's delivery thread. */
    class InputCallback
    {
    public:
        virtual ~InputCallback() = default;
        virtual void handleIncomingMidiMessage (Input* source, const juce::MidiMessage& message) = 0;
    };

    class Input
    {
    public:
        virtual ~Input() = default;

        /** The device name this input was opened from. */
        virtual juce::String GetName() const = 0;
        virtual void Start() = 0;
        virtual void Stop() = 0;
    };

    class Output
    {
    public:
        virtual ~Output() = default;

        /** The device name this output was opened from. */
        virtual juce::String GetName() const = 0;

        /** Sends the message's bytes at once, unchanged and whole, or none of them. */
        virtual SendResult SendMessageNow (const juce::MidiMessage& message) = 0;

        /** Whether everything sent has left for the device, without waiting: Sent when it has,
            NotYet while some of it waits in a buffer of the platform's, Failed when the device
            will not take it. Where the platform gives no account of its buffers (CoreMIDI tells
            nothing of a driver's), "drained" means only that every send has returned: Sent
            while the device is there. */
        virtual SendResult HasDrained() { return SendResult::Sent; }
    };

    virtual ~MidiPlatform() = default;

    /** The names of the input devices present now, in the platform's order. */
    virtual juce::StringArray GetInputDeviceNames() = 0;

    /** The names of the output devices present now, in the platform's order. */
    virtual juce::StringArray GetOutputDeviceNames() = 0;

    /** Opens the input at a position of GetInputDeviceNames(), stopped; null if it cannot be opened. */
    virtual std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) = 0;

    /** Opens the output at a position of GetOutputDeviceNames(); null if it cannot be opened. */
    virtual std::unique_ptr<Output> OpenOutputDevice (int index) = 0;

    /** The other programs that write to the device of the output at a position of
        GetOutputDeviceNames(), by the names the platform knows them by, where the platform will not
        send beside them (their bytes would go between ours): while there are any, that output
        cannot be opened. None where the platform knows of no such thing. */
    virtual juce::StringArray GetOtherWriters (int outputIndex)
    {
        juce::ignoreUnused (outputIndex);
        return {};
    }

    /** Whether outputs closed earlier are still draining beneath; never waits. */
    virtual bool IsClosingOutputs() { return false; }

    /** How long an output waits for a device that takes no byte before it answers Failed: long
        enough for the longest pause a device takes to erase or write its flash, and for the lower
        cables of a slow bus to give way; short enough that a device that has stopped for good is
        reported while the user is still watching. */
    static constexpr double smStallBoundMs = 20000.0;

    /** The platform the application uses on this system. */
    static std::unique_ptr<MidiPlatform> CreateDefault();

    /** What a platform calls us to the system (the name of its clients and ports): the running
        application's name, or the product's where none runs (the tests, the tools). */
    static juce::String GetApplicationName();
};
