#include "tools/emulator/EmulatorReport.h"

juce::StringArray EmulatorReport::DescribeProblems (const EmulatedQorvan& device, EmulatedQorvan::Processor port)
{
    juce::StringArray problems;

    for (const auto& image : device.GetImages (port))
        if (! image.verified)
            problems.add ("image of kind " + juce::String (image.kind) + " at byte " + juce::String (image.offset) + " not verified"
                          + (image.problem.isNotEmpty() ? ": " + image.problem : juce::String()));

    for (const auto& fault : device.GetErrors())
        if (fault.port == port)
            problems.add (fault.what + " at byte " + juce::String (fault.offset));

    return problems;
}

juce::var EmulatorReport::DescribePort (const EmulatedQorvan& device, EmulatedQorvan::Processor processor, const AddDetails& addDetails)
{
    auto* port = new juce::DynamicObject();

    juce::Array<juce::var> pieces;

    for (const auto& piece : device.GetPieces (processor))
        pieces.add (juce::Array<juce::var> { piece.size, piece.timeMs });

    port->setProperty ("images_verified", device.GetNumImagesVerified (processor));
    port->setProperty ("pieces", pieces);
    port->setProperty ("problems", DescribeProblems (device, processor));
    port->setProperty ("identity_requests", device.GetNumIdentityRequests (processor));
    port->setProperty ("replies", device.GetNumRepliesSent (processor));

    if (addDetails != nullptr)
        addDetails (processor, *port);

    return juce::var (port);
}

juce::int64 EmulatorReport::CountBytes (const EmulatedQorvan& device)
{
    juce::int64 count = 0;

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
        for (const auto& piece : device.GetPieces ((EmulatedQorvan::Processor) i))
            count += piece.size;

    return count;
}

bool EmulatorReport::Write (const EmulatedQorvan& device, const juce::File& directory, const AddDetails& addDetails, const AddToReport& addToReport)
{
    auto last = CountBytes (device);

    for (int quietMs = 0; quietMs < 300;)
    {
        juce::Thread::sleep (50);
        const auto now = CountBytes (device);
        quietMs = now == last ? quietMs + 50 : 0;
        last = now;
    }

    if (! directory.createDirectory())
        return false;

    auto* report = new juce::DynamicObject();
    const juce::var owner (report);

    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
    {
        const auto processor = (EmulatedQorvan::Processor) i;
        const auto bytes = device.GetBytesReceived (processor);

        if (! directory.getChildFile (juce::String (i) + ".bin").replaceWithData (bytes.data(), bytes.size()))
            return false;

        report->setProperty (EmulatedQorvan::GetPortName (processor), DescribePort (device, processor, addDetails));
    }

    if (addToReport != nullptr)
        addToReport (*report);

    return directory.getChildFile ("report.json").replaceWithText (juce::JSON::toString (owner, true) + "\n");
}
