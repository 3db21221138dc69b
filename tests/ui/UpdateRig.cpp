#include "tests/ui/UpdateRig.h"
#include "tests/MessageLoop.h"
#include "tests/ui/XServer.h"

//==============================================================================
void ReportLog::UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version)
{
    const juce::ScopedLock sl (mLock);
    mLines.add ("Version " + juce::String ((int) type) + " " + version);
}

void ReportLog::ProgressAmountChanged (const double& progress)
{
    const juce::ScopedLock sl (mLock);
    // Exactly 0 and exactly 1 by name; anything else with enough digits to tell it apart.
    mLines.add ("Progress " + (progress == 0.0 ? juce::String ("0") : progress == 1.0 ? juce::String ("1")
                                                                                      : juce::String (progress, 9)));
}

void ReportLog::SendingUpdateStatusChanged (bool sending)
{
    const juce::ScopedLock sl (mLock);
    mLines.add (sending ? "Sending true" : "Sending false");
}

void ReportLog::UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status)
{
    static const char* const items[] = { "ControlFirmware", "AudioFirmware", "AudioAssets", "GraphicsFirmware", "GraphicsAssets" };
    static const char* const statuses[] = { "Waiting", "Started", "Completed", "Sending", "Aborted" };

    const juce::ScopedLock sl (mLock);
    mLines.add (juce::String (items[item]) + " " + statuses[status]);
}

juce::StringArray ReportLog::Lines() const
{
    const juce::ScopedLock sl (mLock);
    return mLines;
}

void ReportLog::Clear()
{
    const juce::ScopedLock sl (mLock);
    mLines.clear();
}

int ReportLog::Count (const juce::String& line) const
{
    const juce::ScopedLock sl (mLock);
    int n = 0;

    for (auto& l : mLines)
        n += l == line ? 1 : 0;

    return n;
}

//==============================================================================
DialogDriver::DialogDriver (Answer answer, int holdMs)
    : mAnswer (std::move (answer)), mHoldMs (holdMs)
{
    startTimer (10);
}

DialogDriver::~DialogDriver() { stopTimer(); }

juce::AlertWindow* DialogDriver::FindTopAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;

    return nullptr;
}

int DialogDriver::CountAlerts (const juce::String& title)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    int n = 0;

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            n += alert->getName() == title ? 1 : 0;

    return n;
}

bool DialogDriver::FindsTheProgramsBoxes()
{
#if JUCE_MAC || JUCE_WINDOWS
    return false;
#else
    return true;
#endif
}

const char* const DialogDriver::smWhyNotHere = "on macOS and Windows the program's alert boxes are the system's own, which this test's "
                                               "driver (it finds and presses JUCE's AlertWindow) cannot see";

void DialogDriver::timerCallback()
{
    auto* alert = FindTopAlert();

    if (alert == nullptr)
        return;

    // A box is ours to handle once; a new box may reuse the address of the last one.
    if (alert != mCurrent.getComponent() || ! alert->getProperties().contains ("seen"))
    {
        alert->getProperties().set ("seen", true);
        mCurrent = alert;
        mFirstSeenAt = juce::Time::getMillisecondCounter();

        Seen seen;
        seen.title = alert->getName();

        // The box describes itself to accessibility as "<title>. <message>".
        seen.message = alert->getDescription().fromFirstOccurrenceOf (seen.title + ". ", false, false);

        juce::Array<juce::TextButton*> buttons;

        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                buttons.add (b);

        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b)
                   { return a->getX() < b->getX(); });

        for (auto* b : buttons)
            seen.buttons.add (b->getButtonText());

        mSeen.push_back (seen);
    }

    if (alert->getProperties().contains ("pressed") || juce::Time::getMillisecondCounter() - mFirstSeenAt < (juce::uint32) mHoldMs)
        return;

    const auto button = mAnswer (mSeen.back());

    if (button.isEmpty())
        return;

    alert->getProperties().set ("pressed", true);

    if (onPress)
        onPress (mSeen.back());

    alert->triggerButtonClick (button);
}

//==============================================================================
const juce::StringArray UpdateRig::smPorts { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };

UpdateRig::UpdateRig (bool devicePresent, std::unique_ptr<KeepAwakeLock> keepAwakeLock)
    : mMidiManager (std::make_unique<VirtualMidiPlatform>())
{
    // The boxes are windows.
    XServer::QuietErrors();

    struct Row
    {
        const char* port;
        const char* name;
    };

    const Row rows[] = {
        { "Qorvan mkII Audio", "Audio Application Firmware" },
        { "Qorvan mkII Graphics", "Graphics Application Firmware" },
        { "Qorvan mkII Graphics", "Graphics Assets" },
        { "Qorvan mkII Audio", "Audio Assets" },
        { "Qorvan mkII Control", "Control Firmware" },
    };

    juce::Array<unsigned char> bytes;
    bytes.add (0xf0);

    while (bytes.size() < 1400)
        bytes.add ((unsigned char) (bytes.size() % 0x7f));

    bytes.add (0xf7);

    for (const auto& row : rows)
        mFirmwareUpdates.add (new FirmwareUpdate (bytes.getRawDataPointer(), bytes.size(), 512u, 1, row.port, row.name));

    if (devicePresent)
        for (auto& port : smPorts)
        {
            GetPlatform().PlugInputDevice (port);
            GetPlatform().PlugOutputDevice (port);
        }

    mController = std::make_unique<Controller> (mMidiManager, mFirmwareUpdates, true, std::move (keepAwakeLock));
    mComponent = std::make_unique<MainWindowComponent> (mController.get());
    mController->AddListener (&mLog);
    mController->AddListener (mComponent.get());
}

UpdateRig::~UpdateRig()
{
    // Boxes still up are dismissed while the component and the controller are there to hear it.
    for (int i = 0; i < 10 && DialogDriver::FindTopAlert() != nullptr; ++i)
    {
        DialogDriver::FindTopAlert()->exitModalState (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The application's order: the controller goes before the component.
    mController.reset();
    mComponent.reset();
}

VirtualMidiPlatform& UpdateRig::GetPlatform() const
{
    return dynamic_cast<VirtualMidiPlatform&> (mMidiManager.GetPlatform());
}

int UpdateRig::CountIdentityRequests() const
{
    const std::vector<juce::uint8> request (Controller::smDeviceInquiryMessage, Controller::smDeviceInquiryMessage + 6);
    int n = 0;

    for (const auto& sent : GetPlatform().GetSentMessages())
        n += sent.bytes == request ? 1 : 0;

    return n;
}

juce::Button& UpdateRig::GetUpdateButton() const
{
    return *dynamic_cast<juce::Button*> (mComponent->getChildComponent (1));
}

bool UpdateRig::RunUntil (std::function<bool()> condition, int timeoutMs)
{
    return ::RunUntil (condition, timeoutMs);
}
