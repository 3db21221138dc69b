/*
 * Builds the objects a test runs the program with, all over one virtual platform. The constructor
 * makes the platform and manager, then a device unless told noDevice; a controller comes later, on
 * request, over that same manager.
 */
#include "tests/EmulatedDeviceRig.h"

EmulatedDeviceRig::EmulatedDeviceRig (Device withDevice)
{
    auto owned = std::make_unique<VirtualMidiPlatform>();
    // Taken before the move below: the manager owns the platform, so this pointer holds only as
    // long as the manager lives.
    platform = owned.get();
    manager = std::make_unique<MidiManager> (std::move (owned));

    if (withDevice != noDevice)
        MakeDevice (withDevice == pluggedIn);
}

void EmulatedDeviceRig::MakeDevice (bool plugIn)
{
    // The old connection was built on the old device, which the next line destroys.
    connection.reset();
    device = std::make_unique<EmulatedQorvan>();
    connection = std::make_unique<VirtualQorvanConnection> (*platform, *device, plugIn);
}

Controller& EmulatedDeviceRig::MakeController (juce::OwnedArray<FirmwareUpdate>& updates,
                                               bool carriesDeviceFirmware,
                                               std::unique_ptr<KeepAwakeLock> keepAwakeLock)
{
    // The new controller is built before the assignment destroys the old one, so for a moment both
    // exist over the manager.
    controller = std::make_unique<Controller> (*manager, updates, carriesDeviceFirmware, std::move (keepAwakeLock));
    return *controller;
}

Controller& EmulatedDeviceRig::MakeController (bool carriesDeviceFirmware, std::unique_ptr<KeepAwakeLock> keepAwakeLock)
{
    return MakeController (catalogue, carriesDeviceFirmware, std::move (keepAwakeLock));
}
