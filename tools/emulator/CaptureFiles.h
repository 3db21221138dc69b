#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The files of a capture of what was handed to the system, in one folder, each written whole:
    the rehearsal's and the Wine driver's. */
class CaptureFiles
{
public:
    explicit CaptureFiles (const juce::File& directory)
        : mDirectory (directory)
    {
    }

    /** DIR/name holding the data as it is. */
    bool Write (const juce::String& name, const void* data, size_t size, juce::String& error) const;

    /** DIR/stem.sends: one line per call that handed bytes to the system for one port, in order,
        the MIDI 1.0 bytes that call carried (F0 and F7 counted), so that how the bytes were cut
        can be read from the capture. */
    bool WriteSends (const juce::String& stem, const std::vector<size_t>& sendSizes, juce::String& error) const;

private:
    const juce::File mDirectory;
};
