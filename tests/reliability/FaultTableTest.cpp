#include "ReliabilityRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Reliability;
using Q = EmulatedQorvan;

namespace
{
enum class Phase
{
    BeforeStart,
    FirstPiece,
    MiddleOfApplication,
    AfterLastPieceBeforeComplete,
    AssetsPhase,
    OutputFailsToOpen,
    GoneAndBackBetweenTwoPieces
};

enum class Scope
{
    PortAlone,
    WholeDevice
};

struct Row
{
    Q::Processor port;
    Phase phase;
    Scope scope;
    bool brisen = false;
};

// Chunks per catalogue row: audio app, graphics app, graphics assets, audio assets, control.
const std::array<int, 5> chunks { 5, 6, 7, 8, 4 };

int ApplicationChunks (Q::Processor port)
{
    return port == Q::Audio ? chunks[0] : port == Q::Graphics ? chunks[1]
                                                              : chunks[4];
}

int ImagesOn (Q::Processor port)
{
    return port == Q::Control ? 1 : 2;
}

const char* PhaseName (Phase phase)
{
    switch (phase)
    {
        case Phase::BeforeStart:
            return "BeforeTheStart";
        case Phase::FirstPiece:
            return "AtTheFirstPiece";
        case Phase::MiddleOfApplication:
            return "InTheMiddleOfTheApplication";
        case Phase::AfterLastPieceBeforeComplete:
            return "AfterTheLastPieceBeforeComplete";
        case Phase::AssetsPhase:
            return "DuringTheAssets";
        case Phase::OutputFailsToOpen:
            return "OutputFailsToOpen";
        case Phase::GoneAndBackBetweenTwoPieces:
            return "GoneAndBackBetweenTwoPieces";
    }

    return "";
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;

    for (auto port : { Q::Control, Q::Audio, Q::Graphics })
    {
        for (auto phase : { Phase::BeforeStart, Phase::FirstPiece, Phase::MiddleOfApplication, Phase::AfterLastPieceBeforeComplete, Phase::AssetsPhase, Phase::GoneAndBackBetweenTwoPieces })
            for (auto scope : { Scope::PortAlone, Scope::WholeDevice })
                rows.push_back ({ port, phase, scope });

        rows.push_back ({ port, Phase::OutputFailsToOpen, Scope::PortAlone });
    }

    // The Brisen mode has no assets phase, but tests every port at its start all the same.
    for (auto port : { Q::Control, Q::Audio, Q::Graphics })
        for (auto phase : { Phase::BeforeStart, Phase::FirstPiece, Phase::MiddleOfApplication, Phase::AfterLastPieceBeforeComplete, Phase::OutputFailsToOpen })
            rows.push_back ({ port, phase, Scope::PortAlone, true });

    return rows;
}

std::string RowName (const testing::TestParamInfo<Row>& info)
{
    const auto& row = info.param;
    static const char* const ports[] = { "Control", "Audio", "Graphics" };
    auto name = juce::String (row.brisen ? "Brisen" : "") + ports[row.port] + PhaseName (row.phase);

    if (row.phase != Phase::OutputFailsToOpen)
        name << (row.scope == Scope::PortAlone ? "PortAlone" : "WholeDevice");

    return name.toStdString();
}

int TotalVerified (const Q& device)
{
    return device.GetNumImagesVerified (Q::Control) + device.GetNumImagesVerified (Q::Audio) + device.GetNumImagesVerified (Q::Graphics);
}

juce::String ErrorsOf (const Q& device)
{
    juce::String text;

    for (auto& e : device.GetErrors())
        text << Q::GetPortName (e.port) << " @" << e.offset << ": " << e.what << "\n";

    return text;
}

class FaultTable : public testing::TestWithParam<Row>
{
};
} // namespace

TEST_P (FaultTable, AbortsOnceSendsNothingMoreAndTheSameUpdateThenCompletes)
{
    const auto row = GetParam();
    const auto portName = Q::GetPortName (row.port);
    Rig rig (chunks);
    rig.CreateController();
    ASSERT_TRUE (rig.ReadVersionsAndSettle());

    auto unplug = [&rig, row]
    {
        if (row.scope == Scope::WholeDevice)
            rig.connection->UnplugAll();
        else
            rig.connection->Unplug (row.port);
    };

    // With the control port alone gone during the assets, nothing is sent to it any more: the
    // update goes on and completes, its control firmware already verified.
    const bool expectAbort = ! (row.port == Q::Control && row.phase == Phase::AssetsPhase && row.scope == Scope::PortAlone);
    int expectedTriples = 1;

    switch (row.phase)
    {
        case Phase::BeforeStart:
            unplug();
            // "Device not found" once per catalogue image whose port is missing.
            expectedTriples = row.scope == Scope::WholeDevice ? 5 : ImagesOn (row.port);
            break;
        case Phase::FirstPiece:
            rig.trigger->Arm (portName, 1, unplug);
            break;
        case Phase::MiddleOfApplication:
            rig.trigger->Arm (portName, ApplicationChunks (row.port) / 2, unplug);
            break;
        case Phase::AfterLastPieceBeforeComplete:
            rig.trigger->Arm (portName, ApplicationChunks (row.port), unplug);
            break;
        case Phase::AssetsPhase:
            // Counted on a port that carries assets; the control port carries none.
            if (row.port == Q::Control)
                rig.trigger->Arm (Q::GetPortName (Q::Audio), chunks[0] + chunks[3] / 2, unplug);
            else
                rig.trigger->Arm (portName, ApplicationChunks (row.port) + 3, unplug);
            break;
        case Phase::OutputFailsToOpen:
            rig.platform->SetOpenFails (portName, true);
            break;
        case Phase::GoneAndBackBetweenTwoPieces:
            // Present again at the next tick, but behind new outputs: what was opened is dead.
            rig.trigger->Arm (portName, 2, [&rig, unplug]
                              {
                                  unplug();
                                  rig.connection->Plug(); });
            break;
    }

    auto startUpdate = [&rig, row]
    {
        if (row.brisen)
            rig.controller->PerofrmBrisenModeUpdate();
        else
            rig.controller->PerformRegularUpdate();
    };

    const int images = row.brisen ? 3 : 5;
    startUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return rig.recorder.Ended(); }));

    // Room for anything that should not come: a second abort, a late piece.
    RunFor (150);

    auto& r = rig.recorder;
    EXPECT_TRUE (r.problems.isEmpty()) << r.problems.joinIntoString ("\n");
    EXPECT_TRUE (rig.device->GetErrors().empty()) << ErrorsOf (*rig.device);

    if (expectAbort)
    {
        EXPECT_EQ (r.dialogs, 1);
        EXPECT_EQ (r.AbortTriples(), expectedTriples);
        EXPECT_EQ (r.abortReports[Controller::AudioFirmware], expectedTriples);
        EXPECT_EQ (r.abortReports[Controller::GraphicsFirmware], expectedTriples);
        EXPECT_EQ (r.completeReports, 0);
        EXPECT_TRUE (rig.controller->IsUpdateInProgress());

        for (auto* update : rig.catalogue)
            EXPECT_FALSE (update->GetFirmwareIsSendingStatus()) << update->GetFirmwareUpdateName();

        int late = 0;

        for (auto& sent : rig.platform->GetSentMessages())
            if (sent.timeMs > r.firstAbortMs)
                late += (int) sent.bytes.size();

        EXPECT_EQ (late, 0) << "bytes sent after the abort";

        // Every item reported complete is one the device verified (checked as it was reported).
        EXPECT_LE ((int) r.completed.size(), TotalVerified (*rig.device));

        // The fault struck where the row says.
        const auto application = row.port == Q::Control ? Controller::ControlFirmware : row.port == Q::Audio ? Controller::AudioFirmware
                                                                                                             : Controller::GraphicsFirmware;
        const auto kind = TargetOf (application).kind;
        const auto pieces = (int) rig.device->GetPieces (row.port).size();
        const bool reportedComplete = std::find (r.completed.begin(), r.completed.end(), application) != r.completed.end();

        switch (row.phase)
        {
            case Phase::BeforeStart:
            case Phase::OutputFailsToOpen:
                EXPECT_EQ (pieces, 0);
                break;
            case Phase::FirstPiece:
                EXPECT_EQ (pieces, 1);
                break;
            case Phase::GoneAndBackBetweenTwoPieces:
                EXPECT_EQ (pieces, 2) << "not one piece into the dead output counted as sent";
                break;
            case Phase::MiddleOfApplication:
                EXPECT_EQ (pieces, ApplicationChunks (row.port) / 2);
                EXPECT_FALSE (rig.device->HasVerified (row.port, kind));
                break;
            case Phase::AfterLastPieceBeforeComplete:
                EXPECT_EQ (pieces, ApplicationChunks (row.port));
                EXPECT_TRUE (rig.device->HasVerified (row.port, kind)) << "the device has it all";
                EXPECT_FALSE (reportedComplete) << "but the port went before the sender could tell";
                break;
            case Phase::AssetsPhase:
                EXPECT_TRUE (reportedComplete);
                EXPECT_FALSE (rig.device->HasVerified (Q::Audio, Q::Assets) && rig.device->HasVerified (Q::Graphics, Q::Assets));
                break;
        }
    }
    else
    {
        EXPECT_EQ (r.dialogs, 0);
        EXPECT_EQ (r.completeReports, 1);
        EXPECT_EQ (TotalVerified (*rig.device), images);
    }

    // The user plugs the device back in and dismisses the dialog; the same update again.
    rig.trigger->Disarm();
    rig.platform->SetOpenFails (portName, false);
    rig.connection->Plug();
    rig.controller->ResetUpdateStatus();
    ASSERT_TRUE (rig.ReadVersionsAndSettle()) << "the versions are not read again after the reset";

    startUpdate();
    ASSERT_TRUE (RunUntil ([&]
                           { return r.Ended(); }));
    RunFor (50);

    EXPECT_EQ (r.dialogs, 0);
    EXPECT_EQ (r.completeReports, 1);
    EXPECT_EQ ((int) r.completed.size(), images);
    EXPECT_TRUE (r.problems.isEmpty()) << r.problems.joinIntoString ("\n");
    EXPECT_EQ (TotalVerified (*rig.device), images);
    EXPECT_TRUE (rig.device->GetErrors().empty()) << ErrorsOf (*rig.device);

    for (auto& sent : rig.platform->GetSentMessages())
        EXPECT_TRUE (sent.taken) << "a piece to a dead output of " << sent.deviceName;
}

INSTANTIATE_TEST_SUITE_P (Reliability, FaultTable, testing::ValuesIn (AllRows()), RowName);
