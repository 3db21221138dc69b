/*
 * Collects bytes until a piece is complete and hands it on through Flush. An unfinished SysEx
 * stays in mPiece between calls of Add.
 */
#include "tools/emulator/usb/PieceSplitter.h"

void PieceSplitter::Add (const juce::uint8* data, int size, const Take& take)
{
    for (int i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte == 0xf0)
        {
            // A new F0 first sends off whatever was collected before it.
            Flush (take);
            mInSysex = true;
        }

        mPiece.push_back (byte);

        if (mInSysex && byte == 0xf7)
        {
            mInSysex = false;
            Flush (take);
        }
        else if (mInSysex && (int) mPiece.size() == smPieceSize)
        {
            // Still inside the SysEx, so the next byte opens another piece: 1000 bytes give 512
            // and 488.
            Flush (take);
        }
    }

    // Whatever is not part of a SysEx goes on as it came.
    if (! mInSysex)
        Flush (take);
}

void PieceSplitter::Reset()
{
    mPiece.clear();
    mInSysex = false;
}

void PieceSplitter::Flush (const Take& take)
{
    if (mPiece.empty())
        return;

    take (mPiece.data(), (int) mPiece.size());
    mPiece.clear();
}
