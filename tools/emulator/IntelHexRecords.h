#pragma once

#include <juce_core/juce_core.h>

/**
    Checks the Intel HEX text that a firmware image carries between its header and its F7: each
    record ":" then hex digit pairs then CR LF, its length and checksum right, data records that
    never go back nor cross a 64 KB boundary, and one EOF record, last.
*/
class IntelHexRecords
{
public:
    struct Result
    {
        bool valid = false;

        /** Where the first fault is, counted from the first byte given; what it is. */
        size_t offset = 0;
        juce::String problem;
    };

    static Result Check (const juce::uint8* text, size_t size);
};
