#include "tools/simulator/EmulatedDeviceApplication.h"

namespace
{
bool standInBuild = false;
}

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new EmulatedDeviceApplication (! standInBuild);
}

int main (int argc, char* argv[])
{
    // Decided before the application exists: the catalogue's kind is fixed for its whole run.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--stand-in-build")
            standInBuild = true;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
