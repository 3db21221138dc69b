/*
 * Walks the text once from front to back and stops at the first fault, without keeping the decoded
 * data. Each pass of the loop reads one record into bytes, checks its length and checksum, then
 * applies its type. Only the base address, the lowest address still allowed and the EOF flag carry
 * over between records. A fault in the characters is reported where it stands, a fault in a
 * record's content at its colon.
 */
#include "tools/emulator/IntelHexRecords.h"

#include <vector>

namespace
{
// Takes both cases; -1 lies outside 0 to 15, so the caller can tell a bad character from a value.
int HexDigit (juce::uint8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    return -1;
}

juce::String Hex (juce::uint8 byte)
{
    return juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
}
} // namespace

IntelHexRecords::Result IntelHexRecords::Check (const juce::uint8* b, size_t end)
{
    auto fail = [] (size_t at, const juce::String& what)
    { return Result { false, at, what }; };

    size_t pos = 0;
    juce::int64 base = 0, nextAddress = 0;
    bool sawEof = false;
    std::vector<juce::uint8> record;

    while (pos < end)
    {
        // Reached only while bytes remain, so an EOF record at the very end passes.
        if (sawEof)
            return fail (pos, "data after the EOF record");

        if (b[pos] != ':')
            return fail (pos, "a record does not begin with ':'");

        const size_t start = pos++;
        record.clear();

        while (pos < end && b[pos] != '\r')
        {
            const int high = HexDigit (b[pos]);
            // A lone digit at the end of the text gives -1 here instead of a read past the end.
            const int low = pos + 1 < end ? HexDigit (b[pos + 1]) : -1;

            if (high < 0 || low < 0)
                return fail (pos, "not a hex digit pair");

            record.push_back ((juce::uint8) (high * 16 + low));
            pos += 2;
        }

        if (pos + 1 >= end || b[pos] != '\r' || b[pos + 1] != '\n')
            return fail (pos, "a record does not end with CR LF");

        pos += 2;

        // Five bytes are fixed: count, two of address, type and checksum. A count of 0x10 thus
        // needs 21 bytes. The minimum is tested first because record[0] needs a record that isn't
        // empty, and the indexing below relies on both tests.
        if (record.size() < 5 || record.size() != 5u + record[0])
            return fail (start, "a record's length does not match its byte count");

        // The checksum byte brings the sum of the whole record to 0 modulo 256: 00 00 00 01 FF
        // adds up to 0x100, which wraps to 0.
        juce::uint8 sum = 0;

        for (auto v : record)
            sum = (juce::uint8) (sum + v);

        if (sum != 0)
            return fail (start, "bad record checksum");

        const int count = record[0];
        const int address = (record[1] << 8) | record[2];
        const int type = record[3];

        switch (type)
        {
            case 0x00:
            {
                const auto full = base + address;

                // Ending exactly on the boundary is allowed: 0xFFF0 + 16 is 0x10000 and passes,
                // 0xFFF1 + 16 does not.
                if (address + count > 0x10000)
                    return fail (start, "a data record crosses a 64 KB boundary");

                // Gaps and adjoining records pass, overlaps do not. An address record leaves
                // nextAddress alone, so a base that moves back is caught at the next data record.
                if (full < nextAddress)
                    return fail (start, "a data record's address goes back");

                nextAddress = full + count;
                break;
            }

            case 0x01:
                if (count != 0)
                    return fail (start, "an EOF record with data");

                sawEof = true;
                break;

            case 0x02:
            case 0x04:
                if (count != 2)
                    return fail (start, "an address record without two bytes");

                // Type 04 gives the upper 16 bits (0x0800 becomes 0x08000000), type 02 a segment
                // in units of 16 bytes (0x1000 becomes 0x10000).
                base = type == 0x04 ? ((juce::int64) ((record[4] << 8) | record[5]) << 16)
                                    : ((juce::int64) ((record[4] << 8) | record[5]) << 4);
                break;

            case 0x03:
            case 0x05:
                if (count != 4)
                    return fail (start, "a start address record without four bytes");

                break;

            default:
                return fail (start, "unknown record type " + Hex ((juce::uint8) type));
        }
    }

    // Empty text ends here too, with offset 0.
    if (! sawEof)
        return fail (end, "no EOF record");

    return { true, 0, {} };
}
