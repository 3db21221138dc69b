/*
 * Copies the image at construction, settles the number of chunks once from its size, and cuts each
 * chunk out when asked, so that a sender can walk the indices from 0 up to that number. The two
 * flags are marks for callers to set: nothing here checks them before giving out a chunk.
 */
#include "engine/FirmwareUpdate.h"

FirmwareUpdate::FirmwareUpdate (const unsigned char* data,
                                const int& size,
                                const unsigned int& chunkSize,
                                const int& chunkDelayTime,
                                const juce::String& deviceName,
                                const juce::String& firmwareUpdateName)
    : mFirmwareUpdateName (firmwareUpdateName),
      mDeviceName (deviceName),
      mChunkSize (chunkSize),
      mChunkDelayTime (chunkDelayTime),
      mNumberOfChunks (0),
      mUpdateSent (false),
      mIsSending (false)
{
    jassert (chunkSize > 0);

    if (data != nullptr && size > 0)
        mFirmwareData.addArray (data, size);

    const auto held = (juce::uint32) mFirmwareData.size();

    // Rounds up, so that a remainder gets a short chunk of its own: 1000 bytes in chunks of 256
    // give 3 + 1 = 4. An empty image, or a chunk size of 0, has no chunks.
    if (mChunkSize > 0)
        mNumberOfChunks = held / mChunkSize + (held % mChunkSize != 0 ? 1u : 0u);
}

juce::String FirmwareUpdate::GetFirmwareUpdateName() const { return mFirmwareUpdateName; }
juce::String FirmwareUpdate::GetDeviceName() const { return mDeviceName; }
unsigned int FirmwareUpdate::GetNumberOfChunks() const { return mNumberOfChunks; }
int FirmwareUpdate::GetChunkDelayTime() const { return mChunkDelayTime; }

juce::Array<unsigned char> FirmwareUpdate::GetChunk (unsigned int index) const
{
    // Worked in 64 bits so that a large index cannot wrap round into the image.
    const auto held = (juce::uint64) mFirmwareData.size();
    const auto start = (juce::uint64) index * mChunkSize;
    const auto end = juce::jmin ((juce::uint64) (index + (juce::uint64) 1) * mChunkSize, held);

    juce::Array<unsigned char> chunk;

    // With those 1000 bytes, index 3 covers 768 to 1000, a chunk of 232. Index 4 would start at
    // 1024, past the end held at 1000, and gives an empty chunk.
    if (start < end)
        chunk.addArray (mFirmwareData.getRawDataPointer() + start, (int) (end - start));

    return chunk;
}

bool FirmwareUpdate::HasUpdateBeenSent() const { return mUpdateSent; }
void FirmwareUpdate::SetUpdateSentStatus (bool sent) const { mUpdateSent = sent; }
bool FirmwareUpdate::GetFirmwareIsSendingStatus() const { return mIsSending; }
void FirmwareUpdate::SetFirmwareIsSendingStatus (bool sending) const { mIsSending = sending; }
