#pragma once

#include "engine/Controller.h"
#include "midi/MidiManager.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

#include <memory>
#include <vector>

/**
    The program's objects over a virtual platform, declared in the order their lifetimes need: the
    catalogue and the manager outlive the controller and its listeners; the emulated device
    outlives its connection, and the connection leaves the platform before the manager closes it.

    The controller comes only when asked for, so a test may make it late or make several in turn.
    Without a device the platform's ports are the test's own to plug.
*/
class EmulatedDeviceRig
{
public:
    enum Device
    {
        noDevice,
        unplugged,
        pluggedIn
    };

    explicit EmulatedDeviceRig (Device device = pluggedIn);

    /** A fresh emulated device in place of the last one (whose connection goes first). */
    void MakeDevice (bool plugIn);

    /** A controller over the manager and updates, in place of any other; no listener is added. */
    Controller& MakeController (juce::OwnedArray<FirmwareUpdate>& updates,
                                bool carriesDeviceFirmware = true,
                                std::unique_ptr<KeepAwakeLock> keepAwakeLock = {});
    Controller& MakeController (bool carriesDeviceFirmware = true, std::unique_ptr<KeepAwakeLock> keepAwakeLock = {});

    /** A listener kept until the controller has gone: a report may still reach it while the
        controller is destroyed. It is not added to the controller here. */
    template <typename ListenerType, typename... Args>
    ListenerType& MakeListener (Args&&... args)
    {
        auto listener = std::make_shared<ListenerType> (std::forward<Args> (args)...);
        listeners.push_back (listener);
        return *listener;
    }

    juce::OwnedArray<FirmwareUpdate> catalogue;
    VirtualMidiPlatform* platform = nullptr;
    std::unique_ptr<MidiManager> manager;
    std::unique_ptr<EmulatedQorvan> device;
    std::unique_ptr<VirtualQorvanConnection> connection;
    std::vector<std::shared_ptr<void>> listeners;
    std::unique_ptr<Controller> controller;

private:
    JUCE_DECLARE_NON_COPYABLE (EmulatedDeviceRig)
};
