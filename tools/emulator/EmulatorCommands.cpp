#include "tools/emulator/EmulatorCommands.h"

#include <iostream>
#include <string>

void EmulatorCommands::Run (EmulatedQorvan& device, const EmulatorReport::AddDetails& addDetails)
{
    std::cout << "ready" << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
        const auto words = juce::StringArray::fromTokens (juce::String (line), " ", "");
        const auto command = words[0];

        if (command == "quit")
            break;

        if (command == "clear")
        {
            device.ClearRecords();
            std::cout << "ok" << std::endl;
        }
        else if (command == "unplug" && words.size() == 3 && juce::isPositiveAndBelow (words[1].getIntValue(), EmulatedQorvan::smNumProcessors))
        {
            device.UnplugAfterPieces ((EmulatedQorvan::Processor) words[1].getIntValue(), words[2].getIntValue(), true);
            std::cout << "ok" << std::endl;
        }
        else if (command == "report" && words.size() >= 2)
        {
            const auto written = EmulatorReport::Write (device, juce::File (juce::String (line).fromFirstOccurrenceOf (" ", false, false)), addDetails);
            std::cout << (written ? "ok" : "error: cannot write the report") << std::endl;
        }
        else
        {
            std::cout << "error: unknown command " << juce::String (line).quoted() << std::endl;
        }
    }
}
