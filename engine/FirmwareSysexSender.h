#pragma once

#include "engine/FirmwareUpdate.h"
#include "midi/MidiManager.h"

#include <juce_events/juce_events.h>

/** Sends one firmware image to its port, one chunk per timer tick, and reports how it goes. */
class FirmwareSysexSender : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = 0;

        /** status is "Started", "Chunk", "Complete" or "Error". */
        virtual void UpdateStatus (FirmwareSysexSender* sender, const juce::String& status) = 0;
    };

    FirmwareSysexSender (const FirmwareUpdate* update, MidiManager& midiManager, Listener* listener);
    ~FirmwareSysexSender() override;

    void Send();
    void Abort();

    juce::String GetFirmwareUpdateName() const;
    bool HasUpdateBeenSent() const;
    bool IsUpdateBeingSent() const;

    /** The image's port; empty without an image. */
    juce::String GetDeviceName() const;

    /** Whether chunks are left to send: the port is still busy with this image. */
    bool HasChunksLeft() const;

    void timerCallback() override;

    /** How soon a piece that found no room is offered again, while it has waited less than
        smRetryForMs (longer than a flash write's pause); after that once a chunk delay. */
    static constexpr int smRetryIntervalMs = 1;
    static constexpr double smRetryForMs = 100.0;

private:
    /** Starts the timer at that interval unless it runs at it already (a restart would delay it). */
    void TickEvery (int intervalMs);

    juce::ListenerList<Listener> mListeners;
    const FirmwareUpdate* mFirmwareUpdate;
    MidiManager& mMidiManager;
    juce::uint32 mChunkIndex = 0;

    // juce::Time::getMillisecondCounterHiRes() when the last piece went out; 0 before the first.
    double mLastPieceMs = 0.0;

    // When the port's presence was last asked for, and since when the piece due waits for room
    // (0 while none waits).
    double mPresenceCheckedMs = 0.0;
    double mWaitingSinceMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSysexSender)
};
