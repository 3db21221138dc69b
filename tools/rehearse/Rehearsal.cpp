#include "Rehearsal.h"

#include "RehearsalApplication.h"
#include "tools/emulator/PieceGaps.h"

#include <cmath>

#if JUCE_WINDOWS
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#else
    #include <sys/resource.h>
#endif

namespace
{
const char* const portNames[] = { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };
const char* const processorNames[] = { "control", "audio", "graphics" };

// Ticks of the longest chain of transfers: the applications, then the assets after them.
constexpr int brisenTicks = 1352;
constexpr int regularTicks = 18802;
constexpr double tickSeconds = 0.006;

/** The CPU time this process has used, in seconds. */
double CpuSeconds()
{
#if JUCE_WINDOWS
    // Kernel and user time, in units of 100 ns.
    FILETIME created, exited, kernel, user;
    GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [] (const FILETIME& time)
    { return (double) ((static_cast<unsigned long long> (time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7; };
    return seconds (kernel) + seconds (user);
#else
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

/** The longest time the message thread did not get to a timer of a few milliseconds, beyond it. */
class StallMeter : private juce::Timer
{
public:
    StallMeter() { startTimer (smIntervalMs); }
    ~StallMeter() override { stopTimer(); }

    double GetLongestStallMs() const { return mLongestMs; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (mLastMs > 0.0)
            mLongestMs = juce::jmax (mLongestMs, now - mLastMs - smIntervalMs);

        mLastMs = now;
    }

    static constexpr int smIntervalMs = 5;
    double mLastMs = 0.0;
    double mLongestMs = 0.0;
};

/** To the millisecond or the thousandth. */
double Rounded (double value)
{
    return std::round (value * 1000.0) / 1000.0;
}

/** One line of JSON, numbers with three decimals at most (JUCE's writer gives every digit). */
juce::String ToJson (const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        juce::StringArray members;

        for (const auto& property : object->getProperties())
            members.add (juce::JSON::toString (property.name.toString()) + ": " + ToJson (property.value));

        return "{" + members.joinIntoString (", ") + "}";
    }

    if (auto* array = value.getArray())
    {
        juce::StringArray items;

        for (const auto& item : *array)
            items.add (ToJson (item));

        return "[" + items.joinIntoString (", ") + "]";
    }

    if (value.isDouble())
    {
        auto text = juce::String (value.operator double(), 3);

        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    }

    return juce::JSON::toString (value, true);
}
} // namespace

Rehearsal::Rehearsal (const RehearsalOptions& options)
    : mOptions (options)
{
}

Rehearsal::~Rehearsal()
{
    // The controller lets go of the manager, the device of the platform, before the manager goes.
    mController.reset();

    if (mDevice != nullptr)
        mDevice->Disconnect();

    mApplication.reset();
}

void Rehearsal::Log (const juce::String& text) const
{
    std::cerr << text << std::endl;
}

bool Rehearsal::RunUntil (const std::function<bool()>& done, double timeoutSeconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

int Rehearsal::Run()
{
    const bool brisen = mOptions.mode == "brisen";
    const double nominalSeconds = (brisen ? brisenTicks : regularTicks) * tickSeconds;

    auto summary = std::make_unique<juce::DynamicObject>();
    summary->setProperty ("mode", mOptions.mode);
    summary->setProperty ("outcome", "aborted");
    summary->setProperty ("platform", mOptions.platform);

    if (mOptions.platform == "coremidi")
        summary->setProperty ("coremidi_call", mOptions.coremidiCall);

    if (mOptions.platform == "winmm")
        summary->setProperty ("winmm_driver", mOptions.winmmDriver);

    const auto finish = [&] (const juce::String& outcome, const juce::String& error)
    {
        summary->setProperty ("outcome", outcome);

        if (error.isNotEmpty())
            summary->setProperty ("error", error);

        mSummary = ToJson (juce::var (summary.release()));
    };

    juce::String error;

    if (mOptions.unplugPort.isNotEmpty() && ! juce::StringArray (portNames, 3).contains (mOptions.unplugPort))
    {
        finish ("aborted", "the device has no port " + mOptions.unplugPort.quoted());
        return 2;
    }

    mDevice = RehearsalDevice::Create (mOptions, error);

    if (mDevice == nullptr)
    {
        finish ("aborted", error);
        return 2;
    }

    mApplication = std::make_unique<RehearsalApplication> (mDevice->CreatePlatform());
    auto& catalogue = mApplication->GetFirmwareUpdates();

    // Plugged in after the controller exists, as a user would. The controller holds this system's
    // keep-awake lock during the update, as the updater's does.
    auto keepAwakeLock = KeepAwakeLock::CreateDefault (mApplication->getApplicationName());
    mKeepAwakeLock = keepAwakeLock.get();
    mController = std::make_unique<Controller> (mApplication->GetMidiManager(), catalogue, true, std::move (keepAwakeLock));
    mController->AddListener (this);

    if (! mDevice->Connect (error))
    {
        finish ("aborted", error);
        return 2;
    }

    Log ("rehearse: device plugged in, reading the versions");

    const auto versionsToVar = [this]
    {
        auto versions = std::make_unique<juce::DynamicObject>();

        for (const auto& [type, text] : mVersions)
            versions->setProperty (processorNames[type], text);

        return juce::var (versions.release());
    };

    const bool versionsRead = RunUntil ([this]
                                        { return HaveAllVersions(); },
                                        10.0);
    summary->setProperty ("versions", versionsToVar());

    if (! versionsRead)
    {
        finish ("aborted", "the device did not tell all three versions");
        return 1;
    }

    // What the update button does before its dialog; then the update, as the dialog's OK starts it.
    mController->SetFirmwareVersionSearching (false);
    mDevice->ClearRecords();

    if (mOptions.unplugPort.isNotEmpty())
    {
        mDevice->UnplugAfterPieces (mOptions.unplugPort, mOptions.unplugAfterPieces);
        summary->setProperty ("unplug", mOptions.unplugPort + ":" + juce::String (mOptions.unplugAfterPieces));
    }

    if (! mOptions.deviceCommands.isEmpty())
    {
        juce::Array<juce::var> commands;

        for (const auto& command : mOptions.deviceCommands)
        {
            if (! mDevice->Command (command, error))
            {
                finish ("aborted", "the device refused " + command.quoted() + ": " + error);
                return 2;
            }

            commands.add (command);
        }

        summary->setProperty ("device_commands", commands);
    }

    Log ("rehearse: " + mOptions.mode + " update, nominally " + juce::String (nominalSeconds, 1) + " s");
    mStartMs = juce::Time::getMillisecondCounterHiRes();
    const auto cpuAtStart = CpuSeconds();

    if (brisen)
        mController->PerofrmBrisenModeUpdate();
    else
        mController->PerformRegularUpdate();

    const bool ended = RunUntil ([this]
                                 { return mCompleted || mAborted; },
                                 nominalSeconds * 4.0 + 30.0);
    const auto durationSeconds = (juce::Time::getMillisecondCounterHiRes() - mStartMs) / 1000.0;
    const auto cpuSeconds = CpuSeconds() - cpuAtStart;

    // Let whatever is still on its way arrive before the ports are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    std::map<juce::String, RehearsalDevice::PortRecord> records;
    auto ports = std::make_unique<juce::DynamicObject>();
    bool allVerified = true;

    for (const auto* name : portNames)
    {
        int imagesExpected = 0;

        for (auto* update : catalogue)
            if (update->GetDeviceName() == name && ! (brisen && update->GetFirmwareUpdateName().contains ("Assets")))
                ++imagesExpected;

        records[name] = mDevice->GetRecord (name);
        ports->setProperty (name, DescribePort (name, records[name], imagesExpected, allVerified));
    }

    summary->setProperty ("ports", juce::var (ports.release()));
    summary->setProperty ("duration_s", Rounded (durationSeconds));
    summary->setProperty ("nominal_s", Rounded (nominalSeconds));
    summary->setProperty ("ratio", Rounded (durationSeconds / nominalSeconds));
    summary->setProperty ("cpu_s", Rounded (cpuSeconds));
    summary->setProperty ("kept_awake_by", mKeptAwakeBy);

    // The shortest time the update could take: the nominal pacing, or the device's own pace when
    // that is slower.
    const auto limitSeconds = juce::jmax (nominalSeconds, mDevice->GetLimitSeconds());
    summary->setProperty ("device_limit_s", Rounded (mDevice->GetLimitSeconds()));
    summary->setProperty ("limit_s", Rounded (limitSeconds));
    summary->setProperty ("limit_ratio", Rounded (durationSeconds / limitSeconds));

    if (mOptions.captureDirectory.isNotEmpty() && ! Capture (records, error))
    {
        finish (mCompleted ? "completed" : "aborted", error);
        return 1;
    }

    // What a user sees next: the dialog is dismissed, and the updater asks for the versions again.
    // With a replug, the device restarts first, as the user is told to do.
    if (mCompleted)
    {
        if (mOptions.replug)
        {
            Log ("rehearse: the device goes off the bus and comes back");
            const bool replugged = mDevice->Command ("replug", error);
            summary->setProperty ("replugged", replugged);

            if (! replugged)
                Log ("rehearse: no replug: " + error);
        }

        mVersions.clear();
        mController->ResetUpdateStatus();
        RunUntil ([this]
                  { return HaveAllVersions(); },
                  mOptions.replug ? 10.0 : 5.0);
        summary->setProperty ("versions_after", versionsToVar());
    }

    // After an abort the user closes the dialog, which closes the outputs: that must not hold the
    // message thread while the kernel drains what a stalled device did not take.
    if (mAborted)
    {
        const StallMeter stalls;
        const auto closeStartMs = juce::Time::getMillisecondCounterHiRes();
        mController->ResetUpdateStatus();
        const auto closeEndMs = juce::Time::getMillisecondCounterHiRes();

        auto& manager = mApplication->GetMidiManager();
        const auto countOpen = [&manager] (bool inputs)
        {
            int open = 0;

            for (const auto* name : portNames)
                if (inputs ? manager.MidiInputDeviceIsOpen (name) : manager.MidiOutputDeviceIsOpen (name))
                    ++open;

            return open;
        };

        // Meanwhile the updater looks for the device again, as after the dialog: its inputs open
        // while the outputs drain, its outputs once they have closed.
        int inputsWhileClosing = 0;
        RunUntil ([&]
                  {
                      inputsWhileClosing = juce::jmax (inputsWhileClosing, countOpen (true));
                      return ! manager.GetPlatform().IsClosingOutputs(); },
                  60.0);

        const auto closedMs = juce::Time::getMillisecondCounterHiRes();
        summary->setProperty ("inputs_open_while_closing", inputsWhileClosing);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        summary->setProperty ("outputs_open_after_close", countOpen (false));

        summary->setProperty ("longest_close_ms", Rounded (closeEndMs - closeStartMs));
        summary->setProperty ("closed_after_s", Rounded ((closedMs - closeStartMs) / 1000.0));
        summary->setProperty ("longest_stall_ms", Rounded (stalls.GetLongestStallMs()));
    }

    if (! ended)
    {
        finish ("aborted", "the update did not end in time");
        return 1;
    }

    finish (mCompleted ? "completed" : "aborted",
            ! mCompleted ? "the update was aborted" : (allVerified ? juce::String() : "not every image was verified"));
    return mCompleted && allVerified ? 0 : 1;
}

juce::var Rehearsal::DescribePort (const juce::String& portName, const RehearsalDevice::PortRecord& record, int imagesExpected, bool& allVerified) const
{
    juce::ignoreUnused (portName);
    auto port = std::make_unique<juce::DynamicObject>();

    std::vector<double> times;

    for (const auto& piece : record.pieces)
        times.push_back (piece.timeMs);

    juce::Array<juce::var> problems;

    for (const auto& problem : record.problems)
        problems.add (problem);

    port->setProperty ("images_verified", record.imagesVerified);
    port->setProperty ("images_expected", imagesExpected);
    port->setProperty ("bytes", (juce::int64) record.bytes.size());
    port->setProperty ("pieces", (int) record.pieces.size());

    if (! record.pieces.empty())
    {
        port->setProperty ("first_s", Rounded ((record.pieces.front().timeMs - mStartMs) / 1000.0));
        port->setProperty ("last_s", Rounded ((record.pieces.back().timeMs - mStartMs) / 1000.0));
    }
    port->setProperty ("gap_ms", PieceGaps::FromTimes (times).ToVar (Rounded));
    port->setProperty ("problems", problems);

    if (record.imagesVerified != imagesExpected || ! record.problems.isEmpty())
        allVerified = false;

    return juce::var (port.release());
}

bool Rehearsal::Capture (const std::map<juce::String, RehearsalDevice::PortRecord>& records, juce::String& error) const
{
    const juce::File directory = juce::File::getCurrentWorkingDirectory().getChildFile (mOptions.captureDirectory);

    if (! directory.createDirectory())
    {
        error = "cannot make " + directory.getFullPathName();
        return false;
    }

    // A stream, not a growing string: the regular mode has almost 38000 rows.
    juce::MemoryOutputStream csv;
    csv << "port,index,bytes,time_ms\n";

    for (int i = 0; i < 3; ++i)
    {
        const auto& record = records.at (portNames[i]);
        // Named apart from what a platform writes of its own ("Control.bin"), on any file system.
        const auto file = directory.getChildFile ("device-" + juce::String (processorNames[i]) + ".bin");

        if (! file.replaceWithData (record.bytes.data(), record.bytes.size()))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        for (size_t p = 0; p < record.pieces.size(); ++p)
            csv << portNames[i] << "," << (int) p << "," << record.pieces[p].size << ","
                << juce::String (record.pieces[p].timeMs - mStartMs, 3) << "\n";
    }

    if (! mDevice->CaptureHanded (directory, error))
        return false;

    const auto table = directory.getChildFile ("pieces.csv");

    if (! table.replaceWithData (csv.getData(), csv.getDataSize()))
    {
        error = "cannot write " + table.getFullPathName();
        return false;
    }

    return true;
}

//==============================================================================
void Rehearsal::UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes, const juce::String&) {}

void Rehearsal::UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version)
{
    if (type >= Controller::Control && type <= Controller::Graphics)
        mVersions[(int) type] = version;
}

void Rehearsal::HardwareDetectionStatusChanged (bool) {}

void Rehearsal::ProgressAmountChanged (const double& progress)
{
    if (progress >= 1.0)
        mCompleted = true;

    if (progress >= mLastLoggedProgress + 0.1 || progress >= 1.0)
    {
        mLastLoggedProgress = progress;
        Log ("rehearse: " + juce::String (juce::roundToInt (progress * 100.0)) + " % after "
             + juce::String ((juce::Time::getMillisecondCounterHiRes() - mStartMs) / 1000.0, 1) + " s");
    }
}

void Rehearsal::SendingUpdateStatusChanged (bool sending)
{
    if (sending && mKeepAwakeLock != nullptr)
    {
        mKeptAwakeBy = mKeepAwakeLock->Describe();
        Log ("rehearse: kept awake by " + mKeptAwakeBy);
    }
}

void Rehearsal::UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status)
{
    static const char* const items[] = { "Control Firmware", "Audio Application Firmware", "Audio Assets", "Graphics Application Firmware", "Graphics Assets" };
    static const char* const statuses[] = { "waiting", "started", "completed", "sending", "aborted" };

    if (status == Controller::Aborted)
        mAborted = true;

    if (status != Controller::Waiting)
        Log (juce::String ("rehearse: ") + items[item] + " " + statuses[status]);
}
