#include "engine/Controller.h"
#include "ControllerRecorder.h"
#include "EngineTestSupport.h"
#include "app/QV2FirmwareUpdaterApplication.h"
#include "tests/EmulatedDeviceRig.h"
#include "tests/awake/RecordingKeepAwakeLock.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

#include <gtest/gtest.h>

using namespace EngineTestSupport;
using Lines = std::vector<std::string>;

namespace
{
const juce::String controlPort ("Qorvan mkII Control");
const juce::String audioPort ("Qorvan mkII Audio");
const juce::String graphicsPort ("Qorvan mkII Graphics");
const juce::StringArray portNames { controlPort, audioPort, graphicsPort };

using Processor = EmulatedQorvan::Processor;

Processor ProcessorOf (const juce::String& port)
{
    return port == controlPort ? EmulatedQorvan::Control : port == audioPort ? EmulatedQorvan::Audio
                                                                             : EmulatedQorvan::Graphics;
}

std::string Join (const Lines& lines)
{
    std::string joined;

    for (const auto& line : lines)
        joined += "  " + line + "\n";

    return joined;
}

/** The progress reports of an update in which so many chunks were counted. */
Lines ExpectedProgress (int counted, int total, bool completed)
{
    Lines progress;

    for (int sent = 20; sent <= counted; sent += 20)
        progress.push_back (ControllerRecorder::Progress (sent, total));

    if (completed)
        progress.push_back (ControllerRecorder::Progress (1, 1));

    return progress;
}

Lines OnlyProgress (const Lines& lines)
{
    Lines kept;

    for (const auto& line : lines)
        if (line.rfind ("progress ", 0) == 0)
            kept.push_back (line);

    return kept;
}

Lines WithoutAnyProgress (const Lines& lines)
{
    Lines kept;

    for (const auto& line : lines)
        if (line.rfind ("progress ", 0) != 0)
            kept.push_back (line);

    return kept;
}

Lines Concat (std::initializer_list<Lines> parts)
{
    Lines all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

const Lines waiting { "AudioFirmware Waiting", "GraphicsFirmware Waiting", "ControlFirmware Waiting" };
const Lines started { "AudioFirmware Started", "GraphicsFirmware Started", "ControlFirmware Started" };
const Lines aborted { "AudioFirmware Aborted", "GraphicsFirmware Aborted", "ControlFirmware Aborted" };

/** The end of the two application transfers of the regular mode. They run side by side and
    either may report first; when the audio one ends while the graphics port still has chunks to
    go, the audio assets go first. */
const std::vector<Lines> applicationEnds {
    { "AudioFirmware Completed", "GraphicsAssets Started", "GraphicsFirmware Completed", "AudioAssets Started" },
    { "GraphicsFirmware Completed", "GraphicsAssets Started", "AudioFirmware Completed", "AudioAssets Started" },
    { "AudioFirmware Completed", "AudioAssets Started", "GraphicsFirmware Completed", "GraphicsAssets Started" },
};

/** Whether lines are head, one of the middles, then tail. */
bool IsOneOf (const Lines& lines, const Lines& head, const std::vector<Lines>& middles, const Lines& tail)
{
    for (const auto& middle : middles)
        if (lines == Concat ({ head, middle, tail }))
            return true;

    return false;
}

class ControllerTest : public ::testing::Test,
                       public EmulatedDeviceRig
{
protected:
    ControllerTest()
        : EmulatedDeviceRig (unplugged),
          catalogueImages (catalogue, 25, 25, 30, 30, 5)
    {
    }

    void MakeController (juce::OwnedArray<FirmwareUpdate>& updates)
    {
        keepAwake = std::make_shared<RecordingKeepAwakeLock::Record>();
        EmulatedDeviceRig::MakeController (updates, true, std::make_unique<RecordingKeepAwakeLock> (keepAwake));
        controller->AddListener (&recorder);
    }

    void MakeController() { MakeController (catalogue); }

    /** Before the controller is made: images of other numbers of chunks. */
    void UseCatalogue (int audioApp, int graphicsApp, int graphicsAssets, int audioAssets, int control)
    {
        jassert (controller == nullptr);
        catalogueImages = SmallCatalogue (catalogue, audioApp, graphicsApp, graphicsAssets, audioAssets, control);
    }

    /** A new controller, a new device, and no port left open from before. */
    void StartAfresh()
    {
        controller.reset();

        for (const auto& name : portNames)
        {
            manager->RemoveMidiInputDevice (name);
            manager->RemoveMidiOutputDevice (name);
        }

        connection->UnplugAll();
        MakeDevice (false);
        recorder.Clear();
    }

    /** Whether all three processors have told their versions. */
    bool HaveAllVersions() const
    {
        bool control = false, audio = false, graphics = false;

        for (const auto& line : recorder.GetLines (false))
        {
            control = control || line.rfind ("device Control ", 0) == 0;
            audio = audio || line.rfind ("device Audio ", 0) == 0;
            graphics = graphics || line.rfind ("device Graphics ", 0) == 0;
        }

        return control && audio && graphics;
    }

    /** Plugs the device in and waits for the three versions; afterwards the recorder and the
        device's records are empty, and the device expects the catalogue's images. */
    void PlugInAndIdentify()
    {
        if (controller == nullptr)
            MakeController();

        catalogueImages.ExpectOn (*device);
        connection->Plug();
        ASSERT_TRUE (RunUntil ([&]
                               { return HaveAllVersions(); }));
        recorder.Clear();
        device->ClearRecords();
    }

    int PiecesOn (const juce::String& port) const { return (int) device->GetPieces (ProcessorOf (port)).size(); }
    std::vector<juce::uint8> ReceivedOn (const juce::String& port) const { return device->GetBytesReceived (ProcessorOf (port)); }
    int VerifiedOn (const juce::String& port) const { return device->GetNumImagesVerified (ProcessorOf (port)); }

    /** Every fault the device found, on any port. */
    juce::StringArray Faults() const
    {
        juce::StringArray faults;

        for (const auto& name : portNames)
            faults.addArray (AllFaults (*device, ProcessorOf (name)));

        return faults;
    }

    /** The sequence from the start of an update to its end, whichever of two transfers that go
        side by side reports first. */
    bool RunToEnd (const std::function<bool()>& ended)
    {
        return RunUntil (ended, 60000);
    }

    bool Ended() const
    {
        return recorder.Contains (ControllerRecorder::Progress (1, 1)) || recorder.Contains ("ControlFirmware Aborted");
    }

    int OpenPorts() const
    {
        int open = 0;

        for (const auto& name : portNames)
            open += platform->GetNumOpenInputs (name) + platform->GetNumOpenOutputs (name);

        return open;
    }

    int PiecesSent() const
    {
        int pieces = 0;

        for (const auto& name : portNames)
            pieces += PiecesOn (name);

        return pieces;
    }

    int Requests() const
    {
        int requests = 0;

        for (const auto& name : portNames)
            requests += device->GetNumIdentityRequests (ProcessorOf (name));

        return requests;
    }

    std::vector<juce::uint8> ImageOf (int row) const
    {
        const auto& image = catalogueImages.images[(size_t) row];
        return { image.begin(), image.end() };
    }

    std::vector<juce::uint8> ImagesOf (int first, int second) const
    {
        auto both = ImageOf (first);
        const auto next = ImageOf (second);
        both.insert (both.end(), next.begin(), next.end());
        return both;
    }

    SmallCatalogue catalogueImages;
    ControllerRecorder& recorder = MakeListener<ControllerRecorder>();
    std::shared_ptr<RecordingKeepAwakeLock::Record> keepAwake;
};
} // namespace

//==============================================================================
TEST_F (ControllerTest, AbsentDeviceIsReportedAndLeftAlone)
{
    MakeController();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Count ("not detected") >= 4; }));

    EXPECT_EQ (recorder.GetLines(), Concat ({ { "carried Control 0.0.4.1", "carried Audio 0.3.2.7", "carried Graphics 0.3.2.7" }, Lines ((size_t) recorder.Count ("not detected"), "not detected") }));
    EXPECT_TRUE (platform->GetSentMessages().empty());
    EXPECT_EQ (OpenPorts(), 0);
}

TEST_F (ControllerTest, PluggedInDeviceIsOpenedAndAskedForItsVersions)
{
    device->SetVersions (EmulatedQorvan::Audio, { 1, 12, 0, 100 }, { 1, 12, 0, 101 });
    MakeController();
    RunFor (250);
    EXPECT_FALSE (recorder.Contains ("detected"));

    connection->Plug();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Control 0.0.3.9")
                                    && recorder.Contains ("device Audio 1.12.0.100")
                                    && recorder.Contains ("device Graphics 0.3.1.4"); }));
    EXPECT_TRUE (recorder.Contains ("detected"));

    for (const auto& name : portNames)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (platform->GetNumOpenInputs (name), 1);
        EXPECT_EQ (platform->GetNumOpenOutputs (name), 1);
        EXPECT_GE (device->GetNumIdentityRequests (ProcessorOf (name)), 1);
    }

    // Identified: the poll goes on reporting the device but asks nothing more.
    RunFor (150);
    const auto requests = Requests();
    recorder.Clear();
    RunFor (350);
    EXPECT_EQ (Requests(), requests);
    EXPECT_GE (recorder.Count ("detected"), 2);
    EXPECT_EQ (recorder.GetLines (false), Lines());
}

TEST_F (ControllerTest, UnpluggedDeviceIsClosedAndNotAskedAgainUntilTheReset)
{
    PlugInAndIdentify();

    connection->UnplugAll();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("not detected"); }));
    EXPECT_EQ (OpenPorts(), 0);

    const auto requests = Requests();
    connection->Plug();
    recorder.Clear();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Count ("detected") >= 3; }));
    EXPECT_EQ (OpenPorts(), 0) << "the versions are known: the ports stay closed";
    EXPECT_EQ (Requests(), requests);

    controller->ResetUpdateStatus();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Audio 0.3.1.4"); }));
    EXPECT_EQ (OpenPorts(), 6);
}

TEST_F (ControllerTest, OneMissingInputClosesEveryPort)
{
    PlugInAndIdentify();
    ASSERT_EQ (OpenPorts(), 6);

    platform->UnplugInputDevices (graphicsPort);
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("not detected"); }));
    EXPECT_EQ (OpenPorts(), 0);
}

TEST_F (ControllerTest, OnlyTheDevicesIdentityRepliesAreRead)
{
    for (const auto& name : portNames)
        device->SetReplyFault (ProcessorOf (name), EmulatedQorvan::ReplyFault::NoReply);

    connection->Plug();
    MakeController();
    ASSERT_TRUE (RunUntil ([&]
                           { return platform->GetNumOpenInputs (controlPort) == 1 && Requests() >= 6; }));

    const juce::uint8 validVersion[4] = { 2, 0, 0, 1 };
    const juce::uint8 otherVersion[4] = { 9, 9, 9, 9 };
    const auto valid = MakeIdentityReply (0x10, validVersion);
    const auto other = MakeIdentityReply (0x10, otherVersion);
    const std::vector<juce::uint8> data (other.getSysExData(), other.getSysExData() + other.getSysExDataSize());

    const auto withData = [] (std::vector<juce::uint8> d)
    { return juce::MidiMessage::createSysExMessage (d.data(), (int) d.size()); };
    const auto changed = [&] (size_t index, juce::uint8 value)
    {
        auto d = data;
        d[index] = value;
        return withData (d);
    };

    const std::vector<juce::uint8> shorter (data.begin(), data.begin() + 34);
    auto longer = data;
    longer.push_back (0);

    const juce::MidiMessage ignored[] = {
        withData (shorter),
        withData (longer),
        changed (0, 0x7d),
        changed (2, 0x07),
        changed (3, 0x01),
        changed (4, 0x01),
        changed (5, (juce::uint8) (Controller::smManufacturerIdByte2 + 1)),
        changed (6, (juce::uint8) (Controller::smManufacturerIdByte3 + 1)),
        changed (7, (juce::uint8) (Controller::smFamilyByte + 1)),
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 7, 64),
    };

    for (const auto& message : ignored)
        platform->SendToHost (controlPort, message);

    // Still searching: the next ticks ask again.
    const auto requests = Requests();
    ASSERT_TRUE (RunUntil ([&]
                           { return Requests() > requests; }));

    // An unknown processor code ends the search, and tells nobody.
    platform->SendToHost (controlPort, changed (14, 0x30));
    ASSERT_TRUE (RunUntil ([&]
                           {
        const auto before = Requests();
        RunFor (250);
        return Requests() == before; }));

    // The code names the processor, whichever port the reply came on.
    platform->SendToHost (controlPort, valid);
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Audio 2.0.0.1"); }));

    Lines reported;

    for (const auto& line : recorder.GetLines())
        if (line.rfind ("device ", 0) == 0)
            reported.push_back (line);

    EXPECT_EQ (reported, Lines { "device Audio 2.0.0.1" });
}

TEST_F (ControllerTest, ReadsTheVersionOutOfTheReply)
{
    MakeController();

    struct Case
    {
        std::vector<juce::uint8> version;
        std::string text;
    };

    const Case cases[] = {
        { { 0, 3, 2, 7 }, "0.3.2.7" },
        { { 1, 12, 0, 100 }, "1.12.0.100" },
        { { 127, 0, 99, 10 }, "127.0.99.10" },
    };

    for (const auto& c : cases)
    {
        const juce::uint8 version[4] = { c.version[0], c.version[1], c.version[2], c.version[3] };
        const auto reply = MakeIdentityReply (0x20, version);
        const juce::Array<unsigned char> data (reply.getSysExData(), reply.getSysExDataSize());

        EXPECT_TRUE (controller->IsQV2DeviceInquiryReponse (data));
        EXPECT_EQ (controller->GetFirmwareVersionAsString (data).toStdString(), c.text);

        auto wrong = data;
        wrong.set (5, 0x00);
        EXPECT_FALSE (controller->IsQV2DeviceInquiryReponse (wrong));
        EXPECT_EQ (controller->GetFirmwareVersionAsString (wrong), juce::String());
    }
}

TEST_F (ControllerTest, EveryListenerHearsTheCarriedVersionsAgain)
{
    Lines log;
    ControllerRecorder first (&log, "1 "), second (&log, "2 ");
    controller = std::make_unique<Controller> (*manager, catalogue);

    controller->AddListener (&first);
    controller->AddListener (nullptr);
    controller->AddListener (&second);
    controller->AddListener (&first);

    // The one registered last hears first.
    EXPECT_EQ (log, (Lines { "1 carried Control 0.0.4.1", "1 carried Audio 0.3.2.7", "1 carried Graphics 0.3.2.7", "2 carried Control 0.0.4.1", "1 carried Control 0.0.4.1", "2 carried Audio 0.3.2.7", "1 carried Audio 0.3.2.7", "2 carried Graphics 0.3.2.7", "1 carried Graphics 0.3.2.7", "2 carried Control 0.0.4.1", "1 carried Control 0.0.4.1", "2 carried Audio 0.3.2.7", "1 carried Audio 0.3.2.7", "2 carried Graphics 0.3.2.7", "1 carried Graphics 0.3.2.7" }));
    controller.reset();
}

//==============================================================================
TEST_F (ControllerTest, RegularUpdateReportsInOrder)
{
    PlugInAndIdentify();
    controller->PerformRegularUpdate();
    EXPECT_TRUE (controller->IsUpdateInProgress());
    EXPECT_EQ (recorder.GetLines(), Concat ({ waiting, started, { "sending" } }));

    ASSERT_TRUE (RunToEnd ([&]
                           { return Ended(); }))
        << Join (recorder.GetLines());
    RunFor (50);

    const auto lines = recorder.GetLines();
    const auto head = Concat ({ waiting, started, { "sending", "ControlFirmware Completed" } });
    const auto middles = applicationEnds;
    EXPECT_TRUE (IsOneOf (WithoutAnyProgress (lines), head, middles, { "GraphicsAssets Completed", "AudioAssets Completed" })
                 || IsOneOf (WithoutAnyProgress (lines), head, middles, { "AudioAssets Completed", "GraphicsAssets Completed" }))
        << Join (lines);

    // 115 chunks in all: progress at every twentieth, then 1.0 once, last.
    EXPECT_EQ (OnlyProgress (lines), ExpectedProgress (115, 115, true));
    EXPECT_EQ (lines.back(), ControllerRecorder::Progress (1, 1));

    EXPECT_EQ (ReceivedOn (audioPort), ImagesOf (0, 3));
    EXPECT_EQ (ReceivedOn (graphicsPort), ImagesOf (1, 2));
    EXPECT_EQ (ReceivedOn (controlPort), ImageOf (4));
    EXPECT_EQ (VerifiedOn (audioPort), 2);
    EXPECT_EQ (VerifiedOn (graphicsPort), 2);
    EXPECT_EQ (VerifiedOn (controlPort), 1);
    EXPECT_EQ (Faults(), juce::StringArray());

    EXPECT_EQ (OpenPorts(), 0) << "the end of the update closes every port";
    EXPECT_TRUE (controller->IsUpdateInProgress());
    EXPECT_EQ (recorder.Count ("detected") + recorder.Count ("not detected"), 0) << "no poll during an update";

    recorder.Clear();
    controller->ResetUpdateStatus();
    EXPECT_EQ (recorder.GetLines(), (Lines { "not sending", ControllerRecorder::Progress (0, 1) }));
    EXPECT_FALSE (controller->IsUpdateInProgress());
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Graphics 0.3.2.7"); }))
        << "the poll takes the ports over again, and the device tells its new version";
}

TEST_F (ControllerTest, BrisenUpdateSendsTheApplicationsOnly)
{
    PlugInAndIdentify();

    // The assets' flags are left as they are.
    catalogue[2]->SetUpdateSentStatus (true);
    catalogue[3]->SetFirmwareIsSendingStatus (true);

    controller->PerofrmBrisenModeUpdate();
    EXPECT_EQ (recorder.GetLines(), Concat ({ waiting, started, { "sending" } }));

    ASSERT_TRUE (RunToEnd ([&]
                           { return Ended(); }))
        << Join (recorder.GetLines());
    RunFor (50);

    const auto lines = recorder.GetLines();
    EXPECT_TRUE (IsOneOf (WithoutAnyProgress (lines),
                          Concat ({ waiting, started, { "sending", "ControlFirmware Completed" } }),
                          { { "AudioFirmware Completed", "GraphicsFirmware Completed" }, { "GraphicsFirmware Completed", "AudioFirmware Completed" } },
                          {}))
        << Join (lines);
    EXPECT_EQ (OnlyProgress (lines), ExpectedProgress (55, 55, true));
    EXPECT_EQ (lines.back(), ControllerRecorder::Progress (1, 1));

    EXPECT_EQ (ReceivedOn (audioPort), ImageOf (0));
    EXPECT_EQ (ReceivedOn (graphicsPort), ImageOf (1));
    EXPECT_EQ (ReceivedOn (controlPort), ImageOf (4));
    EXPECT_EQ (VerifiedOn (audioPort) + VerifiedOn (graphicsPort) + VerifiedOn (controlPort), 3);
    EXPECT_EQ (Faults(), juce::StringArray());
    EXPECT_TRUE (catalogue[2]->HasUpdateBeenSent());
    EXPECT_TRUE (catalogue[3]->GetFirmwareIsSendingStatus());
    EXPECT_EQ (OpenPorts(), 0);
}

TEST_F (ControllerTest, AssetsWaitForTheirPortToBeFree)
{
    // The graphics application takes three times as long as the audio one: when the audio one
    // completes, the graphics port is still busy, so the audio assets go first.
    UseCatalogue (10, 30, 12, 12, 5);
    PlugInAndIdentify();

    controller->PerformRegularUpdate();
    ASSERT_TRUE (RunToEnd ([&]
                           { return Ended(); }))
        << Join (recorder.GetLines());
    RunFor (50);

    const auto lines = recorder.GetLines();
    EXPECT_EQ (WithoutAnyProgress (lines),
               Concat ({ waiting, started, { "sending", "ControlFirmware Completed", "AudioFirmware Completed", "AudioAssets Started", "AudioAssets Completed", "GraphicsFirmware Completed", "GraphicsAssets Started", "GraphicsAssets Completed" } }));
    EXPECT_EQ (OnlyProgress (lines), ExpectedProgress (69, 69, true));

    // The device saw one whole image after the other on each port, and verified all five.
    EXPECT_EQ (Faults(), juce::StringArray());
    EXPECT_EQ (ReceivedOn (graphicsPort), ImagesOf (1, 2));
    EXPECT_EQ (ReceivedOn (audioPort), ImagesOf (0, 3));
    EXPECT_EQ (VerifiedOn (audioPort), 2);
    EXPECT_EQ (VerifiedOn (graphicsPort), 2);
}

TEST_F (ControllerTest, MissingPortAtTheStartAborts)
{
    struct Case
    {
        bool brisen;
        juce::String missing;
        int aborts;
    };

    // Every image's port is tested, in both modes: the audio and graphics ports serve two each.
    const Case cases[] = {
        { false, controlPort, 1 },
        { false, audioPort, 2 },
        { true, audioPort, 2 },
        { true, graphicsPort, 2 },
        { true, controlPort, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing + (c.brisen ? " brisen" : " regular"));
        StartAfresh();
        PlugInAndIdentify();

        platform->UnplugOutputDevices (c.missing);
        c.brisen ? controller->PerofrmBrisenModeUpdate() : controller->PerformRegularUpdate();

        Lines expected = waiting;

        for (int i = 0; i < c.aborts; ++i)
            expected.insert (expected.end(), aborted.begin(), aborted.end());

        expected.push_back ("sending");
        EXPECT_EQ (recorder.GetLines(), expected);

        RunFor (100);
        EXPECT_EQ (recorder.GetLines(), expected) << "nothing starts, and the poll waits for the reset";
        EXPECT_TRUE (controller->IsUpdateInProgress());

        for (const auto& name : portNames)
            EXPECT_EQ (PiecesOn (name), 0) << name;
    }
}

TEST_F (ControllerTest, UnpluggingDuringTheUpdateAbortsIt)
{
    struct Case
    {
        const char* what;
        bool brisen;
        juce::String port;
        int pieces;
        std::vector<Lines> between;
    };

    // The graphics application is the longer one here, so that it sends the update's last chunk.
    const int total[] = { 20 + 25 + 5, 25 + 25 + 30 + 30 + 5 };
    const auto afterApplications = []
    {
        std::vector<Lines> between;

        for (const auto& end : applicationEnds)
            between.push_back (Concat ({ { "ControlFirmware Completed" }, end }));

        return between;
    }();

    const Case cases[] = {
        { "at the first piece", true, audioPort, 1, { {} } },
        { "in the middle", true, audioPort, 12, { { "ControlFirmware Completed" } } },
        // Every chunk is counted, but a transfer has not reported its end: still an abort.
        { "after the last piece", true, graphicsPort, 25, { { "ControlFirmware Completed", "AudioFirmware Completed" } } },
        { "during the assets", false, audioPort, 25 + 10, afterApplications },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartAfresh();
        UseCatalogue (c.brisen ? 20 : 25, 25, 30, 30, 5);
        PlugInAndIdentify();
        device->UnplugAfterPieces (ProcessorOf (c.port), c.pieces, true);

        c.brisen ? controller->PerofrmBrisenModeUpdate() : controller->PerformRegularUpdate();
        ASSERT_TRUE (RunToEnd ([&]
                               { return Ended(); }))
            << Join (recorder.GetLines());

        const auto pieces = PiecesSent();
        RunFor (150);

        // One abort, and nothing after it: no piece, no report (the poll waits for the reset).
        const auto lines = recorder.GetLines();
        EXPECT_TRUE (IsOneOf (WithoutAnyProgress (lines), Concat ({ waiting, started, { "sending" } }), c.between, aborted)) << Join (lines);
        EXPECT_EQ (OnlyProgress (lines), ExpectedProgress (pieces, total[c.brisen ? 0 : 1], false));
        EXPECT_EQ (PiecesOn (c.port), c.pieces);
        EXPECT_EQ (PiecesSent(), pieces);
        EXPECT_TRUE (controller->IsUpdateInProgress());

        if (c.port == graphicsPort)
        {
            EXPECT_EQ (pieces, total[0]);
        }
    }
}

TEST_F (ControllerTest, ResetDuringTheUpdateStopsItQuietly)
{
    PlugInAndIdentify();
    controller->PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return PiecesOn (audioPort) >= 5; }));

    recorder.Clear();
    controller->ResetUpdateStatus();
    EXPECT_EQ (recorder.GetLines(), (Lines { "not sending", ControllerRecorder::Progress (0, 1) }));
    EXPECT_FALSE (controller->IsUpdateInProgress());

    const auto audioPieces = PiecesOn (audioPort);
    const auto graphicsPieces = PiecesOn (graphicsPort);

    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Audio 0.3.1.4"); }))
        << "searching again";
    EXPECT_EQ (PiecesOn (audioPort), audioPieces + device->GetNumIdentityRequests (EmulatedQorvan::Audio)) << "only identity requests after the reset";
    EXPECT_EQ (PiecesOn (graphicsPort), graphicsPieces + device->GetNumIdentityRequests (EmulatedQorvan::Graphics));

    const auto lines = recorder.GetLines (false);

    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ (lines[i].rfind ("device ", 0), 0u) << lines[i];
}

TEST_F (ControllerTest, AnOutputThatFailsToOpenAbortsTheUpdate)
{
    PlugInAndIdentify();

    // Listed, so the start finds every port present, but nothing can reach the device.
    platform->SetOpenFails (audioPort, true);
    controller->PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunToEnd ([&]
                           { return Ended(); }))
        << Join (recorder.GetLines());
    RunFor (100);

    EXPECT_EQ (recorder.GetLines(), Concat ({ waiting, started, { "sending" }, aborted }));
    EXPECT_FALSE (recorder.Contains ("AudioFirmware Completed"));
    EXPECT_TRUE (ReceivedOn (audioPort).empty());
}

TEST_F (ControllerTest, ASecondStartDuringAnUpdateIsIgnored)
{
    PlugInAndIdentify();
    controller->PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return PiecesOn (audioPort) >= 3; }));

    recorder.Clear();
    controller->PerformRegularUpdate();
    EXPECT_EQ (recorder.GetLines(), Lines());

    ASSERT_TRUE (RunToEnd ([&]
                           { return Ended(); }))
        << Join (recorder.GetLines());
    EXPECT_EQ (ReceivedOn (audioPort), ImageOf (0));
    EXPECT_EQ (Faults(), juce::StringArray());
}

TEST_F (ControllerTest, UnknownStatusWordsAndNamesChangeNothing)
{
    PlugInAndIdentify();
    FirmwareSysexSender sender (catalogue[0], *manager, nullptr);

    controller->UpdateStatus (&sender, "chunk");
    controller->UpdateStatus (&sender, "Done");
    controller->UpdateProductStatusDisplayText ("Audio Assets ", Controller::Started);
    controller->UpdateProductStatusDisplayText ("New Control Firmware 2", Controller::Started);
    controller->UpdateProductStatusDisplayText ("Graphics Assets", Controller::Completed);

    EXPECT_EQ (recorder.GetLines (false), (Lines { "ControlFirmware Started", "GraphicsAssets Completed" }));
}

//==============================================================================
namespace
{
/** The application's own catalogue and MIDI manager, without its window. */
struct HeadlessApplication : QV2FirmwareUpdaterApplication
{
    explicit HeadlessApplication (std::unique_ptr<MidiPlatform> platform)
        : QV2FirmwareUpdaterApplication (std::move (platform), true)
    {
    }

    using QV2FirmwareUpdaterApplication::mFirmwareUpdates;
    using QV2FirmwareUpdaterApplication::mMidiManager;
};
} // namespace

TEST (ControllerWithTheRealImages, BrisenModeDeliversEveryByte)
{
    auto owned = std::make_unique<VirtualMidiPlatform>();
    auto& platform = *owned;
    HeadlessApplication application (std::move (owned));
    application.AddAllFirmware();

    EmulatedQorvan device;
    VirtualQorvanConnection connection (platform, device);
    ControllerRecorder recorder;
    Controller controller (application.mMidiManager, application.mFirmwareUpdates);
    controller.AddListener (&recorder);
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains ("device Graphics 0.3.1.4"); }));

    recorder.Clear();
    device.ClearRecords();
    controller.PerofrmBrisenModeUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return recorder.Contains (ControllerRecorder::Progress (1, 1)) || recorder.Contains ("ControlFirmware Aborted"); },
                           120000));

    const auto lines = recorder.GetLines();
    EXPECT_EQ (OnlyProgress (lines), ExpectedProgress (2827, 2827, true));
    EXPECT_EQ (recorder.Count ("ControlFirmware Aborted"), 0);

    const auto imageOf = [&] (int row)
    {
        std::vector<juce::uint8> bytes;

        for (unsigned int i = 0; i < application.mFirmwareUpdates[row]->GetNumberOfChunks(); ++i)
        {
            const auto chunk = application.mFirmwareUpdates[row]->GetChunk (i);
            bytes.insert (bytes.end(), chunk.begin(), chunk.end());
        }

        return bytes;
    };

    EXPECT_EQ (device.GetBytesReceived (EmulatedQorvan::Audio), imageOf (0));
    EXPECT_EQ (device.GetBytesReceived (EmulatedQorvan::Graphics), imageOf (1));
    EXPECT_EQ (device.GetBytesReceived (EmulatedQorvan::Control), imageOf (4));
    EXPECT_EQ (device.GetPieces (EmulatedQorvan::Audio).size(), 1351u);
    EXPECT_EQ (device.GetPieces (EmulatedQorvan::Control).size(), 125u);

    // The device checks each image against the one it expects: every byte, in order.
    for (const auto processor : { EmulatedQorvan::Control, EmulatedQorvan::Audio, EmulatedQorvan::Graphics })
    {
        EXPECT_EQ (device.GetNumImagesVerified (processor), 1) << processor;
        EXPECT_EQ (AllFaults (device, processor), juce::StringArray()) << processor;
    }
}

TEST_F (ControllerTest, DestroyedWhileRepliesAreOnTheirWay)
{
    // Slow replies, with other traffic before them: some are being delivered, or wait for the
    // message thread, when the controller goes.
    device->SetReplyDelayMs (2);
    device->SetNoiseBeforeReplies (20);
    connection->Plug();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        MakeController();
        RunFor (105 + round % 7);
        controller.reset();
        recorder.Clear();
        RunFor (20);
        EXPECT_EQ (recorder.GetLines(), Lines());
    }
}

//==============================================================================
// The keep-awake lock: taken just before the first piece, let go at each way an update ends, before
// the user hears of that end, and taken again by the next update.
TEST_F (ControllerTest, KeepAwakeLockIsHeldFromTheFirstPieceToTheEnd)
{
    enum class End
    {
        Completes,
        Aborts,
        NeverStarts,
        Resets,
        Destroyed
    };

    struct Case
    {
        const char* what;
        bool brisen;
        std::function<void()> arrange;
        End end;

        /** The report right after the release; empty: none follows. */
        std::string next;
    };

    const auto complete = ControllerRecorder::Progress (1, 1);
    const auto nothing = [] {};

    const Case cases[] = {
        { "regular, completes", false, nothing, End::Completes, complete },
        { "Brisen, completes", true, nothing, End::Completes, complete },
        { "Brisen, unplugged in the middle", true, [this]
          { device->UnplugAfterPieces (EmulatedQorvan::Audio, 12, true); },
          End::Aborts,
          "AudioFirmware Aborted" },
        { "regular, unplugged during the assets", false, [this]
          { device->UnplugAfterPieces (EmulatedQorvan::Audio, 25 + 10, true); },
          End::Aborts,
          "AudioFirmware Aborted" },
        { "Brisen, an output that takes nothing", true, [this]
          { platform->SetOpenFails (audioPort, true); },
          End::Aborts,
          "AudioFirmware Aborted" },
        { "regular, device not found", false, [this]
          { connection->UnplugAll(); },
          End::NeverStarts,
          {} },
        { "regular, reset during the transfer", false, nothing, End::Resets, "not sending" },
        { "Brisen, reset during the transfer", true, nothing, End::Resets, "not sending" },
        { "regular, controller destroyed during the transfer", false, nothing, End::Destroyed, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartAfresh();
        PlugInAndIdentify();

        std::vector<int> piecesAtChange;
        keepAwake->onChange = [&] (bool taken)
        {
            recorder.Mark (taken ? "keep-awake taken" : "keep-awake released");
            piecesAtChange.push_back (PiecesSent() - Requests());
        };

        // Idle, the device there and the poll running: nothing is held.
        RunFor (250);
        EXPECT_EQ (keepAwake->taken, 0);

        c.arrange();
        recorder.Clear();
        c.brisen ? controller->PerofrmBrisenModeUpdate() : controller->PerformRegularUpdate();

        if (c.end == End::NeverStarts)
        {
            EXPECT_EQ (keepAwake->taken, 0);
            EXPECT_FALSE (recorder.Contains ("keep-awake taken")) << Join (recorder.GetLines());
        }
        else
        {
            // After the ports were found, before the first sender starts and so before any piece.
            const auto lines = recorder.GetLines (false);
            EXPECT_EQ (Lines (lines.begin(), lines.begin() + 5),
                       Concat ({ waiting, { "keep-awake taken" }, { "AudioFirmware Started" } }))
                << Join (lines);
            ASSERT_EQ (piecesAtChange.size(), 1u);
            EXPECT_EQ (piecesAtChange[0], 0);

            if (c.end == End::Completes || c.end == End::Aborts)
            {
                ASSERT_TRUE (RunToEnd ([&]
                                       { return Ended(); }))
                    << Join (recorder.GetLines());
            }
            else
            {
                ASSERT_TRUE (RunUntil ([&]
                                       { return PiecesSent() >= 5; }));
                EXPECT_TRUE (keepAwake->held);

                if (c.end == End::Resets)
                    controller->ResetUpdateStatus();
                else
                    controller.reset();
            }

            RunFor (150);
            const auto after = recorder.GetLines (false);
            const auto released = std::find (after.begin(), after.end(), "keep-awake released");
            ASSERT_NE (released, after.end()) << Join (after);

            if (c.next.empty())
                EXPECT_EQ (released + 1, after.end()) << Join (after);
            else
                EXPECT_TRUE (released + 1 != after.end() && *(released + 1) == c.next) << Join (after);

            EXPECT_EQ (keepAwake->released, 1);
            EXPECT_FALSE (keepAwake->held);
            ASSERT_EQ (piecesAtChange.size(), 2u);
            EXPECT_EQ (PiecesSent() - Requests(), piecesAtChange[1]) << "no piece of an image goes out after the release";
        }

        EXPECT_EQ (keepAwake->takenWhileHeld, 0);

        if (c.end == End::Destroyed)
            continue;

        // Back to idle: the user closes the box, the poll finds the device again; still nothing held.
        if (controller->IsUpdateInProgress())
            controller->ResetUpdateStatus();

        platform->SetOpenFails (audioPort, false);
        connection->Plug();
        recorder.Clear();
        ASSERT_TRUE (RunUntil ([&]
                               { return HaveAllVersions(); }));
        RunFor (250);
        EXPECT_FALSE (keepAwake->held);
        EXPECT_EQ (keepAwake->taken, c.end == End::NeverStarts ? 0 : 1);

        // The next update takes it again, and lets go at its end.
        const auto takenBefore = keepAwake->taken;
        c.brisen ? controller->PerofrmBrisenModeUpdate() : controller->PerformRegularUpdate();
        EXPECT_EQ (keepAwake->taken, takenBefore + 1);
        ASSERT_TRUE (RunToEnd ([&]
                               { return Ended(); }))
            << Join (recorder.GetLines());
        EXPECT_FALSE (keepAwake->held);
        EXPECT_EQ (keepAwake->released, takenBefore + 1);
    }
}
