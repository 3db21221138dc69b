/*
 * Describes a USB MIDI device to the host and converts between MIDI bytes and the four-byte USB
 * MIDI packets. AnswerControl serves the requests on the control endpoint from the descriptor
 * builders and keeps the chosen configuration, the only state used here. DecodePackets and
 * EncodeMessage are the two directions of the data path, with the cable number in the upper half
 * of each packet's first byte. The jack numbers and string indices tie the descriptors together
 * and must agree among them.
 */
#include "tools/emulator/usb/UsbMidiFunction.h"

namespace
{
using Bytes = std::vector<juce::uint8>;

const char* const productName = "Qorvan mkII";
const char* const jackNames[UsbMidiFunction::smNumCables] = { "Control", "Audio", "Graphics" };

// String indices: 1 maker, 2 product, 3 + cable the cable's jacks.
constexpr int makerString = 1;
constexpr int productString = 2;
constexpr int firstJackString = 3;

// Per cable c: embedded IN jack 1 + 4c (from the host), external IN 2 + 4c, embedded OUT 3 + 4c
// (to the host), external OUT 4 + 4c.
juce::uint8 JackId (int cable, int which) { return (juce::uint8) (1 + 4 * cable + which); }

// USB sends the low byte first: 0x0110 becomes 10 01.
void Add16 (Bytes& bytes, int value)
{
    bytes.push_back ((juce::uint8) (value & 0xff));
    bytes.push_back ((juce::uint8) ((value >> 8) & 0xff));
}

void Put16 (Bytes& bytes, size_t at, size_t value)
{
    bytes[at] = (juce::uint8) (value & 0xff);
    bytes[at + 1] = (juce::uint8) ((value >> 8) & 0xff);
}

// A host may ask for less than there is, often just the start of a descriptor to learn its full
// length; a shorter answer than asked for is allowed and is not padded.
Bytes Truncated (Bytes bytes, int length)
{
    if ((int) bytes.size() > length)
        bytes.resize ((size_t) length);

    return bytes;
}
} // namespace

std::vector<juce::uint8> UsbMidiFunction::GetDeviceDescriptor()
{
    // USB 1.10 at full speed: the host asks for no qualifier and no BOS.
    Bytes d { 18, 0x01 };
    Add16 (d, 0x0110);
    // Class 0 leaves it to the interfaces to state their own classes.
    d.insert (d.end(), { 0x00, 0x00, 0x00, (juce::uint8) smMaxPacketSize });
    Add16 (d, 0x1209); // the open test vendor and product numbers
    Add16 (d, 0x0001);
    Add16 (d, 0x0100);
    d.insert (d.end(), { (juce::uint8) makerString, (juce::uint8) productString, 0x00, 0x01 });
    return d;
}

std::vector<juce::uint8> UsbMidiFunction::GetConfigurationDescriptor()
{
    // The two zeros after the type are the total length, filled in at the end. Then come two
    // interfaces, configuration value 1, bus power and 50 units of 2 mA, which is 100 mA.
    Bytes d { 9, 0x02, 0, 0, 2, 1, 0, 0x80, 50 };

    // Audio Control interface with its header only, naming the streaming interface.
    d.insert (d.end(), { 9, 0x04, 0, 0, 0, 0x01, 0x01, 0, 0 });
    d.insert (d.end(), { 9, 0x24, 0x01, 0x00, 0x01, 9, 0, 1, 1 });

    // MIDI Streaming interface, its header (total length set below), the jacks and the endpoints.
    d.insert (d.end(), { 9, 0x04, 1, 0, 2, 0x01, 0x03, 0, 0 });
    const auto streamingStart = d.size();
    d.insert (d.end(), { 7, 0x24, 0x01, 0x00, 0x01, 0, 0 });

    for (int cable = 0; cable < smNumCables; ++cable)
    {
        const auto name = (juce::uint8) (firstJackString + cable);
        d.insert (d.end(), { 6, 0x24, 0x02, 0x01, JackId (cable, 0), name });
        d.insert (d.end(), { 6, 0x24, 0x02, 0x02, JackId (cable, 1), 0 });
        // Each OUT jack names the jack that feeds it, crossing embedded and external. Cable 1 has
        // jacks 5 to 8: embedded OUT 7 is fed by external IN 6, and external OUT 8 by embedded IN
        // 5.
        d.insert (d.end(), { 9, 0x24, 0x03, 0x01, JackId (cable, 2), 1, JackId (cable, 1), 1, name });
        d.insert (d.end(), { 9, 0x24, 0x03, 0x02, JackId (cable, 3), 1, JackId (cable, 0), 1, 0 });
    }

    const auto addEndpoint = [&d] (juce::uint8 address, int jack)
    {
        d.insert (d.end(), { 9, 0x05, address, 0x02, (juce::uint8) smMaxPacketSize, 0, 0, 0, 0 });
        d.insert (d.end(), { (juce::uint8) (4 + smNumCables), 0x25, 0x01, (juce::uint8) smNumCables });

        // The order matters: a jack's place in this list is the cable number its packets carry.
        for (int cable = 0; cable < smNumCables; ++cable)
            d.push_back (JackId (cable, jack));
    };

    addEndpoint ((juce::uint8) smOutEndpoint, 0);
    // Bit 7 of the address marks an IN endpoint.
    addEndpoint ((juce::uint8) (0x80 | smInEndpoint), 2);

    // Both lengths can be known only now. With three cables the streaming part is 7 + 3 * 30 + 2 *
    // 16 = 129 bytes, and the whole is 36 more, 165.
    Put16 (d, streamingStart + 5, d.size() - streamingStart);
    Put16 (d, 2, d.size());
    return d;
}

std::vector<juce::uint8> UsbMidiFunction::GetStringDescriptor (int index)
{
    if (index == 0)
        return { 4, 0x03, 0x09, 0x04 }; // US English only

    juce::String text;

    if (index == makerString)
        text = "Qorvan";
    else if (index == productString)
        text = productName;
    else if (juce::isPositiveAndBelow (index - firstJackString, smNumCables))
        text = jackNames[index - firstJackString];
    else
        return {};

    // The length byte counts itself, the type and two bytes a character: "Audio" gives 12. It has
    // to fit in one byte, so a text can have 126 characters at most.
    Bytes d { (juce::uint8) (2 + 2 * text.length()), 0x03 };

    for (auto c : text)
        Add16 (d, (int) c);

    return d;
}

UsbMidiFunction::ControlAnswer UsbMidiFunction::AnswerControl (const std::array<juce::uint8, 8>& setup)
{
    const auto requestType = setup[0];
    const auto request = setup[1];
    const auto value = setup[2] | (setup[3] << 8);
    const auto length = setup[6] | (setup[7] << 8);
    // Bits 5 and 6 tell standard requests from class and vendor ones, which are all refused with a
    // stall.
    const bool standard = (requestType & 0x60) == 0;
    ControlAnswer answer;

    if (! standard)
    {
        answer.stall = true;
        return answer;
    }

    switch (request)
    {
        case 0x06: // GET_DESCRIPTOR
        {
            // The high byte is the descriptor type, the low one its index: 0x0302 asks for string
            // 2, the product name.
            const auto type = value >> 8;
            Bytes d;

            if (type == 0x01)
                d = GetDeviceDescriptor();
            else if (type == 0x02 && (value & 0xff) == 0)
                d = GetConfigurationDescriptor();
            else if (type == 0x03)
                d = GetStringDescriptor (value & 0xff);

            // Decided before the cut to length, so that a request for 0 bytes of an existing
            // descriptor is not refused.
            answer.stall = d.empty();
            answer.data = Truncated (std::move (d), length);
            break;
        }
        case 0x00: // GET_STATUS
            answer.data = Truncated ({ 0, 0 }, length);
            break;
        case 0x08: // GET_CONFIGURATION
            answer.data = Truncated ({ (juce::uint8) mConfiguration.load() }, length);
            break;
        case 0x0a: // GET_INTERFACE
            answer.data = Truncated ({ 0 }, length);
            break;
        case 0x09: // SET_CONFIGURATION
            // 0 means unconfigured, and 1 is the value the configuration descriptor gives; there
            // is no other.
            answer.stall = value > 1;

            if (! answer.stall)
                mConfiguration = value;

            break;
        case 0x01: // CLEAR_FEATURE
        case 0x05: // SET_ADDRESS (the host controller answers it itself)
        case 0x0b: // SET_INTERFACE
            break;
        default:
            answer.stall = true;
            break;
    }

    return answer;
}

//==============================================================================
int UsbMidiFunction::GetNumBytes (juce::uint8 codeIndex)
{
    static const int counts[16] = { 0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1 };
    // The mask drops the cable number, so callers can pass a packet's first byte as it is: 0x14 is
    // cable 1 with code index 4, three bytes.
    return counts[codeIndex & 0x0f];
}

void UsbMidiFunction::DecodePackets (const juce::uint8* data,
                                     int size,
                                     const std::function<void (int cable, const juce::uint8* bytes, int size)>& take)
{
    // A remainder of fewer than four bytes is ignored, and so are packets whose code index carries
    // no bytes.
    for (int i = 0; i + 4 <= size; i += 4)
        if (const auto count = GetNumBytes (data[i]); count > 0)
            take (data[i] >> 4, data + i + 1, count);
}

// Expects one whole message with its status byte first, as the choice of code index rests on that
// byte; running status is not understood.
std::vector<juce::uint8> UsbMidiFunction::EncodeMessage (int cable, const juce::uint8* bytes, int size)
{
    Bytes packets;
    const auto header = (juce::uint8) (cable << 4);

    const auto addPacket = [&] (juce::uint8 codeIndex, int from, int count)
    {
        packets.push_back ((juce::uint8) (header | codeIndex));

        // A packet is four bytes whatever it carries, so unused places are filled with 0.
        for (int i = 0; i < 3; ++i)
            packets.push_back (i < count ? bytes[from + i] : (juce::uint8) 0);
    };

    if (size <= 0)
        return packets;

    const auto status = bytes[0];

    if (status == 0xf0)
    {
        // Start or continue with three bytes a packet; the last one to three end it.
        int at = 0;

        // Stops with one to three bytes left, never none, because the last packet needs its own
        // code index. Six bytes give a packet with index 4 and one with 7; five give 4 and then 6.
        for (; size - at > 3; at += 3)
            addPacket (0x4, at, 3);

        addPacket ((juce::uint8) (0x4 + (size - at)), at, size - at);
    }
    else if (status < 0xf0)
    {
        // For channel messages the code index equals the upper half of the status: 0x90 gives 9.
        addPacket ((juce::uint8) (status >> 4), 0, juce::jmin (size, 3));
    }
    else if (status >= 0xf8)
    {
        addPacket (0xf, 0, 1);
    }
    else
    {
        // System common: two or three bytes, or one (tune request).
        const auto count = juce::jmin (size, 3);
        // The index equals the byte count for two and three bytes, while a single byte has 5.
        addPacket (count == 1 ? (juce::uint8) 0x5 : (juce::uint8) count, 0, count);
    }

    return packets;
}
