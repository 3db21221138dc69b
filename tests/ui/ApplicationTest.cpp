/*
 * Drives whole application objects over the virtual MIDI platform and checks what a user would
 * see: window, labels, boxes, quitting and a complete update. StartedApplication starts the
 * emulated edition, gives access to its parts and shuts it down in order. A typical test waits for
 * the device's versions, installs a DialogDriver before causing a box, then runs the message loop
 * until a condition holds. Tests that quit, and the long Brisen-mode run, happen in a child
 * process that reports through its exit code.
 */
#include "tests/awake/RecordingKeepAwakeLock.h"
#include "tests/ui/Pixels.h"
#include "tests/ui/PrivateDisplay.h"
#include "tests/ui/UpdateRig.h"
#include "tests/ui/XServer.h"
#include "tools/simulator/EmulatedDeviceApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The application objects are made and initialised here as JUCE's start-up would, within the test
// process. quit() ends the message loop for good, so whatever quits runs in a death-test child.

namespace
{
// Title and message are compared whole, so they must change together with the application's own
// text. The title also decides which box the drivers below answer.
const juce::String smQuitTitle ("Update In Progress");
const juce::String smQuitMessage ("Do you really want to quit ? Pressing OK will leave the device in an unusable state until a firmware update is sucessfully performed.");

/** An application over the virtual platform and the emulated device, started, and deleted at the end. */
struct StartedApplication
{
    // The defaults give an edition that carries the device firmware and has its device plugged in
    // almost at once. Tests that look at the state before that pass a longer time.
    explicit StartedApplication (const juce::String& commandLine = "--plug-after-ms 1",
                                 bool carriesDeviceFirmware = true,
                                 std::unique_ptr<KeepAwakeLock> keepAwakeLock = {})
    {
        XServer::QuietErrors();
        app = std::make_unique<EmulatedDeviceApplication> (carriesDeviceFirmware);

        // The lock has to be in place before initialise. Without one, the application keeps its
        // own.
        if (keepAwakeLock != nullptr)
            app->SetKeepAwakeLock (std::move (keepAwakeLock));

        app->initialise (commandLine);
    }

    ~StartedApplication()
    {
        // Boxes left open by a test are dismissed first, and the loop runs briefly after each so
        // that its callbacks finish while the application still exists. The bound of ten keeps a
        // box that returns each time from hanging the test.
        for (int i = 0; i < 10 && DialogDriver::FindTopAlert() != nullptr; ++i)
        {
            DialogDriver::FindTopAlert()->exitModalState (0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        // Shutdown comes before deletion, the order in which JUCE ends a program.
        app->shutdown();
        app.reset();
    }

    MainWindowComponent& Component() const { return *app->GetMainWindowComponent(); }

    // Labels are found by child index, so the order in which the component adds its children
    // matters here. The tests read 3 as the hardware status, 5 to 7 as the carried versions, 9 to
    // 11 as the device's versions and 15 to 17 as the progress texts, the last three groups in the
    // order Control, Audio, Graphics. An index that is not a label would give a null pointer.
    juce::String TextOf (int child) const
    {
        return dynamic_cast<juce::Label*> (Component().getChildComponent (child))->getText();
    }

    juce::Button& UpdateButton() const { return *dynamic_cast<juce::Button*> (Component().getChildComponent (1)); }

    /** What the device took on all three ports that was not an identity request. */
    size_t BytesBeyondIdentityRequests() const
    {
        size_t bytes = 0;

        // An identity request is six bytes long, so three requests and 18 bytes received on a port
        // leave 0. Any remainder is something else that was sent.
        for (auto port : { EmulatedQorvan::Control, EmulatedQorvan::Audio, EmulatedQorvan::Graphics })
            bytes += app->GetDevice().GetBytesReceived (port).size() - 6 * (size_t) app->GetDevice().GetNumIdentityRequests (port);

        return bytes;
    }

    // Also pins the Control version to the emulated device's older 0.0.3.9. The result is false if
    // the texts do not come in time, so callers have to check it.
    bool WaitForDevice() const
    {
        // The three processors answer one by one: wait for all of them.
        return UpdateRig::RunUntil ([this]
                                    { return TextOf (3) == "Hardware Detected" && TextOf (9).endsWith ("0.0.3.9")
                                             && TextOf (10).isNotEmpty() && TextOf (11).isNotEmpty(); });
    }

    std::unique_ptr<EmulatedDeviceApplication> app;
};

/** Starts a regular update with the device present and answers the quit question; the exit code says
    whether the loop was told to stop (1) or not (0). The computer is kept awake until the
    application is gone, as JUCE deletes it after the loop, or on while the update goes on. */
[[noreturn]] void QuitDuringUpdate (const char* answer)
{
    // The record is shared with the lock, so it can still be read after the application, and the
    // lock with it, is gone.
    const auto keepAwake = std::make_shared<RecordingKeepAwakeLock::Record>();
    StartedApplication started ("--plug-after-ms 1", true, std::make_unique<RecordingKeepAwakeLock> (keepAwake));
    // Failures are gathered in ok rather than asserted, because the parent sees nothing but the
    // exit code. Once ok is false, the later waits are skipped.
    bool ok = started.WaitForDevice();

    started.app->GetController()->PerformRegularUpdate();
    ok = ok && started.app->GetController()->IsUpdateInProgress() && keepAwake->held;

    DialogDriver driver ([answer] (const DialogDriver::Seen& seen)
                         { return seen.title == smQuitTitle ? juce::String (answer) : juce::String(); });

    // Posted rather than called, so that the request is handled inside the message loop that
    // RunUntil turns below.
    juce::MessageManager::callAsync ([&]
                                     { started.app->systemRequestedQuit(); });
    // Both parts are needed: before the box opens there is no alert either, so the second alone
    // would be true at once.
    ok = ok && UpdateRig::RunUntil ([&]
                                    { return ! driver.GetSeen().empty() && DialogDriver::FindTopAlert() == nullptr; });

    // Read before the application is taken down, so that it reflects the answer to the question
    // alone.
    const bool quitting = juce::MessageManager::getInstance()->hasStopMessageBeenSent();

    if (quitting)
    {
        // Still held after the loop was told to stop; it must be let go exactly once, and by the
        // time the application is deleted.
        ok = ok && keepAwake->held;
        started.app->shutdown();
        started.app.reset();
        ok = ok && ! keepAwake->held && keepAwake->released == 1;
    }
    else
    {
        ok = ok && keepAwake->held;
    }

    // Exit code 2 stands for a failed check, apart from the two outcomes. _Exit runs no
    // destructors, which matters after a quit: app is already null then, and the destructor of
    // started would use it.
    std::_Exit (ok ? (quitting ? 1 : 0) : 2);
}
} // namespace

// Uses the plain application on a virtual platform with no device added, so the hardware must be
// reported absent while the carried versions are already shown.
TEST (Application, StartsCentredWithTheCarriedVersionsAndNoDevice)
{
    XServer::QuietErrors();
    QV2FirmwareUpdaterApplication app (std::make_unique<VirtualMidiPlatform>(), true);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    app.initialise ({});
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    RecordProperty ("initialiseMs", juce::String (elapsed, 1).toStdString());

    // A window may not be active yet, or ever without a window manager, so the first top-level
    // window serves instead.
    auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow() != nullptr
                                                            ? juce::TopLevelWindow::getActiveTopLevelWindow()
                                                            : juce::TopLevelWindow::getTopLevelWindow (0));
    ASSERT_NE (window, nullptr);

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Velkor QorvanII Firmware Updater");
    EXPECT_EQ (window->getName(), app.getApplicationName());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xffd3d3d3));
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());

    const int flags = window->getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsResizable, 0);

    // The content is the component, at its own size, and the window is centred on the main display.
    auto* content = dynamic_cast<MainWindowComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    // The component sits at the origin with its fixed size, and the window's local bounds equal
    // it, as the title bar is drawn by the system outside them.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 500, 452));
    EXPECT_EQ (window->getLocalBounds(), content->getBounds());

    // The user area leaves out panels and task bars. One pixel of tolerance allows for rounding
    // when sizes are halved.
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getScreenBounds().getCentreX(), display.getCentreX(), 1);
    EXPECT_NEAR (window->getScreenBounds().getCentreY(), display.getCentreY(), 1);

    // Registered with the controller: the carried versions are there, the hardware is absent.
    const auto label = [content] (int child)
    { return dynamic_cast<juce::Label*> (content->getChildComponent (child))->getText(); };

    EXPECT_EQ (label (5), "QorvanII Control: 0.0.4.1");
    EXPECT_EQ (label (6), "QorvanII Audio: 0.3.2.7");
    EXPECT_EQ (label (7), "QorvanII Graphics: 0.3.2.7");
    EXPECT_EQ (label (3), "Hardware Not Detected");

    // The light grey never shows: the content covers the client area.
    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    // The point lies in the lower middle of the 500 by 452 area. The window's own background
    // colour there would mean that the content does not cover it.
    EXPECT_NE (image.getPixelAt (250, 400), juce::Colour (0xffd3d3d3));

    app.shutdown();
}

TEST (Application, EmulatedEditionSaysSoAndPlugsTheDeviceInAMomentAfterStart)
{
    // 300 ms leaves time to check the state without a device, in which the label for its version
    // is hidden, before the device appears.
    StartedApplication started ("--plug-after-ms 300");

    EXPECT_EQ (started.app->GetMainWindow()->getName(), "Velkor QorvanII Firmware Updater (emulated device)");
    EXPECT_EQ (started.TextOf (3), "Hardware Not Detected");
    EXPECT_FALSE (started.Component().getChildComponent (9)->isVisible());

    // Older versions before an update.
    ASSERT_TRUE (started.WaitForDevice());
    EXPECT_EQ (started.TextOf (10), "QorvanII Audio: 0.3.1.4");
    EXPECT_EQ (started.TextOf (11), "QorvanII Graphics: 0.3.1.4");
    EXPECT_TRUE (started.Component().getChildComponent (10)->isVisible());
}

TEST (Application, OnlyABuildWithTheDeviceFirmwareShowsTheInstructionsAndSends)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    struct Case
    {
        bool carriesDeviceFirmware;
        const char* title;
        juce::String box;
    };

    // Both rows click the same button. Without the device firmware a refusal box must come and
    // nothing may be sent; with it, the instructions come and OK starts the transfer.
    const Case cases[] = {
        { false, "Velkor QorvanII Firmware Updater (emulated device) (stand-in build, no device firmware)", MainWindowComponent::smNoFirmwareTitle },
        { true, "Velkor QorvanII Firmware Updater (emulated device)", "Important Firmware Update Information" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.carriesDeviceFirmware ? "the device's firmware" : "stand-ins");
        StartedApplication started ("--plug-after-ms 1", c.carriesDeviceFirmware);
        EXPECT_EQ (started.app->GetMainWindow()->getName(), c.title);
        ASSERT_TRUE (started.WaitForDevice());

        // Installed before the click, so that it is there when the box opens.
        DialogDriver driver ([] (const DialogDriver::Seen&)
                             { return juce::String ("OK"); });
        started.UpdateButton().triggerClick();
        ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                          { return ! driver.GetSeen().empty() && DialogDriver::FindTopAlert() == nullptr; }));

        const auto seen = driver.GetSeen();
        // Exactly one box: a second one after OK would fail here.
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_EQ (seen.front().title, c.box);

        if (c.carriesDeviceFirmware)
        {
            // More than 5120 bytes beyond the identity requests shows that image data is flowing.
            // The rest of the transfer is not awaited; the destructor shuts the application down
            // in the middle of it.
            EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                              { return started.BytesBeyondIdentityRequests() > 10 * 512; }));
            continue;
        }

        EXPECT_EQ (seen.front().message, MainWindowComponent::smNoFirmwareText);
        EXPECT_TRUE (seen.front().message.contains ("-DQV2_FIRMWARE_DIR="));
        EXPECT_EQ (seen.front().buttons, juce::StringArray ("OK"));

        // The controller refuses as well, whoever asks it.
        started.app->GetController()->PerformRegularUpdate();
        // Both ways to start an update are tried, so that a check in the button's handler alone
        // would not be enough to pass.
        started.app->GetController()->PerofrmBrisenModeUpdate();
        EXPECT_FALSE (started.app->GetController()->IsUpdateInProgress());

        // Given the time a transfer would have taken to start, nothing but identity requests came.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        // Shows that the device was being reached at all; without it, the zero below could simply
        // mean that nothing was connected.
        EXPECT_GT (started.app->GetDevice().GetNumIdentityRequests (EmulatedQorvan::Audio), 0);
        EXPECT_EQ (started.BytesBeyondIdentityRequests(), 0u);
        EXPECT_TRUE (started.UpdateButton().isEnabled());
    }
}

TEST (Application, AClickOnUpdateFirmwareAtOnceAfterTheWindowIsMappedOpensTheInstructions)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    if (! XServer::HaveDisplay())
        GTEST_SKIP() << "needs an X display";

    // This test does not wait for a device: the instructions are expected as soon as the window
    // can be clicked.
    StartedApplication started ("--plug-after-ms -1");
    auto& window = *started.app->GetMainWindow();
    auto& button = started.UpdateButton();
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return XServer::IsMapped (window); },
                                      10000));

    DialogDriver driver ([] (const DialogDriver::Seen&)
                         { return juce::String ("Cancel"); });
    // A real X event sent to the window, so the button's centre is converted to window
    // coordinates. No loop time is given between the mapping and the click, as that gap is what
    // the test is about.
    XServer::SendClick (window, window.getLocalPoint (&button, button.getLocalBounds().getCentre()));
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return ! driver.GetSeen().empty(); },
                                      5000));
    EXPECT_EQ (driver.GetSeen().front().title, "Important Firmware Update Information");
}

TEST (Application, QuitWithoutAnUpdateEndsAtOnce)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    // In this style the child starts the test program afresh instead of continuing a fork, so it
    // does not inherit locks held by threads that do not exist in it. The lines above the death
    // test run again in the child.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The stop flag is read straight after the request, before the loop runs, so the quit must
    // take effect at once. The loop then gets 100 ms in which an unwanted question could appear.
    // Exit code 1 means that it quit without asking.
    EXPECT_EXIT (
        {
            StartedApplication started;
            DialogDriver driver ([] (const DialogDriver::Seen&)
                                 { return juce::String ("Cancel"); });
            started.app->systemRequestedQuit();
            const bool quitting = juce::MessageManager::getInstance()->hasStopMessageBeenSent();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            std::_Exit (quitting && driver.GetSeen().empty() ? 1 : 0);
        },
        ::testing::ExitedWithCode (1),
        "");
}

TEST (Application, QuitDuringAnUpdateAsksAndYesQuits)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Code 1 needs both the quit and every check in QuitDuringUpdate to succeed; a failed check
    // gives 2.
    EXPECT_EXIT (QuitDuringUpdate ("Yes"), ::testing::ExitedWithCode (1), "");
}

// Runs in the test process itself, since Cancel must not stop the message loop.
TEST (Application, QuitDuringAnUpdateAsksAndCancelGoesOn)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    StartedApplication started;
    ASSERT_TRUE (started.WaitForDevice());
    started.app->GetController()->PerformRegularUpdate();

    DialogDriver driver ([] (const DialogDriver::Seen& seen)
                         { return seen.title == smQuitTitle ? juce::String ("Cancel") : juce::String(); });

    // Through the window's close button, as the user would.
    juce::MessageManager::callAsync ([&]
                                     { started.app->GetMainWindow()->closeButtonPressed(); });
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return ! driver.GetSeen().empty() && DialogDriver::FindTopAlert() == nullptr; }));

    const auto seen = driver.GetSeen().front();
    EXPECT_EQ (seen.title, smQuitTitle);
    EXPECT_EQ (seen.message, smQuitMessage);
    EXPECT_EQ (seen.buttons, juce::StringArray ("Yes", "Cancel"));

    // After Cancel nothing may have changed: no stop message, the window still shown and the
    // update still running.
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_TRUE (started.app->GetMainWindow()->isVisible());
    EXPECT_TRUE (started.app->GetController()->IsUpdateInProgress());

    // The transfer goes on.
    const auto pieces = started.app->GetDevice().GetPieces (EmulatedQorvan::Audio).size();
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return started.app->GetDevice().GetPieces (EmulatedQorvan::Audio).size() > pieces + 10; }));
}

namespace
{
/** The whole Brisen-mode update as the user makes it; run alone on a display of its own. */
void BrisenUpdateFromStartToFinish()
{
    StartedApplication started ("--plug-after-ms 200");
    auto& component = started.Component();
    auto& window = *started.app->GetMainWindow();
    auto& device = started.app->GetDevice();
    // In the component's own coordinates, near its lower left corner. The red is read before the
    // loop has run for the device, the green once its versions are shown.
    const auto ledCentre = juce::Point<int> (16, 423);

    EXPECT_TRUE (Pixels::Near (Pixels::Snapshot (component).getPixelAt (ledCentre.x, ledCentre.y), juce::Colour (217, 24, 5), 8));

    // The LED turns green and the device's versions appear.
    ASSERT_TRUE (started.WaitForDevice());
    EXPECT_TRUE (Pixels::Near (Pixels::Snapshot (component).getPixelAt (ledCentre.x, ledCentre.y), juce::Colour (51, 242, 7), 8));
    EXPECT_EQ (started.TextOf (10), "QorvanII Audio: 0.3.1.4");

    // Activated, the window hands the keyboard focus to a button of the component (nobody has
    // clicked anything), so the Brisen-mode key pressed on the window reaches the component.
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return component.isParentOf (juce::Component::getCurrentlyFocusedComponent()); },
                                      10000));

    // The key is pressed and released, with loop time after each so that the event is handled. The
    // button is clicked after the release, so the mode has to outlast the key press.
    XServer::SendKey (window, (char) MainWindowComponent::smBrisenModeKey, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    XServer::SendKey (window, (char) MainWindowComponent::smBrisenModeKey, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const juce::String brisenTitle ("Important Firmware Update Information (Brisen Mode)");
    DialogDriver driver ([&] (const DialogDriver::Seen&)
                         { return juce::String ("OK"); },
                         100);
    started.UpdateButton().triggerClick();
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return ! driver.GetSeen().empty() && DialogDriver::FindTopAlert() == nullptr; }));
    // The title is the proof that the key switched the mode, as an ordinary update shows the same
    // title without the suffix.
    ASSERT_EQ (driver.GetSeen().front().title, brisenTitle);

    // The bar fills while the three images go out.
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return ! started.UpdateButton().isEnabled(); }));
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return started.TextOf (16).contains ("Audio Firmware Started"); }));

    auto& bar = *component.getChildComponent (13);
    // A point near the left end of the bar: opaque once the fill has reached it, and fully
    // transparent again when the bar is emptied at the end.
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return Pixels::Snapshot (bar).getPixelAt (10, 12).getAlpha() == 255; }));

    // The completion box comes and is confirmed; its dismissal enables the button and empties the bar.
    ASSERT_TRUE (UpdateRig::RunUntil ([&]
                                      { return driver.GetSeen().back().title == "Firmware Update Complete" && DialogDriver::FindTopAlert() == nullptr && started.UpdateButton().isEnabled(); },
                                      180000));

    const auto seen = driver.GetSeen();
    // The completion box directly follows the instructions, so no abort or other box came between
    // them.
    EXPECT_EQ (seen[seen.size() - 2].title, brisenTitle);
    EXPECT_EQ (seen.back().title, "Firmware Update Complete");

    EXPECT_EQ (started.TextOf (15), "QorvanII Control: Control Firmware Completed");
    EXPECT_EQ (started.TextOf (16), "QorvanII Audio: Audio Firmware Completed");
    EXPECT_EQ (started.TextOf (17), "QorvanII Graphics: Graphics Firmware Completed");

    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return Pixels::Snapshot (bar).getPixelAt (10, 12).getAlpha() == 0; }));

    // The device verified every image it was sent, and only those of the Brisen mode came.
    EXPECT_TRUE (device.GetErrors().empty());
    EXPECT_TRUE (device.HasVerified (EmulatedQorvan::Audio, EmulatedQorvan::Application));
    EXPECT_TRUE (device.HasVerified (EmulatedQorvan::Graphics, EmulatedQorvan::Application));
    EXPECT_TRUE (device.HasVerified (EmulatedQorvan::Control, EmulatedQorvan::ControlFirmware));

    for (auto port : { EmulatedQorvan::Control, EmulatedQorvan::Audio, EmulatedQorvan::Graphics })
    {
        // One image per port rules out the audio and graphics assets, which would go to the Audio
        // and Graphics ports as second images.
        EXPECT_EQ (device.GetImages (port).size(), 1u) << port;
        EXPECT_EQ (device.GetNumImagesVerified (port), 1) << port;
    }

    // After the reset the search resumes and the updated device reports the carried versions.
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return started.TextOf (9) == "QorvanII Control: 0.0.4.1"; }));
    EXPECT_TRUE (UpdateRig::RunUntil ([&]
                                      { return started.TextOf (10) == "QorvanII Audio: 0.3.2.7"; }));
}
} // namespace

TEST (EmulatedEdition, BrisenUpdateFromStartToFinish)
{
    if (! DialogDriver::FindsTheProgramsBoxes())
        GTEST_SKIP() << DialogDriver::smWhyNotHere;

    // A display of its own keeps the keyboard focus and the sent key events apart from other
    // windows. It lives until the child has finished.
    PrivateDisplay display;

    if (! display.IsRunning())
        GTEST_SKIP() << "needs Xvfb";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child's own failures are written to its output, shown here if it exits otherwise.
    EXPECT_EXIT (
        {
            BrisenUpdateFromStartToFinish();
            std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode (0),
        "");
}
