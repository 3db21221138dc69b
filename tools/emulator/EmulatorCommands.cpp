#include "tools/emulator/EmulatorCommands.h"

#include <iostream>
#include <string>

void EmulatorCommands::Run (EmulatedQorvan& device, const Hooks& hooks)
{
    std::cout << "ready" << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
        const auto words = juce::StringArray::fromTokens (juce::String (line), " ", "");
        const auto command = words[0];
        juce::String answer = "ok";

        if (command == "quit")
            break;

        if (command == "clear")
        {
            device.ClearRecords();

            if (hooks.clear != nullptr)
                hooks.clear();
        }
        else if (command == "unplug" && words.size() == 3 && juce::isPositiveAndBelow (words[1].getIntValue(), EmulatedQorvan::smNumProcessors))
        {
            device.UnplugAfterPieces ((EmulatedQorvan::Processor) words[1].getIntValue(), words[2].getIntValue(), true);
        }
        else if (command == "report" && words.size() >= 2)
        {
            const auto directory = juce::File (juce::String (line).fromFirstOccurrenceOf (" ", false, false));

            if (! EmulatorReport::Write (device, directory, hooks.addDetails, hooks.addToReport))
                answer = "error: cannot write the report";
        }
        else if (hooks.command == nullptr || ! hooks.command (words, answer))
        {
            answer = "error: unknown command " + juce::String (line).quoted();
        }

        std::cout << answer << std::endl;
    }
}
