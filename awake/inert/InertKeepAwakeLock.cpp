#include "awake/inert/InertKeepAwakeLock.h"

void InertKeepAwakeLock::Acquire() {}

void InertKeepAwakeLock::Release() {}

juce::String InertKeepAwakeLock::Describe() const { return "nothing"; }
