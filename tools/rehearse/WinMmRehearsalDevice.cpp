#include "WinMmRehearsalDevice.h"

#include "CaptureFiles.h"
#include "EmulatedRehearsalDevice.h"
#include "StandInWinMmDriver.h"
#include "midi/winmm/WinMmPlatform.h"

const juce::StringArray WinMmRehearsalDevice::smDriverModes { "synchronous", "queued", "busy", "stalled", "unplugged" };

namespace
{
// As Windows' USB audio driver names the ports, in the cable order.
const std::vector<std::string> outputNames { "Qorvan mkII", "MIDIOUT2 (Qorvan mkII)", "MIDIOUT3 (Qorvan mkII)" };
const std::vector<std::string> inputNames { "Qorvan mkII", "MIDIIN2 (Qorvan mkII)", "MIDIIN3 (Qorvan mkII)" };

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

    mDevice.SetTransport (this);
    const juce::ScopedLock sl (mLock);
    mDeviceNumber = Driver().AddDevice (outputNames, inputNames, [this] (int port, const BYTE* data, size_t size)
                                        { mDevice.ReceiveBytes ((EmulatedQorvan::Processor) port, data, (int) size); });
    return true;
}

void WinMmRehearsalDevice::Disconnect()
{
    Unplug (EmulatedQorvan::Control);
    Driver().WaitUntilIdle();
    mDevice.SetTransport (nullptr);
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
        const auto handed = Driver().GetHanded (outputNames[(size_t) i]);
        const auto stem = EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i).fromLastOccurrenceOf (" ", false, false);

        if (! files.Write (stem + ".bin", handed.bytes.data(), handed.bytes.size(), error)
            || ! files.WriteSends (stem, handed.calls, error))
            return false;
    }

    return true;
}

void WinMmRehearsalDevice::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (mLock);

    if (mDeviceNumber != 0)
        Driver().SendFromDevice (mDeviceNumber, (int) port, { message.getRawData(), message.getRawData() + message.getRawDataSize() });
}

// The device has its ports on one USB function: any of them going takes all three.
void WinMmRehearsalDevice::Unplug (EmulatedQorvan::Processor)
{
    int device = 0;

    {
        const juce::ScopedLock sl (mLock);
        device = std::exchange (mDeviceNumber, 0);
    }

    if (device != 0)
        Driver().RemoveDevice (device);
}
