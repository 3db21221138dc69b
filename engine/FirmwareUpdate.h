/*
 * Keeps the image's bytes and chunk layout fixed from construction on, while two flags that can
 * change even on a const object record how its transfer stands.
 */
#pragma once

#include <juce_core/juce_core.h>

/** One firmware image: a private copy of its bytes, where it goes, and how it is cut into chunks. */
class FirmwareUpdate
{
public:
    FirmwareUpdate (const unsigned char* data,
                    const int& size,
                    const unsigned int& chunkSize,
                    const int& chunkDelayTime,
                    const juce::String& deviceName,
                    const juce::String& firmwareUpdateName);

    juce::String GetFirmwareUpdateName() const;
    juce::String GetDeviceName() const;
    unsigned int GetNumberOfChunks() const;
    int GetChunkDelayTime() const;
    /* Returns a copy of the bytes, so the caller may keep it; empty for an index at or beyond
       GetNumberOfChunks(). */
    juce::Array<unsigned char> GetChunk (unsigned int index) const;

    bool HasUpdateBeenSent() const;
    void SetUpdateSentStatus (bool sent) const;
    bool GetFirmwareIsSendingStatus() const;
    void SetFirmwareIsSendingStatus (bool sending) const;

private:
    juce::Array<juce::uint8> mFirmwareData;
    juce::String mFirmwareUpdateName;
    juce::String mDeviceName;
    juce::uint32 mChunkSize;
    /* In milliseconds: the sender uses it as its timer interval. */
    juce::int32 mChunkDelayTime;
    juce::uint32 mNumberOfChunks;
    /* Mutable, since FirmwareSysexSender holds the image by const pointer and still has to mark
       it. */
    mutable bool mUpdateSent;
    mutable bool mIsSending;

    JUCE_DECLARE_NON_COPYABLE (FirmwareUpdate)
};
