#include "CoreMidiRehearsalDevice.h"

#include "EmulatedRehearsalDevice.h"
#include "midi/coremidi/CoreMidiPlatform.h"
#include "tools/emulator/CaptureFiles.h"

#if ! __APPLE__
    #include "StandInMidiServer.h"
#endif

#include <iostream>

CoreMidiRehearsalDevice::CoreMidiRehearsalDevice (bool packetListsOnly)
    : mPacketListsOnly (packetListsOnly)
{
}

CoreMidiRehearsalDevice::~CoreMidiRehearsalDevice()
{
    Disconnect();
}

std::unique_ptr<MidiPlatform> CoreMidiRehearsalDevice::CreatePlatform()
{
    return std::make_unique<CoreMidiPlatform> (mPacketListsOnly ? CoreMidiPlatform::Calls::PacketLists : CoreMidiPlatform::Calls::EventLists);
}

bool CoreMidiRehearsalDevice::Connect (juce::String& error)
{
    mClient = std::make_unique<CoreMidiQorvanClient> (mDevice);

    if (! mClient->IsOpen())
    {
        mClient.reset();
        error = "CoreMIDI made no client with the device's endpoints";
        return false;
    }

    return true;
}

void CoreMidiRehearsalDevice::Disconnect()
{
    mClient.reset();
}

void CoreMidiRehearsalDevice::UnplugAfterPieces (const juce::String& portName, int pieces)
{
    EmulatedQorvan::Processor processor;

    if (EmulatedRehearsalDevice::FindProcessor (portName, processor))
        mDevice.UnplugAfterPieces (processor, pieces, true);
}

void CoreMidiRehearsalDevice::ClearRecords()
{
    mDevice.ClearRecords();

#if ! __APPLE__
    StandInMidiServer::Get().ClearHanded();
#endif
}

RehearsalDevice::PortRecord CoreMidiRehearsalDevice::GetRecord (const juce::String& portName)
{
    return EmulatedRehearsalDevice::RecordOf (mDevice, portName);
}

bool CoreMidiRehearsalDevice::CaptureHanded (const juce::File& directory, juce::String& error)
{
#if __APPLE__
    juce::ignoreUnused (directory, error);
    std::cerr << "rehearse: what the platform hands to the MIDI server is kept on the CoreMIDI stand-in only" << std::endl;
    return true;
#else
    const CaptureFiles files (directory);

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        const auto portName = EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i);
        const auto handed = StandInMidiServer::Get().GetHanded (portName.toStdString());
        const auto stem = portName.fromLastOccurrenceOf (" ", false, false);
        juce::MemoryOutputStream out;

        if (mPacketListsOnly)
            out.write (handed.bytes.data(), handed.bytes.size());
        else
            for (auto word : handed.words)
                out.writeInt ((int) word);

        if (! files.Write (stem + (mPacketListsOnly ? ".bin" : ".ump"), out.getData(), out.getDataSize(), error)
            || ! files.WriteSends (stem, handed.sendSizes, error))
            return false;
    }

    return true;
#endif
}
