#include "EmulatedRehearsalDevice.h"
#include "tools/emulator/EmulatorReport.h"

EmulatedRehearsalDevice::EmulatedRehearsalDevice() = default;

EmulatedRehearsalDevice::~EmulatedRehearsalDevice()
{
    Disconnect();
}

std::unique_ptr<MidiPlatform> EmulatedRehearsalDevice::CreatePlatform()
{
    jassert (mPlatform == nullptr);
    auto platform = std::make_unique<VirtualMidiPlatform>();
    mPlatform = platform.get();
    return platform;
}

bool EmulatedRehearsalDevice::Connect (juce::String& error)
{
    if (mPlatform == nullptr)
    {
        error = "the platform has not been made";
        return false;
    }

    mConnection = std::make_unique<VirtualQorvanConnection> (*mPlatform, mDevice);
    return true;
}

void EmulatedRehearsalDevice::Disconnect()
{
    mConnection.reset();
}

void EmulatedRehearsalDevice::UnplugAfterPieces (const juce::String& portName, int pieces)
{
    EmulatedQorvan::Processor processor;

    if (FindProcessor (portName, processor))
        mDevice.UnplugAfterPieces (processor, pieces, true);
}

void EmulatedRehearsalDevice::ClearRecords()
{
    mDevice.ClearRecords();
}

RehearsalDevice::PortRecord EmulatedRehearsalDevice::GetRecord (const juce::String& portName)
{
    return RecordOf (mDevice, portName);
}

RehearsalDevice::PortRecord EmulatedRehearsalDevice::RecordOf (const EmulatedQorvan& device, const juce::String& portName)
{
    PortRecord record;
    EmulatedQorvan::Processor processor;

    if (! FindProcessor (portName, processor))
        return record;

    record.bytes = device.GetBytesReceived (processor);
    record.imagesVerified = device.GetNumImagesVerified (processor);

    for (const auto& piece : device.GetPieces (processor))
        record.pieces.push_back ({ piece.size, piece.timeMs });

    record.problems = EmulatorReport::DescribeProblems (device, processor);

    return record;
}

bool EmulatedRehearsalDevice::FindProcessor (const juce::String& portName, EmulatedQorvan::Processor& processor)
{
    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        if (EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i) == portName)
        {
            processor = (EmulatedQorvan::Processor) i;
            return true;
        }
    }

    return false;
}
