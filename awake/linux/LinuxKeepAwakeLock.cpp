#include "awake/linux/LinuxKeepAwakeLock.h"

LinuxKeepAwakeLock::LinuxKeepAwakeLock (const juce::String& who,
                                        const juce::String& why,
                                        const juce::String& systemBusAddress,
                                        const juce::String& sessionBusAddress,
                                        int timeoutMs)
    : mWho (who),
      mWhy (why),
      mLogind (systemBusAddress, timeoutMs),
      mSession (sessionBusAddress, timeoutMs)
{
}

LinuxKeepAwakeLock::~LinuxKeepAwakeLock()
{
    Release();
}

void LinuxKeepAwakeLock::Acquire()
{
    if (mHeld)
        return;

    mHeld = true;
    mLogindWhat = mLogind.Take (mWho, mWhy);
    mSession.Take (mWho, mWhy);
}

void LinuxKeepAwakeLock::Release()
{
    if (! mHeld)
        return;

    mHeld = false;
    mLogind.Release();
    mSession.Release();
    mLogindWhat.clear();
}

juce::String LinuxKeepAwakeLock::Describe() const
{
    juce::StringArray granted;

    if (mLogindWhat.isNotEmpty())
        granted.add ("logind " + mLogindWhat);

    if (GetSessionService() == SessionInhibitor::Service::GnomeSession)
        granted.add ("gnome-session suspend:idle");
    else if (GetSessionService() == SessionInhibitor::Service::Portal)
        granted.add ("portal suspend:idle");

    return granted.isEmpty() ? juce::String ("nothing") : granted.joinIntoString (", ");
}
