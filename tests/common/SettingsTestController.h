#pragma once

#include "common/FakeAudioDeviceType.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/samples/SampleManager.h"
#include "controller/settings/SettingsData.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <memory>
#include <vector>

namespace mivo::test
{
/** A controller that is its own settings owner and audio driver (as the stand-alone plug-in is),
    with a bare root chain, a device manager over fake devices, and a record of its message boxes. */
struct SettingsTestController : public MainController, public AudioProcessorDriver
{
    struct Box
    {
        juce::String title, text;
        int icon;
    };

    struct RootChain : public ModulatorSynthChain
    {
        explicit RootChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}
    };

    /** devices: the fake devices of the type "Fake"; none leaves the driver without a device manager. */
    explicit SettingsTestController(juce::StringArray devices = {}, FakeAudioDevice::Options options = {}) : chain(this)
    {
        if (! devices.isEmpty())
        {
            manager.addAudioDeviceType(std::make_unique<FakeAudioDeviceType>("Fake", devices, options));
            manager.setCurrentAudioDeviceType("Fake", true);
            manager.initialiseWithDefaultDevices(0, 2);
            setDeviceManagerAndPlayer(&manager, nullptr);
        }

        createSettingsData(this);
    }

    ~SettingsTestController() override
    {
        setDeviceManagerAndPlayer(nullptr, nullptr);
        manager.closeAudioDevice();
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
        getSampleManager().cancelAllJobs();
    }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }

    void showMessageBox(const juce::String& title, const juce::String& text, int iconType) override
    {
        boxes.push_back({ title, text, iconType });
    }

    MivoSettings::Data& settings() { return *getSettingsObject(); }

    RootChain chain;
    juce::AudioDeviceManager manager;
    std::vector<Box> boxes;
};
} // namespace mivo::test
