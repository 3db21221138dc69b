/*
 * Lets a test wait while messages and timers keep being dispatched on its own thread.
 */
#include "tests/MessageLoop.h"

#include <juce_events/juce_events.h>

bool RunUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        // Short slices, so done() is asked again about every 2 ms.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void RunFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
