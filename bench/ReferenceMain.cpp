// The reference a benchmark sets the updater's figures beside: the same pieces to the same
// emulated device on the same virtual platform, on an absolute schedule from a thread of its own.
//
//   qv2-bench-reference [--mode regular|brisen]
//
// Prints one line of JSON in the rehearsal's shape: duration, nominal, ratio, and per port the
// gaps between pieces and the images the device verified. Exits 0 only if every image verified.

#include "bench/ReferenceSender.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tools/emulator/PieceGaps.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"
#include "tools/rehearse/RehearsalApplication.h"

#include <iostream>

namespace
{
juce::var DescribeGaps (const std::vector<EmulatedQorvan::Piece>& pieces)
{
    std::vector<double> times;

    for (const auto& piece : pieces)
        times.push_back (piece.timeMs);

    return PieceGaps::FromTimes (times).ToVar();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto mode = arguments.contains ("--mode") ? arguments[arguments.indexOf ("--mode") + 1] : juce::String ("regular");

    if (mode != "regular" && mode != "brisen")
    {
        std::cerr << "usage: qv2-bench-reference [--mode regular|brisen]" << std::endl;
        return 2;
    }

    const bool brisen = mode == "brisen";
    juce::ScopedJuceInitialiser_GUI juce;
    auto platform = std::make_unique<VirtualMidiPlatform>();
    auto& virtualPlatform = *platform;
    EmulatedQorvan device;
    RehearsalApplication application (std::move (platform));
    auto connection = std::make_unique<VirtualQorvanConnection> (virtualPlatform, device);

    ReferenceSender sender (virtualPlatform, application.GetFirmwareUpdates(), brisen);
    sender.startThread();

    while (sender.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const auto nominalSeconds = sender.GetNumTicks() * 0.006;
    auto* summary = new juce::DynamicObject();
    juce::var result (summary);
    summary->setProperty ("mode", mode);
    summary->setProperty ("sender", "reference");

    auto* ports = new juce::DynamicObject();
    summary->setProperty ("ports", juce::var (ports));
    bool allVerified = sender.GetNumFailedSends() == 0;

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        const auto processor = (EmulatedQorvan::Processor) i;
        int imagesExpected = 0;

        for (auto* update : application.GetFirmwareUpdates())
            if (update->GetDeviceName() == EmulatedQorvan::GetPortName (processor)
                && ! (brisen && update->GetFirmwareUpdateName().contains ("Assets")))
                ++imagesExpected;

        const auto pieces = device.GetPieces (processor);
        const auto verified = device.GetNumImagesVerified (processor);
        allVerified = allVerified && verified == imagesExpected;

        auto* port = new juce::DynamicObject();
        port->setProperty ("images_verified", verified);
        port->setProperty ("images_expected", imagesExpected);
        port->setProperty ("pieces", (int) pieces.size());
        port->setProperty ("gap_ms", DescribeGaps (pieces));
        ports->setProperty (EmulatedQorvan::GetPortName (processor), juce::var (port));
    }

    summary->setProperty ("duration_s", sender.GetDurationSeconds());
    summary->setProperty ("nominal_s", nominalSeconds);
    summary->setProperty ("ratio", sender.GetDurationSeconds() / nominalSeconds);
    summary->setProperty ("failed_sends", sender.GetNumFailedSends());
    summary->setProperty ("outcome", allVerified ? "completed" : "not every image was verified");

    connection.reset();
    std::cout << juce::JSON::toString (result, true) << std::endl;
    return allVerified ? 0 : 1;
}
