#include "ReliabilityRig.h"

#include <BinaryData.h>

namespace Reliability
{
namespace
{
    juce::String Record (int type, int address, const Bytes& data)
    {
        Bytes body { (juce::uint8) data.size(), (juce::uint8) (address >> 8), (juce::uint8) address, (juce::uint8) type };
        body.insert (body.end(), data.begin(), data.end());

        juce::uint8 sum = 0;

        for (auto b : body)
            sum = (juce::uint8) (sum + b);

        body.push_back ((juce::uint8) -sum);
        return ":" + juce::String::toHexString (body.data(), (int) body.size(), 0).toUpperCase() + "\r\n";
    }
} // namespace

Bytes MakeHexImage (int kind, int chunks, int seed)
{
    // One data record is 45 bytes of text; leave room for the header, the EOF record and F7.
    const int records = juce::jmax (1, (chunks * 512 - 40) / 45);
    juce::Random random (seed);
    juce::String text = Record (0x04, 0, { 0x00, 0x00 });

    for (int i = 0; i < records; ++i)
    {
        Bytes data;

        for (int j = 0; j < 16; ++j)
            data.push_back ((juce::uint8) random.nextInt (256));

        text << Record (0x00, i * 16, data);
    }

    text << Record (0x01, 0, {});

    Bytes image { 0xf0, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte, (juce::uint8) kind };
    image.insert (image.end(), text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
    image.push_back (0xf7);
    return image;
}

ItemTarget TargetOf (Controller::Updates item)
{
    switch (item)
    {
        case Controller::ControlFirmware:
            return { EmulatedQorvan::Control, EmulatedQorvan::ControlFirmware };
        case Controller::AudioFirmware:
            return { EmulatedQorvan::Audio, EmulatedQorvan::Application };
        case Controller::AudioAssets:
            return { EmulatedQorvan::Audio, EmulatedQorvan::Assets };
        case Controller::GraphicsFirmware:
            return { EmulatedQorvan::Graphics, EmulatedQorvan::Application };
        case Controller::GraphicsAssets:
            return { EmulatedQorvan::Graphics, EmulatedQorvan::Assets };
    }

    return { EmulatedQorvan::Control, -1 };
}

//==============================================================================
void Recorder::UserFirmwareUpdateVersionChanged (Controller::FirmwareTypes type, const juce::String& version)
{
    versions[(int) type] = version;
    ++versionReports;
}

void Recorder::ProgressAmountChanged (const double& progress)
{
    if (progress == 1.0)
        ++completeReports;
}

void Recorder::UpdateStatusChanged (Controller::Updates item, Controller::FirmwareUpdateStatus status)
{
    if (status == Controller::Aborted)
    {
        ++abortReports[item];

        if (firstAbortMs < 0)
            firstAbortMs = juce::Time::getMillisecondCounterHiRes();

        // The window shows its dialog once for the reports of one abort.
        if (! mDialogShown)
        {
            mDialogShown = true;
            ++dialogs;
        }
    }
    else if (status == Controller::Completed)
    {
        completed.push_back (item);

        if (isVerified && ! isVerified (item))
            problems.add ("item " + juce::String ((int) item) + " reported complete but not verified by the device");
    }
}

void Recorder::ClearUpdate()
{
    std::fill (std::begin (abortReports), std::end (abortReports), 0);
    dialogs = 0;
    firstAbortMs = -1.0;
    completeReports = 0;
    completed.clear();
    problems.clear();
    mDialogShown = false;
}

//==============================================================================
SendTrigger::SendTrigger (VirtualMidiPlatform& platform)
    : mPlatform (platform)
{
    mPlatform.AddDevice (this);
}

SendTrigger::~SendTrigger()
{
    mPlatform.RemoveDevice (this);
}

void SendTrigger::Arm (const juce::String& deviceName, int count, std::function<void()> action)
{
    const juce::ScopedLock sl (mLock);
    mName = deviceName;
    mCount = count;
    mAction = std::move (action);
}

void SendTrigger::Disarm()
{
    Arm ({}, 0, {});
}

void SendTrigger::MessageSent (const VirtualMidiPlatform::SentMessage& sent)
{
    std::function<void()> action;

    {
        const juce::ScopedLock sl (mLock);

        if (mAction == nullptr || sent.deviceName != mName || --mCount > 0)
            return;

        action = std::move (mAction);
        mAction = nullptr;
    }

    action();
}

//==============================================================================
Rig::Rig (std::array<int, 5> chunks)
    : EmulatedDeviceRig (pluggedIn)
{
    struct Row
    {
        const char* data;
        int size;
        const char* deviceName;
        const char* firmwareUpdateName;
        Controller::Updates item;
    };

    // The catalogue's rows, in its order.
    const Row rows[] = {
        { BinaryData::QV2_appap_syx, BinaryData::QV2_appap_syxSize, "Qorvan mkII Audio", "Audio Application Firmware", Controller::AudioFirmware },
        { BinaryData::QV2_appga_syx, BinaryData::QV2_appga_syxSize, "Qorvan mkII Graphics", "Graphics Application Firmware", Controller::GraphicsFirmware },
        { BinaryData::QV2_assetsga_syx, BinaryData::QV2_assetsga_syxSize, "Qorvan mkII Graphics", "Graphics Assets", Controller::GraphicsAssets },
        { BinaryData::QV2_assetsap_syx, BinaryData::QV2_assetsap_syxSize, "Qorvan mkII Audio", "Audio Assets", Controller::AudioAssets },
        { BinaryData::QV2_apptr_syx, BinaryData::QV2_apptr_syxSize, "Qorvan mkII Control", "Control Firmware", Controller::ControlFirmware },
    };

    for (size_t i = 0; i < 5; ++i)
    {
        const auto& row = rows[i];
        const auto target = TargetOf (row.item);

        if (chunks[i] > 0)
        {
            images.push_back (MakeHexImage (target.kind, chunks[i], (int) i + 1));
            device->SetExpectedImage (target.port, target.kind, images.back().data(), images.back().size());
        }
        else
        {
            images.emplace_back (reinterpret_cast<const juce::uint8*> (row.data), reinterpret_cast<const juce::uint8*> (row.data) + row.size);
        }

        catalogue.add (new FirmwareUpdate (images.back().data(), (int) images.back().size(), 512, 6, row.deviceName, row.firmwareUpdateName));
    }

    trigger = std::make_unique<SendTrigger> (*platform);

    recorder.isVerified = [this] (Controller::Updates item)
    {
        const auto target = TargetOf (item);
        return device->HasVerified (target.port, target.kind);
    };
}

void Rig::CreateController()
{
    MakeController().AddListener (&recorder);
}

bool Rig::ReadVersionsAndSettle()
{
    const int before = recorder.versionReports;

    if (! RunUntil ([&]
                    { return recorder.versionReports >= before + 3; }))
        return false;

    controller->SetFirmwareVersionSearching (false);

    // Replies to the requests still on their way.
    RunFor (40);
    device->ClearRecords();
    platform->ClearSentMessages();
    recorder.ClearUpdate();
    return true;
}
} // namespace Reliability
