#include "Rehearsal.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    RehearsalOptions options;
    juce::String error;

    if (! options.Parse (arguments, error))
    {
        if (error.isNotEmpty())
            std::cerr << "rehearse: " << error << std::endl;

        std::cerr << RehearsalOptions::GetUsage() << std::endl;
        return error.isEmpty() ? 0 : 2;
    }

    // The message loop and timers, and no window.
    juce::ScopedJuceInitialiser_GUI juce;
    int status;

    {
        Rehearsal rehearsal (options);
        status = rehearsal.Run();
        std::cout << rehearsal.GetSummary() << std::endl;
    }

    return status;
}
