#pragma once

#include "engine/Controller.h"

#include <string>
#include <vector>

/**
    Writes down every report of the controller as one line of text, in the order they come, so
    that a test can compare whole sequences. Reports from the MIDI thread arrive under the
    message-manager lock, so the list is only touched by one thread at a time.
*/
class ControllerRecorder : public Controller::Listener
{
public:
    explicit ControllerRecorder (std::vector<std::string>* log = nullptr, std::string prefix = {});

    void UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version) override;
    void UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version) override;
    void HardwareDetectionStatusChanged (bool detected) override;
    void ProgressAmountChanged (const double& progress) override;
    void SendingUpdateStatusChanged (bool sending) override;
    void UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status) override;

    /** The lines, optionally without the detection reports of the 100 ms poll. */
    std::vector<std::string> GetLines (bool withDetection = true) const;
    void Clear();

    /** Writes a line of the test's own among the reports, where it happened. */
    void Mark (const std::string& line) { Add (line); }

    /** How many lines equal line. */
    int Count (const std::string& line) const;
    bool Contains (const std::string& line) const { return Count (line) > 0; }

    static std::string Progress (int sent, int total);

    static const char* NameOf (Controller::FirmwareTypes type);
    static const char* NameOf (Controller::Updates item);
    static const char* NameOf (Controller::FirmwareUpdateStatus status);

private:
    void Add (const std::string& line);

    std::vector<std::string> mOwnLog;
    std::vector<std::string>* mLog;
    std::string mPrefix;
};
