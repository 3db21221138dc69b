#include "EngineTestSupport.h"

#include "engine/Controller.h"

namespace EngineTestSupport
{
std::vector<unsigned char> MakeImage (int size, unsigned char kind, int seed)
{
    jassert (size >= 7);
    std::vector<unsigned char> bytes ((size_t) size);
    const unsigned char header[] = { 0xf0, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte, kind };
    std::copy (std::begin (header), std::end (header), bytes.begin());

    juce::Random random (seed);

    // nextInt (0x80) stays within 0 to 0x7f, so no random byte can pass for an F0 or F7. With size
    // 7 there is nothing to fill: six header bytes, then F7.
    for (size_t i = sizeof (header); i + 1 < bytes.size(); ++i)
        bytes[i] = (unsigned char) random.nextInt (0x80);

    bytes.back() = 0xf7;
    return bytes;
}

namespace
{
    void AddRecord (std::vector<unsigned char>& image, int type, int address, const std::vector<juce::uint8>& data)
    {
        std::vector<juce::uint8> body { (juce::uint8) data.size(), (juce::uint8) (address >> 8), (juce::uint8) address, (juce::uint8) type };
        body.insert (body.end(), data.begin(), data.end());

        juce::uint8 sum = 0;

        for (auto b : body)
            sum = (juce::uint8) (sum + b);

        // The two's complement makes the bytes of a record add up to 0 modulo 256. For the EOF
        // record the sum is 1 and the checksum FF, which gives :00000001FF.
        body.push_back ((juce::uint8) -sum);

        const auto text = ":" + juce::String::toHexString (body.data(), (int) body.size(), 0).toUpperCase() + "\r\n";
        image.insert (image.end(), text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
    }
} // namespace

std::vector<unsigned char> MakeHexImage (int chunks, unsigned char kind, int seed)
{
    auto image = MakeImage (7, kind, seed);
    image.pop_back();

    // Full data records until the last chunk is reached; the EOF record and F7 add 14 bytes, so
    // the image ends well inside that chunk.
    juce::Random random (seed);
    // chunks must be at least 1. For 2 the minimum is 612: 14 records of 45 characters follow the
    // 6 header bytes, and with the closing 14 bytes the image has 650, so its second chunk holds
    // 138.
    const auto minimum = (size_t) SizeFor (chunks, 100);
    int address = 0;

    while (image.size() + 14 < minimum)
    {
        std::vector<juce::uint8> data (16);

        for (auto& b : data)
            b = (juce::uint8) random.nextInt (256);

        AddRecord (image, 0x00, address, data);
        address += 16;
    }

    AddRecord (image, 0x01, 0, {});
    image.push_back (0xf7);
    jassert ((int) (image.size() + 511) / 512 == chunks);
    return image;
}

juce::MidiMessage MakeIdentityReply (juce::uint8 processorCode, const juce::uint8 (&version)[4])
{
    // createSysExMessage puts the F0 and F7 around these bytes, so neither stands here. What
    // follows data[14] stays 0.
    juce::uint8 data[35] = { 0x7e, 0x7f, 0x06, 0x02, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte, 0x01, 0x00 };

    for (int i = 0; i < 4; ++i)
        data[10 + i] = version[i];

    data[14] = processorCode;
    return juce::MidiMessage::createSysExMessage (data, (int) sizeof (data));
}

juce::StringArray AllFaults (const EmulatedQorvan& device, EmulatedQorvan::Processor port)
{
    juce::StringArray faults;

    for (const auto& error : device.GetErrors())
        if (error.port == port)
            faults.add (error.what + " at byte " + juce::String (error.offset));

    return faults;
}

juce::StringArray StreamFaults (const EmulatedQorvan& device, EmulatedQorvan::Processor port)
{
    juce::StringArray faults;

    // Only the text prefix tells the two kinds of fault apart, so it has to match the wording the
    // device uses.
    for (const auto& fault : AllFaults (device, port))
        if (! fault.startsWith ("image: "))
            faults.add (fault);

    return faults;
}

SmallCatalogue::SmallCatalogue (juce::OwnedArray<FirmwareUpdate>& updates, int audioApp, int graphicsApp, int graphicsAssets, int audioAssets, int control)
{
    struct Row
    {
        int chunks;
        unsigned char kind;
        const char* deviceName;
        const char* firmwareUpdateName;
    };

    const Row rows[] = {
        { audioApp, EmulatedQorvan::Application, "Qorvan mkII Audio", "Audio Application Firmware" },
        { graphicsApp, EmulatedQorvan::Application, "Qorvan mkII Graphics", "Graphics Application Firmware" },
        { graphicsAssets, EmulatedQorvan::Assets, "Qorvan mkII Graphics", "Graphics Assets" },
        { audioAssets, EmulatedQorvan::Assets, "Qorvan mkII Audio", "Audio Assets" },
        { control, EmulatedQorvan::ControlFirmware, "Qorvan mkII Control", "Control Firmware" },
    };

    int seed = 1;

    for (const auto& row : rows)
        images.push_back (MakeHexImage (row.chunks, row.kind, seed++));

    updates.clear();

    for (size_t i = 0; i < images.size(); ++i)
        updates.add (new FirmwareUpdate (images[i].data(), (int) images[i].size(), 512u, 6, rows[i].deviceName, rows[i].firmwareUpdateName));
}

void SmallCatalogue::ExpectOn (EmulatedQorvan& device) const
{
    const auto expect = [&] (EmulatedQorvan::Processor port, int kind, size_t row)
    {
        device.SetExpectedImage (port, kind, images[row].data(), images[row].size());
    };

    // The last argument is the row's position in the constructor's table, so the two must change
    // together.
    expect (EmulatedQorvan::Audio, EmulatedQorvan::Application, 0);
    expect (EmulatedQorvan::Graphics, EmulatedQorvan::Application, 1);
    expect (EmulatedQorvan::Graphics, EmulatedQorvan::Assets, 2);
    expect (EmulatedQorvan::Audio, EmulatedQorvan::Assets, 3);
    expect (EmulatedQorvan::Control, EmulatedQorvan::ControlFirmware, 4);
}
} // namespace EngineTestSupport
