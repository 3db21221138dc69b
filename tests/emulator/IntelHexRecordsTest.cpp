/*
 * Checks the validator of Intel HEX text against a table of good and damaged inputs. Record writes
 * correct lines, the cases join or spoil them, and each expected offset is worked out from the
 * lengths of the lines before the fault. A second test covers addresses that start again under a
 * new extended base.
 */
#include "tools/emulator/IntelHexRecords.h"

#include <gtest/gtest.h>

namespace
{
/** One record as text; checksumError spoils its checksum by that much. */
std::string Record (int type, int address, std::vector<int> data, int checksumError = 0)
{
    // Count, address with the high byte first, then type, as in the text of a record; the checksum
    // covers all of these and the data.
    std::vector<int> body { (int) data.size(), (address >> 8) & 0xff, address & 0xff, type };
    body.insert (body.end(), data.begin(), data.end());

    int sum = 0;

    for (auto b : body)
        sum += b;

    // For base the sum is 02 + 04 + 01 = 07, so the checksum is F9 and the line :020000040001F9.
    body.push_back ((-sum + checksumError) & 0xff);

    std::string text = ":";
    // Two digits and the terminator. This holds because each value in body is at most 0xff.
    char pair[3];

    for (auto b : body)
    {
        std::snprintf (pair, sizeof (pair), "%02X", b);
        text += pair;
    }

    return text + "\r\n";
}

const auto base = Record (0x04, 0, { 0x00, 0x01 });
const auto data0 = Record (0x00, 0x0000, { 1, 2, 3, 4 });
const auto data1 = Record (0x00, 0x0010, { 5, 6 });
const auto endOfFile = Record (0x01, 0, {});

struct Case
{
    const char* name;
    std::string text;

    /** Empty: the records are valid. */
    juce::String problem;
    // Counted in characters from the start of text, and compared only when a problem is expected.
    size_t offset = 0;
};
} // namespace

TEST (IntelHexRecords, FindsTheFirstFaultAndWhereItIs)
{
    const auto afterTwo = base.size() + data0.size();
    // Faults of a whole record are placed at its colon, faults of a character at that character.
    // In ":000000011" the pairs start at 1, 3, 5, 7 and 9, and the last one runs into the CR,
    // hence base.size() + 9. The record ":0200000001FD" has a correct checksum (02 + 01 + FD = 100
    // hex), so only its length is wrong. Three bytes from 0xfffe would end at 0x10000, past the 64
    // KB boundary.
    const Case cases[] = {
        { "valid", base + data0 + data1 + Record (0x05, 0, { 0, 0, 0, 0 }) + endOfFile, {} },
        { "lower-case digits", ":00000001ff\r\n", {} },
        { "nothing at all", "", "no EOF record", 0 },
        { "no EOF record", base + data0, "no EOF record", afterTwo },
        { "data after EOF", base + endOfFile + data0, "data after the EOF record", base.size() + endOfFile.size() },
        { "no colon", base + "x" + endOfFile, "a record does not begin with ':'", base.size() },
        { "not hex", base + ":0G" + endOfFile, "not a hex digit pair", base.size() + 1 },
        { "an odd digit", base + ":000000011\r\n", "not a hex digit pair", base.size() + 9 },
        { "CR without LF", base + ":00000001FF\rX", "a record does not end with CR LF", base.size() + 11 },
        { "cut off in a record", base + ":000000", "a record does not end with CR LF", base.size() + 7 },
        { "length short of its count", base + ":0200000001FD\r\n" + endOfFile, "a record's length does not match its byte count", base.size() },
        { "bad checksum", base + Record (0x00, 0, { 1 }, 1) + endOfFile, "bad record checksum", base.size() },
        { "address goes back", base + data1 + data0 + endOfFile, "a data record's address goes back", base.size() + data1.size() },
        { "crosses 64 KB", base + Record (0x00, 0xfffe, { 1, 2, 3 }) + endOfFile, "a data record crosses a 64 KB boundary", base.size() },
        { "EOF with data", base + Record (0x01, 0, { 1 }), "an EOF record with data", base.size() },
        { "short address record", Record (0x02, 0, { 1 }) + endOfFile, "an address record without two bytes", 0 },
        { "short start record", Record (0x03, 0, { 1, 2 }) + endOfFile, "a start address record without four bytes", 0 },
        { "unknown type", base + Record (0x06, 0, {}) + endOfFile, "unknown record type 06", base.size() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = IntelHexRecords::Check (reinterpret_cast<const juce::uint8*> (c.text.data()), c.text.size());
        EXPECT_EQ (result.valid, c.problem.isEmpty());
        EXPECT_EQ (result.problem, c.problem);

        if (! result.valid)
        {
            EXPECT_EQ (result.offset, c.offset);
        }
    }
}

TEST (IntelHexRecords, AnExtendedBaseLetsTheAddressStartAgain)
{
    // The same 16-bit address is further on under a higher base, and back under a lower one.
    const auto up = Record (0x04, 0, { 0, 0 }) + Record (0x00, 0x100, { 1 }) + Record (0x04, 0, { 0, 1 }) + Record (0x00, 0x100, { 2 }) + endOfFile;
    // Here the data goes from 0x10100 to 0x00100, whereas in up it goes from 0x00100 to 0x10100.
    // Type 02 also sets a base, so the order is judged by the full address, across both kinds of
    // base record.
    const auto down = Record (0x04, 0, { 0, 1 }) + Record (0x00, 0x100, { 1 }) + Record (0x02, 0, { 0, 0 }) + Record (0x00, 0x100, { 2 }) + endOfFile;

    EXPECT_TRUE (IntelHexRecords::Check (reinterpret_cast<const juce::uint8*> (up.data()), up.size()).valid);
    EXPECT_EQ (IntelHexRecords::Check (reinterpret_cast<const juce::uint8*> (down.data()), down.size()).problem, "a data record's address goes back");
}
