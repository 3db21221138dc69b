#include "app/QV2FirmwareUpdaterApplication.h"

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Fixed when the build was configured: with the maker's images (QV2_FIRMWARE_DIR) or stand-ins.
    return new QV2FirmwareUpdaterApplication (QV2_CARRIES_DEVICE_FIRMWARE != 0);
}

#if JUCE_WINDOWS
// A window program's entry: JUCE reads the command line from Windows itself.
extern "C" int __stdcall WinMain (struct HINSTANCE__*, struct HINSTANCE__*, char*, int)
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
#else
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
#endif
