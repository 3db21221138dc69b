/*
 * Checks how a firmware image is cut into 512-byte chunks and which updates the application
 * registers. The first two tests build updates from generated bytes through the two helpers below,
 * then read the chunks and flags back through the getters. The last test fills the application's
 * own list with AddAllFirmware and compares it, row by row, with the images embedded in
 * BinaryData.
 */
#include "engine/FirmwareUpdate.h"
#include "app/QV2FirmwareUpdaterApplication.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<unsigned char> MakeImage (int size)
{
    // A negative size becomes an empty vector; cast straight to size_t, -5 would ask for an
    // enormous allocation.
    std::vector<unsigned char> bytes ((size_t) juce::jmax (size, 0));

    // The pattern repeats every 127 bytes, which does not divide 512, so neighbouring chunks
    // differ: chunk 0 starts with 0, chunk 1 with 512 % 127 = 4. A swapped or repeated chunk
    // therefore shows up when the chunks are joined.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char) (i % 0x7f);

    return bytes;
}

FirmwareUpdate MakeUpdate (const std::vector<unsigned char>& bytes, int size)
{
    return { bytes.data(), size, 512u, 6, "Qorvan mkII Audio", "Audio Application Firmware" };
}
} // namespace

TEST (FirmwareUpdate, ChunkCountsAndSizes)
{
    struct Case
    {
        int size;
        unsigned int chunks;
        int lastChunkSize;
    };

    const Case cases[] = {
        { 0, 0, 0 },
        { 1, 1, 1 },
        { 511, 1, 511 },
        { 512, 1, 512 },
        { 513, 2, 1 },
        { 1024, 2, 512 },
        { 1025, 3, 1 },
        { 691398, 1351, 198 },
        { 8933832, 17449, 456 },
        { 63852, 125, 364 },
        { -5, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto bytes = MakeImage (c.size);
        const auto update = MakeUpdate (bytes, c.size);

        // Fatal, because the loop below takes its indices from the expected count.
        ASSERT_EQ (update.GetNumberOfChunks(), c.chunks);

        // Every chunk but the last is full, and together they are the image, byte for byte.
        std::vector<unsigned char> joined;

        for (unsigned int i = 0; i < c.chunks; ++i)
        {
            const auto chunk = update.GetChunk (i);
            EXPECT_EQ (chunk.size(), i + 1 < c.chunks ? 512 : c.lastChunkSize);
            joined.insert (joined.end(), chunk.begin(), chunk.end());
        }

        EXPECT_EQ (joined, bytes);

        // The first index is one past the last chunk. 0x00800000 * 512 is 2^32, which wraps to 0
        // in 32 bits, so an offset worked out that way without checking the index would hand back
        // chunk 0.
        for (const auto index : { c.chunks, c.chunks + 1, c.chunks + 5000, 0xffffffffu, 0x00800000u })
            EXPECT_TRUE (update.GetChunk (index).isEmpty()) << "index " << index;
    }
}

TEST (FirmwareUpdate, HoldsItsOwnCopyAndFreshFlags)
{
    auto bytes = MakeImage (600);
    const auto update = MakeUpdate (bytes, 600);
    // Same size, so the vector overwrites its storage in place. An update that had kept only the
    // pointer would now read 0x55 where 1 is expected.
    bytes.assign (bytes.size(), 0x55);

    EXPECT_EQ (update.GetChunk (0)[1], 1);
    EXPECT_FALSE (update.HasUpdateBeenSent());
    EXPECT_FALSE (update.GetFirmwareIsSendingStatus());

    auto name = update.GetDeviceName();
    name << "changed";
    EXPECT_EQ (update.GetDeviceName(), "Qorvan mkII Audio");
    EXPECT_EQ (update.GetChunkDelayTime(), 6);

    // The update is const, so both setters have to stay callable on a const object.
    update.SetUpdateSentStatus (true);
    update.SetFirmwareIsSendingStatus (true);
    EXPECT_TRUE (update.HasUpdateBeenSent());
    EXPECT_TRUE (update.GetFirmwareIsSendingStatus());
}

namespace
{
// The using-declaration makes the inherited list public, so the test can read it directly.
struct CatalogueApplication : QV2FirmwareUpdaterApplication
{
    CatalogueApplication()
        : QV2FirmwareUpdaterApplication (false)
    {
    }

    using QV2FirmwareUpdaterApplication::mFirmwareUpdates;
};
} // namespace

TEST (FirmwareCatalogue, FiveRowsInOrderEachOneSysExMessage)
{
    CatalogueApplication application;
    application.AddAllFirmware();
    const auto& catalogue = application.mFirmwareUpdates;

    struct Row
    {
        const char* port;
        const char* name;
        int size;
    };

    const Row rows[] = {
        { "Qorvan mkII Audio", "Audio Application Firmware", BinaryData::QV2_appap_syxSize },
        { "Qorvan mkII Graphics", "Graphics Application Firmware", BinaryData::QV2_appga_syxSize },
        { "Qorvan mkII Graphics", "Graphics Assets", BinaryData::QV2_assetsga_syxSize },
        { "Qorvan mkII Audio", "Audio Assets", BinaryData::QV2_assetsap_syxSize },
        { "Qorvan mkII Control", "Control Firmware", BinaryData::QV2_apptr_syxSize },
    };

    // Fatal, since the loop dereferences five entries.
    ASSERT_EQ (catalogue.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& update = *catalogue[i];
        const auto chunks = update.GetNumberOfChunks();

        EXPECT_EQ (update.GetDeviceName(), rows[i].port);
        EXPECT_EQ (update.GetFirmwareUpdateName(), rows[i].name);
        EXPECT_EQ (update.GetChunkDelayTime(), 6);
        // Adding 511 rounds the division up: (691398 + 511) / 512 = 1351, while an exact multiple
        // such as 1024 stays at 2.
        EXPECT_EQ (chunks, (unsigned int) (rows[i].size + 511) / 512);
        EXPECT_EQ (update.GetChunk (0).getFirst(), 0xf0);
        EXPECT_EQ (update.GetChunk (chunks - 1).getLast(), 0xf7);
        EXPECT_TRUE (update.GetChunk (chunks).isEmpty());
    }

    // The stand-ins have the sizes of the device's own images.
    EXPECT_EQ (catalogue[0]->GetNumberOfChunks(), 1351u);
    EXPECT_EQ (catalogue[2]->GetNumberOfChunks(), 17449u);
    EXPECT_EQ (catalogue[4]->GetNumberOfChunks(), 125u);
    // Index 1350 is the last chunk: 691398 - 1350 * 512 = 198 bytes.
    EXPECT_EQ (catalogue[0]->GetChunk (1350).size(), 198);
}
