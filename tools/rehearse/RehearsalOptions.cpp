#include "RehearsalOptions.h"

juce::String RehearsalOptions::GetUsage()
{
    return "usage: rehearse [--mode regular|brisen] [--capture DIR] [--unplug PORT:PIECES] [--platform virtual|coremidi|winmm|wine|alsa|juce|usb]"
           " [--coremidi-call packets|events] [--winmm-driver synchronous|queued|busy|stalled|stalled-call|unplugged|held] [--device-command COMMAND]... [--replug]";
}

bool RehearsalOptions::Parse (const juce::StringArray& arguments, juce::String& error)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String value;

        if (argument.startsWith ("--") && argument.contains ("="))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }
        else if (argument.startsWith ("--") && argument != "--help" && argument != "--replug")
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }

            value = arguments[++i];
        }

        if (argument == "--mode")
        {
            if (value != "regular" && value != "brisen")
            {
                error = "--mode is regular or brisen, not " + value.quoted();
                return false;
            }

            mode = value;
        }
        else if (argument == "--platform")
        {
            platform = value;
        }
        else if (argument == "--coremidi-call")
        {
            if (value != "events" && value != "packets")
            {
                error = "--coremidi-call is events or packets, not " + value.quoted();
                return false;
            }

            coremidiCall = value;
        }
        else if (argument == "--winmm-driver")
        {
            winmmDriver = value;
        }
        else if (argument == "--device-command")
        {
            deviceCommands.add (value);
        }
        else if (argument == "--replug")
        {
            replug = true;
        }
        else if (argument == "--capture")
        {
            captureDirectory = value;
        }
        else if (argument == "--unplug")
        {
            // The port name may hold colons of its own: the count follows the last one.
            const auto port = value.upToLastOccurrenceOf (":", false, false);
            const auto pieces = value.fromLastOccurrenceOf (":", false, false);

            if (! value.contains (":") || port.isEmpty() || ! pieces.containsOnly ("0123456789") || pieces.isEmpty())
            {
                error = "--unplug takes PORT:PIECES, for example \"Qorvan mkII Audio:600\"";
                return false;
            }

            unplugPort = port;
            unplugAfterPieces = pieces.getIntValue();
        }
        else
        {
            error = argument == "--help" ? juce::String() : "unknown argument " + argument.quoted();
            return false;
        }
    }

    return true;
}
