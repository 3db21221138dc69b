#include "midi/winmm/WinMmPortName.h"

const char* const WinMmPortName::smProductName = "Qorvan mkII";

namespace
{
// In the device's cable order, which is the order Windows numbers its ports in.
const char* const cables[] = { "Control", "Audio", "Graphics" };

juce::String Named (const char* cable)
{
    return juce::String (WinMmPortName::smProductName) + " " + cable;
}

/** The product name and what separates it from the rest taken off the front, if it is there. */
bool DropProduct (juce::String& name)
{
    const juce::String product (WinMmPortName::smProductName);

    if (! name.startsWith (product + " "))
        return false;

    name = name.substring (product.length()).trimStart();

    if (name.startsWith ("_ ") || name.startsWith ("- "))
        name = name.substring (2);

    return true;
}
} // namespace

// No one has seen what Windows names this device: the schemes are those Windows' USB audio driver
// and Windows MIDI Services are documented and reported to give other devices. Where a real
// device's names differ, this is the one place to change.
juce::String WinMmPortName::Map (const juce::String& windowsName, bool isInput)
{
    const juce::String product (smProductName);

    // The older scheme: the product for the first port, then "MIDIOUT2 (product)" and so on.
    if (windowsName == product)
        return Named (cables[0]);

    const juce::String prefix (isInput ? "MIDIIN" : "MIDIOUT");
    const auto suffix = " (" + product + ")";

    if (windowsName.startsWith (prefix) && windowsName.endsWith (suffix))
    {
        const auto number = windowsName.substring (prefix.length(), windowsName.length() - suffix.length());

        if (number.containsOnly ("0123456789") && juce::isPositiveAndBelow (number.getIntValue() - 2, 2) && ! number.startsWithChar ('0'))
            return Named (cables[number.getIntValue() - 1]);

        return windowsName;
    }

    // From the jacks' strings: "product jack", the jack string maybe holding the product again.
    auto rest = windowsName;

    if (! DropProduct (rest))
        return windowsName;

    DropProduct (rest);

    for (const auto* cable : cables)
        if (rest == cable)
            return Named (cable);

    // Cut short at WinMM's length: the start of one cable's name only.
    if (windowsName.length() == smMaxNameLength && rest.isNotEmpty())
    {
        const char* found = nullptr;

        for (const auto* cable : cables)
            if (juce::String (cable).startsWith (rest))
                found = found == nullptr ? cable : "";

        if (found != nullptr && *found != 0)
            return Named (found);
    }

    return windowsName;
}
