#include "EngineTestSupport.h"

namespace EngineTestSupport
{
std::vector<unsigned char> MakeImage (int size, unsigned char kind, int seed)
{
    jassert (size >= 7);
    std::vector<unsigned char> bytes ((size_t) size);
    const unsigned char header[] = { 0xf0, 0x00, 0x6a, 0x51, 0x32, kind };
    std::copy (std::begin (header), std::end (header), bytes.begin());

    juce::Random random (seed);

    for (size_t i = sizeof (header); i + 1 < bytes.size(); ++i)
        bytes[i] = (unsigned char) random.nextInt (0x80);

    bytes.back() = 0xf7;
    return bytes;
}

bool RunUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void RunFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

SmallCatalogue::SmallCatalogue (int audioApp, int graphicsApp, int graphicsAssets, int audioAssets, int control)
{
    struct Row
    {
        int chunks;
        unsigned char kind;
        const char* deviceName;
        const char* firmwareUpdateName;
    };

    const Row rows[] = {
        { audioApp, 0x01, "Qorvan mkII Audio", "Audio Application Firmware" },
        { graphicsApp, 0x01, "Qorvan mkII Graphics", "Graphics Application Firmware" },
        { graphicsAssets, 0x02, "Qorvan mkII Graphics", "Graphics Assets" },
        { audioAssets, 0x02, "Qorvan mkII Audio", "Audio Assets" },
        { control, 0x03, "Qorvan mkII Control", "Control Firmware" },
    };

    int seed = 1;

    for (const auto& row : rows)
    {
        images.push_back (MakeImage (SizeFor (row.chunks, 100 + seed), row.kind, seed));
        ++seed;
    }

    for (size_t i = 0; i < images.size(); ++i)
        updates.add (new FirmwareUpdate (images[i].data(), (int) images[i].size(), 512u, 6, rows[i].deviceName, rows[i].firmwareUpdateName));
}
} // namespace EngineTestSupport
