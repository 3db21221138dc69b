#pragma once

#include "tools/emulator/EmulatedQorvan.h"

#include <functional>

/**
    What an emulator process tells the rehearsal about its device: DIR/report.json (per port:
    images verified, the pieces' sizes and arrival times, problems, identity requests and replies,
    and what the transport adds, also beside the ports) and DIR/N.bin (the bytes port N took).
*/
class EmulatorReport
{
public:
    using AddDetails = std::function<void (EmulatedQorvan::Processor port, juce::DynamicObject& details)>;
    using AddToReport = std::function<void (juce::DynamicObject& report)>;

    /** Waits until nothing has arrived for a moment (what is on its way comes first), then writes. */
    static bool Write (const EmulatedQorvan& device, const juce::File& directory, const AddDetails& addDetails, const AddToReport& addToReport = nullptr);

    /** What went wrong on a port, one line each: its images that did not verify, then its faults. */
    static juce::StringArray DescribeProblems (const EmulatedQorvan& device, EmulatedQorvan::Processor port);

private:
    static juce::var DescribePort (const EmulatedQorvan& device, EmulatedQorvan::Processor port, const AddDetails& addDetails);
    static juce::int64 CountBytes (const EmulatedQorvan& device);
};
