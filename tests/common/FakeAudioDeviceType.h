/*
 * Stands in for audio hardware, so that device selection and setup can be tested on any machine.
 * The type hands out devices by name from a fixed list and gives each a copy of its options. A
 * device only records what it was opened with and whether it is playing, and reports that back; no
 * audio is ever processed.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace mivo::test
{
/** An audio device without hardware: fixed channel names, rates and sizes; it opens (unless its
    name starts with "Broken") and starts without a callback thread. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    struct Options
    {
        juce::StringArray outputs { "Output 1", "Output 2", "Output 3", "Output 4" };
        // The last rate breaks the ascending order, so code using these defaults can't rely on a
        // sorted list.
        juce::Array<double> rates { 22050.0, 44100.0, 48000.0, 96000.0, 32000.0 };
        juce::Array<int> sizes { 128, 256, 512 };
        int defaultSize = 512;
    };

    FakeAudioDevice(const juce::String& name, const juce::String& typeName, Options o)
        : juce::AudioIODevice(name, typeName), options(std::move(o))
    {
    }

    juce::StringArray getOutputChannelNames() override { return options.outputs; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return options.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return options.sizes; }
    int getDefaultBufferSize() override { return options.defaultSize; }

    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        // A non-empty string means failure. Returning here leaves the channels, rate, size and
        // open state untouched.
        if (getName().startsWith("Broken"))
            return "cannot open " + getName();

        activeOutputs = outputs;
        // A rate or size of zero or less selects a default. Other values are taken as given,
        // without a check against the lists in the options, and the input channels are ignored.
        currentRate = rate > 0.0 ? rate : 44100.0;
        currentSize = size > 0 ? size : options.defaultSize;
        opened = true;
        return {};
    }

    // Closing also ends playback, whereas stop leaves the device open.
    void close() override { opened = playing = false; }
    bool isOpen() override { return opened; }
    // The callback is dropped, so it gets no notice of the start and no blocks.
    void start(juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    Options options;
    juce::BigInteger activeOutputs;
    double currentRate = 44100.0;
    // Reported until the first successful open, whatever default size the options hold.
    int currentSize = 512;
    bool opened = false, playing = false;
};

/** A device type with a list of fake devices; the first is the default. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType(const juce::String& typeName, juce::StringArray names, FakeAudioDevice::Options o = {})
        : juce::AudioIODeviceType(typeName), deviceNames(std::move(names)), options(std::move(o))
    {
    }

    // The names are fixed at construction, so the list is complete without a scan.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : deviceNames; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool asInput) const override
    {
        // Matches by name, not by object. A null device, a question about inputs or an unlisted
        // name gives -1.
        return d != nullptr && ! asInput ? deviceNames.indexOf(d->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        // An empty name picks the first device. If the list is empty too, the name stays empty,
        // isn't found, and the result is null. A "Broken" device is still created, as it fails
        // only in open. The caller owns the returned device.
        const auto name = outputName.isNotEmpty() ? outputName : deviceNames[0];
        return deviceNames.contains(name) ? new FakeAudioDevice(name, getTypeName(), options) : nullptr;
    }

private:
    juce::StringArray deviceNames;
    FakeAudioDevice::Options options;
};
} // namespace mivo::test
