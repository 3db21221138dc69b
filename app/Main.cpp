#include "app/QV2FirmwareUpdaterApplication.h"

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QV2FirmwareUpdaterApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
