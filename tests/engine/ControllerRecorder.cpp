#include "ControllerRecorder.h"

#include <algorithm>

ControllerRecorder::ControllerRecorder (std::vector<std::string>* log, std::string prefix)
    : mLog (log != nullptr ? log : &mOwnLog),
      mPrefix (std::move (prefix))
{
}

void ControllerRecorder::UtilityFirmwareUpdateVersionChange (Controller::FirmwareTypes type, const juce::String& version)
{
    Add (std::string ("carried ") + NameOf (type) + " " + version.toStdString());
}

void ControllerRecorder::UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version)
{
    // Reports from the device come in on the MIDI thread, under the message-manager lock.
    const bool locked = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
    Add (std::string ("device ") + NameOf (type) + " " + version.toStdString() + (locked ? "" : " without the lock"));
}

void ControllerRecorder::HardwareDetectionStatusChanged (bool detected)
{
    Add (detected ? "detected" : "not detected");
}

void ControllerRecorder::ProgressAmountChanged (const double& progress)
{
    Add ("progress " + juce::String (progress, 6).toStdString());
}

void ControllerRecorder::SendingUpdateStatusChanged (bool sending)
{
    Add (sending ? "sending" : "not sending");
}

void ControllerRecorder::UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status)
{
    Add (std::string (NameOf (item)) + " " + NameOf (status));
}

std::vector<std::string> ControllerRecorder::GetLines (bool withDetection) const
{
    std::vector<std::string> lines;

    for (const auto& line : *mLog)
        if (withDetection || (line != mPrefix + "detected" && line != mPrefix + "not detected"))
            lines.push_back (line);

    return lines;
}

void ControllerRecorder::Clear()
{
    mLog->clear();
}

int ControllerRecorder::Count (const std::string& line) const
{
    return (int) std::count (mLog->begin(), mLog->end(), mPrefix + line);
}

std::string ControllerRecorder::Progress (int sent, int total)
{
    return "progress " + juce::String ((double) sent / (double) total, 6).toStdString();
}

const char* ControllerRecorder::NameOf (Controller::FirmwareTypes type)
{
    switch (type)
    {
        case Controller::Control:
            return "Control";
        case Controller::Audio:
            return "Audio";
        case Controller::Graphics:
            return "Graphics";
        default:
            return "?";
    }
}

const char* ControllerRecorder::NameOf (Controller::Updates item)
{
    switch (item)
    {
        case Controller::ControlFirmware:
            return "ControlFirmware";
        case Controller::AudioFirmware:
            return "AudioFirmware";
        case Controller::AudioAssets:
            return "AudioAssets";
        case Controller::GraphicsFirmware:
            return "GraphicsFirmware";
        case Controller::GraphicsAssets:
            return "GraphicsAssets";
        default:
            return "?";
    }
}

const char* ControllerRecorder::NameOf (Controller::FirmwareUpdateStatus status)
{
    switch (status)
    {
        case Controller::Waiting:
            return "Waiting";
        case Controller::Started:
            return "Started";
        case Controller::Completed:
            return "Completed";
        case Controller::Sending:
            return "Sending";
        case Controller::Aborted:
            return "Aborted";
        default:
            return "?";
    }
}

void ControllerRecorder::Add (const std::string& line)
{
    mLog->push_back (mPrefix + line);
}
