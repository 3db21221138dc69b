#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    Cuts a cable's byte stream back into the host's pieces: a SysEx in pieces of 512 bytes from
    its F0, the last one ending with the F7; any other bytes as they came. The device model counts
    and times what it receives by these pieces, as the updater sends them.
*/
class PieceSplitter
{
public:
    static constexpr int smPieceSize = 512;

    using Take = std::function<void (const juce::uint8* bytes, int size)>;

    /** Adds bytes of the stream; take gets each piece that is complete. */
    void Add (const juce::uint8* data, int size, const Take& take);

    /** Forgets an unfinished piece. */
    void Reset();

private:
    void Flush (const Take& take);

    std::vector<juce::uint8> mPiece;
    bool mInSysex = false;
};
