#include "tests/awake/RecordingKeepAwakeLock.h"
#include "tests/ui/UpdateRig.h"
#include "tests/ui/XServer.h"

#include <gtest/gtest.h>

namespace
{
const juce::String smRegularTitle ("Important Firmware Update Information");
const juce::String smBrisenTitle ("Important Firmware Update Information (Brisen Mode)");
const juce::String smCompleteTitle ("Firmware Update Complete");
const juce::String smAbortTitle ("Firmware Update Aborted");

const juce::String smCompleteMessage ("Firmware has been sent to the device. \r\n"
                                      "1.Reset the unit when both screens say \"firmware update complete...\" and the right play button is blinking.\r\n"
                                      "2.Press the OK button after the unit has been reset");

bool LogHas (const UpdateRig& rig, const juce::String& line) { return rig.mLog.Count (line) > 0; }

bool HasAssets (const juce::StringArray& lines)
{
    for (auto& l : lines)
        if (l.contains ("Assets"))
            return true;

    return false;
}

void Click (UpdateRig& rig) { rig.GetUpdateButton().triggerClick(); }
} // namespace

TEST (MainWindowDialogs, InstructionDialogStartsTheChosenUpdateOrResets)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    struct Case
    {
        bool brisen;
        const char* answer;
    };

    for (const Case c : { Case { false, "OK" }, Case { false, "Cancel" }, Case { true, "OK" }, Case { true, "Cancel" } })
    {
        SCOPED_TRACE (juce::String (c.brisen ? "Brisen " : "regular ") + c.answer);

        if (c.brisen && ! XServer::HaveDisplay())
            GTEST_SKIP() << "the Brisen-mode key needs an X display";

        const auto keepAwake = std::make_shared<RecordingKeepAwakeLock::Record>();
        UpdateRig rig (true, std::make_unique<RecordingKeepAwakeLock> (keepAwake));
        XServer::PutOnDesktop (*rig.mComponent);

        int requestsWhenShown = -1, requestsWhenPressed = -1, keptAwakeWhenPressed = -1;
        bool keptAwakeWithCompletionBox = true;

        DialogDriver driver ([&] (const DialogDriver::Seen& seen)
                             { return seen.title == smCompleteTitle ? juce::String ("OK") : juce::String (c.answer); },
                             300);
        driver.onPress = [&] (const DialogDriver::Seen& seen)
        {
            if (seen.title.startsWith ("Important"))
            {
                requestsWhenPressed = rig.CountIdentityRequests();
                keptAwakeWhenPressed = keepAwake->taken;
            }

            if (seen.title == smCompleteTitle)
                keptAwakeWithCompletionBox = keepAwake->held;
        };

        // Give the poll a moment: with no answers from the device it keeps asking for versions.
        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return rig.CountIdentityRequests() >= 6; }));

        if (c.brisen)
        {
            XServer::SendKey (*rig.mComponent, (char) MainWindowComponent::smBrisenModeKey, true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            XServer::SendKey (*rig.mComponent, (char) MainWindowComponent::smBrisenModeKey, false);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        rig.mLog.Clear();
        juce::MessageManager::callAsync ([&]
                                         { requestsWhenShown = rig.CountIdentityRequests(); });
        Click (rig);

        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return ! driver.GetSeen().empty() && requestsWhenPressed >= 0; }));

        const auto instruction = driver.GetSeen().front();
        EXPECT_EQ (instruction.title, c.brisen ? smBrisenTitle : smRegularTitle);
        EXPECT_EQ (instruction.message, c.brisen ? MainWindowComponent::smBrisenModeUpdateText : MainWindowComponent::smUpdateText);
        EXPECT_EQ (instruction.buttons, juce::StringArray ("OK", "Cancel"));

        // The version search stopped before the box came up and stays off while it is up; the
        // computer is kept awake only once the answer is OK.
        EXPECT_EQ (requestsWhenPressed, requestsWhenShown);
        EXPECT_EQ (keptAwakeWhenPressed, 0);

        if (juce::String (c.answer) == "Cancel")
        {
            ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                              { return LogHas (rig, "Progress 0"); }));
            EXPECT_EQ (rig.mLog.Lines(), juce::StringArray ("Sending false", "Progress 0"));
            EXPECT_EQ (keepAwake->taken, 0);

            // The search resumes.
            const int before = rig.CountIdentityRequests();
            EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                              { return rig.CountIdentityRequests() > before; }));
            continue;
        }

        // The update runs to the completion box; dismissing it resets the controller.
        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return LogHas (rig, "Progress 0"); }));
        const auto lines = rig.mLog.Lines();

        EXPECT_EQ (lines[0], "AudioFirmware Waiting");
        EXPECT_EQ (lines[1], "GraphicsFirmware Waiting");
        EXPECT_EQ (lines[2], "ControlFirmware Waiting");
        EXPECT_EQ (lines.indexOf ("Progress 1"), lines.size() - 3);
        EXPECT_EQ (lines.indexOf ("Sending false"), lines.size() - 2);

        // Only the regular update sends the assets.
        EXPECT_EQ (HasAssets (lines), ! c.brisen);
        EXPECT_EQ (rig.mLog.Count ("Sending false"), 1);

        ASSERT_EQ (driver.GetSeen().size(), 2u);
        EXPECT_EQ (driver.GetSeen()[1].title, smCompleteTitle);
        EXPECT_EQ (driver.GetSeen()[1].message, smCompleteMessage);
        EXPECT_EQ (driver.GetSeen()[1].buttons, juce::StringArray ("OK"));

        EXPECT_TRUE (rig.GetUpdateButton().isEnabled());
        EXPECT_FALSE (rig.mController->IsUpdateInProgress());
        EXPECT_EQ (keepAwake->taken, 1);
        EXPECT_FALSE (keptAwakeWithCompletionBox) << "the update's end lets go, not the box's";
        EXPECT_FALSE (keepAwake->held);
    }
}

TEST (MainWindowDialogs, TheBrisenKeyCountsOnlyAsTheLastKeyAndOnlyWhileHeld)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    if (! XServer::HaveDisplay())
        GTEST_SKIP() << "needs an X display";

    UpdateRig rig;
    XServer::PutOnDesktop (*rig.mComponent);

    DialogDriver driver ([] (const DialogDriver::Seen&)
                         { return juce::String ("Cancel"); });

    const auto key = (char) MainWindowComponent::smBrisenModeKey;

    struct Step
    {
        const char* what;
        std::function<void()> keys;
        bool brisen;
    };

    const auto send = [&] (char letter, bool press, bool shift = false)
    {
        XServer::SendKey (*rig.mComponent, letter, press, shift);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    const Step steps[] = {
        { "no key", [] {}, false },
        { "the key, released", [&]
          { send (key, true); send (key, false); },
          true },
        { "nothing after a Brisen dialog", [] {}, false },
        { "the key, then another", [&]
          { send (key, true); send (key, false); send ('x', true); send ('x', false); },
          false },
        { "the key with Shift", [&]
          { send (key, true, true); send (key, false, true); },
          false },
        { "another key, then the key", [&]
          { send ('x', true); send ('x', false); send (key, true); send (key, false); },
          true },
        { "the key still held at the click", [&]
          { send (key, true); },
          true },
        { "a press offered while the key is up", [&]
          { send (key, false); rig.mComponent->keyPressed (juce::KeyPress (key, {}, key), rig.mComponent.get()); },
          false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.keys();

        const auto seenBefore = driver.GetSeen().size();
        Click (rig);
        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return driver.GetSeen().size() > seenBefore && DialogDriver::FindTopAlert() == nullptr; }));
        EXPECT_EQ (driver.GetSeen().back().title, step.brisen ? smBrisenTitle : smRegularTitle);
    }
}

TEST (MainWindowDialogs, OneAbortBoxPerAbortAndItsDismissalResets)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    UpdateRig rig (false);
    bool holdBoxes = true;
    DialogDriver driver ([&] (const DialogDriver::Seen&)
                         { return holdBoxes ? juce::String() : juce::String ("OK"); });

    // No device: OK on the instruction box starts an update that aborts at once, once per
    // missing image, three items each time.
    DialogDriver instructions ([] (const DialogDriver::Seen& seen)
                               { return seen.title.startsWith ("Important") ? juce::String ("OK") : juce::String(); });
    Click (rig);
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return LogHas (rig, "Sending true"); }));
    EXPECT_EQ (rig.mLog.Count ("ControlFirmware Aborted"), 5);

    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return DialogDriver::CountAlerts (smAbortTitle) == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (DialogDriver::CountAlerts (smAbortTitle), 1);
    EXPECT_FALSE (rig.GetUpdateButton().isEnabled());

    const auto seen = driver.GetSeen().back();
    EXPECT_EQ (seen.title, smAbortTitle);
    EXPECT_EQ (seen.message, "Firmware update has been aborted due to Midi Error");
    EXPECT_EQ (seen.buttons, juce::StringArray ("OK"));

    // More aborts while it is up open nothing more.
    rig.mComponent->UpdateStatusChanged (Controller::AudioFirmware, Controller::Aborted);
    rig.mComponent->UpdateStatusChanged ((Controller::Updates) 9, Controller::Aborted);
    EXPECT_EQ (DialogDriver::CountAlerts (smAbortTitle), 1);

    rig.mLog.Clear();
    holdBoxes = false;
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return DialogDriver::CountAlerts (smAbortTitle) == 0; }));
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return LogHas (rig, "Progress 0"); }));
    EXPECT_EQ (rig.mLog.Lines(), juce::StringArray ("Sending false", "Progress 0"));
    EXPECT_TRUE (rig.GetUpdateButton().isEnabled());
    EXPECT_FALSE (rig.mController->IsUpdateInProgress());

    // An abort after the dismissal gets a box of its own; an item outside the five still asks for it.
    holdBoxes = true;
    rig.mComponent->UpdateStatusChanged ((Controller::Updates) 9, Controller::Aborted);
    EXPECT_EQ (DialogDriver::CountAlerts (smAbortTitle), 1);
}

TEST (MainWindowDialogs, CompletionBoxOncePerFullProgressAndItClearsTheAbortFlag)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    UpdateRig rig;
    juce::String press;
    DialogDriver driver ([&] (const DialogDriver::Seen& seen)
                         { return seen.title == press ? juce::String ("OK") : juce::String(); });

    // Not quite 1.0 opens nothing.
    for (double value : { 0.9999999, 1.0000001, 0.5 })
        rig.mComponent->ProgressAmountChanged (value);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (DialogDriver::FindTopAlert(), nullptr);

    // An abort box, then a completion box over it.
    rig.mComponent->UpdateStatusChanged (Controller::ControlFirmware, Controller::Aborted);
    rig.mComponent->ProgressAmountChanged (1.0);
    EXPECT_EQ (DialogDriver::CountAlerts (smAbortTitle), 1);
    EXPECT_EQ (DialogDriver::CountAlerts (smCompleteTitle), 1);

    // Dismissing the completion box resets once and lets a new abort box come, though the first is still up.
    rig.mLog.Clear();
    press = smCompleteTitle;
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return DialogDriver::CountAlerts (smCompleteTitle) == 0 && LogHas (rig, "Progress 0"); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (rig.mLog.Count ("Sending false"), 1);

    press = {};
    rig.mComponent->UpdateStatusChanged (Controller::ControlFirmware, Controller::Aborted);
    EXPECT_EQ (DialogDriver::CountAlerts (smAbortTitle), 2);
}

TEST (MainWindowDialogs, AnotherProgramWritingToTheDeviceIsNamedAndNothingGoesOut)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    UpdateRig rig;
    DialogDriver driver ([] (const DialogDriver::Seen&)
                         { return juce::String ("OK"); });

    const auto onlyIdentityRequests = [&rig]
    { return rig.CountIdentityRequests() == (int) rig.GetPlatform().GetSentMessages().size(); };

    struct Case
    {
        std::vector<std::pair<const char*, const char*>> writers; // port, program
        const char* named;
    };

    // A program that writes to several ports is named once, in the order of the images' ports.
    const Case cases[] = {
        { { { "Qorvan mkII Audio", "PipeWire-RT-Event" } }, "PipeWire-RT-Event" },
        { { { "Qorvan mkII Control", "a2jmidid" }, { "Qorvan mkII Graphics", "PipeWire-RT-Event" }, { "Qorvan mkII Audio", "PipeWire-RT-Event" } },
          "PipeWire-RT-Event, a2jmidid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.named);

        for (const auto& [port, program] : c.writers)
            rig.GetPlatform().SetOtherWriter (port, program, true);

        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return rig.CountIdentityRequests() >= 6; }));
        rig.mLog.Clear();
        const auto seenBefore = driver.GetSeen().size();
        Click (rig);

        // The instructions, then the box, and back as after a dismissed box: no update, the button
        // enabled, the statuses untouched, the version search resumed.
        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return driver.GetSeen().size() == seenBefore + 2 && DialogDriver::FindTopAlert() == nullptr
                                                   && LogHas (rig, "Progress 0"); }));
        const auto box = driver.GetSeen().back();
        EXPECT_EQ (box.title, "Device In Use By Another Program");
        EXPECT_EQ (box.buttons, juce::StringArray ("OK"));
        EXPECT_EQ (box.message.fromFirstOccurrenceOf ("\r\n", false, false).upToFirstOccurrenceOf ("\r\n", false, false),
                   "Connected to the device: " + juce::String (c.named));

        if (c.writers.size() == 1)
        {
#if JUCE_LINUX
            const char* const toFree = "To free the device, close that program, or disconnect it from the device in its patchbay or with aconnect -d (aconnect -l lists the connections). Then press Update Firmware again.";
#else
            const char* const toFree = "To free the device, close that program. Then press Update Firmware again.";
#endif
            EXPECT_EQ (box.message, juce::String ("The firmware update has not started, and nothing has been sent to the device: another program is connected to send to the Velkor QorvanII, and its messages would go in between the firmware's.\r\n"
                                                  "Connected to the device: PipeWire-RT-Event\r\n")
                                        + toFree);
        }

        EXPECT_EQ (rig.mLog.Lines(), juce::StringArray ("Sending false", "Progress 0"));
        EXPECT_TRUE (rig.GetUpdateButton().isEnabled());
        EXPECT_FALSE (rig.mController->IsUpdateInProgress());

        const int before = rig.CountIdentityRequests();
        EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                          { return rig.CountIdentityRequests() > before; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (onlyIdentityRequests());

        for (const auto& [port, program] : c.writers)
            rig.GetPlatform().SetOtherWriter (port, program, false);
    }

    // With them gone, OK starts the update.
    rig.mLog.Clear();
    Click (rig);
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return driver.GetSeen().back().title == smCompleteTitle; }));
    EXPECT_EQ (rig.mLog.Lines()[0], "AudioFirmware Waiting");
    EXPECT_TRUE (LogHas (rig, "Progress 1"));
    EXPECT_FALSE (onlyIdentityRequests());
}
