#pragma once

#include "midi/MidiPlatform.h"
#include "midi/winmm/WinMmHeaderRing.h"

class MidiOutputCloser;

// The copy built on the stand-in of WinMM is a class of its own, so that the Windows tests and
// rehearsal can hold it beside the product's.
#if QV2_WINMM_STANDIN
inline namespace WinMmStandInBuild
{
#endif

/**
    WinMM beneath the MIDI seam (Windows).

    Devices are WinMM's output and input ports present now, in its order, named by WinMmPortName
    from the names Windows gives them. Every call asks WinMM afresh. Identifiers shift as devices
    come and go, so an opened port is asked its name by its handle, and one of another name is
    closed and the name looked up again.

    An output sends each message, whatever its length, as one prepared MIDIHDR of its own through
    midiOutLongMsg, so that every piece of a split SysEx reaches the driver unchanged and in
    order; it never uses midiOutShortMsg, which takes whole short messages only. It has a few
    headers (WinMmHeaderRing): a message waits (NotYet) while none is free or the driver answers
    MIDIERR_NOTREADY, fails on any other error, once a header stays with the driver longer than
    the stall bound, or once the device is gone. Whether midiOutLongMsg returns before the bytes
    are out is the driver's choice (Windows 11's layer returns once they are), so the calls are
    made on a thread of the output's own and the message thread never waits for a driver. An
    output has drained when the driver is done with every header. An output with every header back
    closes at once, with midiOutClose alone: a reset turns every note off, bytes that are not ours.
    One that has failed, or that the driver still holds a header of, closes on the platform's close
    thread (MidiOutputCloser), and until that is done the port is not opened again: a reset only
    while the driver holds a header, made also while the output's thread is in a call the driver
    keeps; each header unprepared once the driver has given it back, then the port closed, both
    tried again while WinMM answers that buffers are still out, all within the stall bound. A port
    not back by then is given up: its memory is kept for the driver for good, and its name may be
    opened again.

    An input takes WinMM's callback: short messages and long buffers, joined by WinMmInputJoiner,
    handed on by a MidiDeliveryQueue; a thread of the input's own gives the buffers back to WinMM
    (which the callback may not do). What a reset on close hands back is not delivered.

    A port another program has open cannot be opened (MMSYSERR_ALLOCATED); GetOtherWriters then
    answers smUnnamedProgram, as WinMM names no holder.
*/
class WinMmPlatform : public MidiPlatform
{
public:
    explicit WinMmPlatform (double stallBoundMs = MidiPlatform::smStallBoundMs);
    ~WinMmPlatform() override;

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;
    juce::StringArray GetOtherWriters (int outputIndex) override;
    bool IsClosingOutputs() override;

    /** What the device-in-use box names, where WinMM does not say which program holds a port. */
    static const char* const smUnnamedProgram;

    /** The input's buffers for SysEx. Every SysEx takes a buffer of its own however short, and
        a buffer goes back to WinMM only when our own thread next runs, so the count is how many
        messages arrive safely before that thread is scheduled; with none left the driver drops
        the bytes. */
    static constexpr int smNumInputBuffers = 32;
    static constexpr int smInputBufferBytes = 1024;

private:
    class OutputPort;
    class WinMmOutput;
    class WinMmInput;
    struct OpenOutputs;

    std::shared_ptr<MidiOutputCloser> mCloser;
    std::shared_ptr<OpenOutputs> mOpenOutputs;
    const double mStallBoundMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmPlatform)
};

#if QV2_WINMM_STANDIN
} // namespace WinMmStandInBuild
#endif
