/*
 * Writes capture files whole into one folder and returns false with the path in error when that
 * fails; WriteSends first builds its text in memory, so sizes 3 and 20 give two lines.
 */
#include "tools/emulator/CaptureFiles.h"

bool CaptureFiles::Write (const juce::String& name, const void* data, size_t size, juce::String& error) const
{
    const auto file = mDirectory.getChildFile (name);

    if (file.replaceWithData (data, size))
        return true;

    error = "cannot write " + file.getFullPathName();
    return false;
}

bool CaptureFiles::WriteSends (const juce::String& stem, const std::vector<size_t>& sendSizes, juce::String& error) const
{
    juce::MemoryOutputStream out;

    for (const auto size : sendSizes)
        out << (juce::int64) size << "\n";

    return Write (stem + ".sends", out.getData(), out.getDataSize(), error);
}
