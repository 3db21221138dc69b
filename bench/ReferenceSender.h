#pragma once

#include "engine/FirmwareUpdate.h"
#include "midi/MidiPlatform.h"

#include <vector>

/**
    The limit this machine can hold for an update: the catalogue's pieces, in the controller's order
    per port, sent to the platform on an absolute schedule of one piece per chunk delay from a
    thread of its own, with no message loop and no timer in the way. A piece whose time has passed
    goes out at once, so a late piece does not delay the ones after it.
*/
class ReferenceSender : public juce::Thread
{
public:
    /** Brisen mode leaves the assets out, as the controller does. */
    ReferenceSender (MidiPlatform& platform, const juce::OwnedArray<FirmwareUpdate>& catalogue, bool brisenMode);
    ~ReferenceSender() override;

    /** Seconds from the start to the tick that found the last image sent; 0 before the end. */
    double GetDurationSeconds() const { return mDurationSeconds; }

    /** Sends the output did not take. */
    int GetNumFailedSends() const { return mFailedSends; }

    /** Ticks from the start to the end of the longest chain of images. */
    int GetNumTicks() const;

    void run() override;

private:
    // The images of one port, one after the other; each ends with a tick that sends nothing, as a
    // sender's "Complete" does before the next image starts.
    struct Chain
    {
        juce::String portName;
        std::vector<const FirmwareUpdate*> images;
        std::unique_ptr<MidiPlatform::Output> output;
        size_t image = 0;
        unsigned int chunk = 0;
    };

    bool Tick (Chain& chain);

    MidiPlatform& mPlatform;
    std::vector<Chain> mChains;
    int mChunkDelayMs = 6;
    std::atomic<double> mDurationSeconds { 0.0 };
    std::atomic<int> mFailedSends { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceSender)
};
