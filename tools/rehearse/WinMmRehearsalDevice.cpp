#include "WinMmRehearsalDevice.h"

#include "EmulatedRehearsalDevice.h"
#include "StandInWinMmDriver.h"
#include "midi/winmm/WinMmPlatform.h"
#include "tools/emulator/CaptureFiles.h"

const juce::StringArray WinMmRehearsalDevice::smDriverModes { "synchronous", "queued", "busy", "stalled", "unplugged" };

namespace
{
StandInWinMmDriver& Driver()
{
    return StandInWinMmDriver::Get();
}
} // namespace

WinMmRehearsalDevice::WinMmRehearsalDevice (const juce::String& driverMode)
    : mDriverMode (driverMode)
{
}

WinMmRehearsalDevice::~WinMmRehearsalDevice()
{
    Disconnect();
}

std::unique_ptr<MidiPlatform> WinMmRehearsalDevice::CreatePlatform()
{
    return std::make_unique<WinMmPlatform>();
}

bool WinMmRehearsalDevice::Connect (juce::String& error)
{
    if (! smDriverModes.contains (mDriverMode))
    {
        error = "the WinMM driver has no mode " + mDriverMode.quoted();
        return false;
    }

    // A buffer takes a millisecond on the bus, in the caller (Windows 11's layer) or on the
    // driver's thread; the busy driver says so for 20 ms after every 16 buffers.
    Driver().ResetFaults();
    Driver().SetMode (mDriverMode == "queued" ? StandInWinMmDriver::Mode::Queued
                                              : (mDriverMode == "busy" ? StandInWinMmDriver::Mode::Busy : StandInWinMmDriver::Mode::Synchronous));
    Driver().SetCallDelayMs (1);
    Driver().SetBusySpell (16, 20);

    // The old connection lets the model go before the new one takes it.
    mConnection.reset();
    mConnection = std::make_unique<WinMmQorvanConnection> (mDevice);
    return true;
}

void WinMmRehearsalDevice::Disconnect()
{
    mConnection.reset();
}

void WinMmRehearsalDevice::UnplugAfterPieces (const juce::String& portName, int pieces)
{
    EmulatedQorvan::Processor processor;

    if (EmulatedRehearsalDevice::FindProcessor (portName, processor))
        mDevice.UnplugAfterPieces (processor, pieces, true);
}

void WinMmRehearsalDevice::ClearRecords()
{
    mDevice.ClearRecords();
    Driver().ClearHanded();

    // The faults of the update itself, once the versions were read.
    if (mDriverMode == "stalled")
        Driver().SetMode (StandInWinMmDriver::Mode::Stalled);
    else if (mDriverMode == "unplugged")
        mDevice.UnplugAfterPieces (EmulatedQorvan::Audio, 300, true);
}

RehearsalDevice::PortRecord WinMmRehearsalDevice::GetRecord (const juce::String& portName)
{
    return EmulatedRehearsalDevice::RecordOf (mDevice, portName);
}

bool WinMmRehearsalDevice::CaptureHanded (const juce::File& directory, juce::String& error)
{
    const CaptureFiles files (directory);

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        const auto handed = Driver().GetHanded (WinMmQorvanConnection::GetOutputName ((EmulatedQorvan::Processor) i));
        const auto stem = EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i).fromLastOccurrenceOf (" ", false, false);

        if (! files.Write (stem + ".bin", handed.bytes.data(), handed.bytes.size(), error)
            || ! files.WriteSends (stem, handed.calls, error))
            return false;
    }

    return true;
}
