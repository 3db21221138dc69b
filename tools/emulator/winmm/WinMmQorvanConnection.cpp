#include "tools/emulator/winmm/WinMmQorvanConnection.h"

#include "StandInWinMmDriver.h"

#include <utility>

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

WinMmQorvanConnection::WinMmQorvanConnection (EmulatedQorvan& device)
    : mDevice (device)
{
    mDevice.SetTransport (this);
    const juce::ScopedLock sl (mLock);
    mDeviceNumber = Driver().AddDevice (outputNames, inputNames, [this] (int port, const BYTE* data, size_t size)
                                        { mDevice.ReceiveBytes ((EmulatedQorvan::Processor) port, data, (int) size); });
}

WinMmQorvanConnection::~WinMmQorvanConnection()
{
    Unplug (EmulatedQorvan::Control);

    // No call of the receiver may still be running once the model is let go.
    Driver().WaitUntilIdle();
    mDevice.SetTransport (nullptr);
}

std::string WinMmQorvanConnection::GetOutputName (EmulatedQorvan::Processor port)
{
    return outputNames[(size_t) port];
}

void WinMmQorvanConnection::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (mLock);

    if (mDeviceNumber != 0)
        Driver().SendFromDevice (mDeviceNumber, (int) port, { message.getRawData(), message.getRawData() + message.getRawDataSize() });
}

void WinMmQorvanConnection::Unplug (EmulatedQorvan::Processor)
{
    int device = 0;

    {
        const juce::ScopedLock sl (mLock);
        device = std::exchange (mDeviceNumber, 0);
    }

    if (device != 0)
        Driver().RemoveDevice (device);
}
