/*
 * Checks the scripting object "Settings" by running short scripts and comparing what they return
 * with the state of the controller behind them. Two set-ups are used: SettingsRig is the plug-in
 * case without a device manager, and StandaloneRig adds a real juce::AudioDeviceManager driving a
 * fake device, so that device changes run through JUCE without hardware. A script sets a value,
 * the driver or manager takes it over, and the test reads it back from the script, from the C++
 * side or from both. Refused values matter as much as accepted ones: they must leave the earlier
 * setting in place.
 */
#include "scripting/api/ApiTableChecks.h"

#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"
#include "controller/samples/SampleManager.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/content/ContentServices.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A controller with the machine settings and the audio driver of the plug-in: no device manager. */
struct DriverController : public RootController,
                          public AudioProcessorDriver
{
    // This body runs before the base class destructors, so those find no device manager.
    ~DriverController() override { deviceManager = nullptr; }
};

using SettingsRig = EngineRigOf<DriverController>;

/** An output device of a stand-alone run that opens without hardware. */
struct FakeDevice : public juce::AudioIODevice
{
    FakeDevice(const juce::String& name, juce::StringArray outputs, juce::Array<double> rates, juce::Array<int> sizes)
        : AudioIODevice(name, "Fake"), outputNames(std::move(outputs)), sampleRates(std::move(rates)), bufferSizes(std::move(sizes))
    {
    }

    // Closing here makes sure a callback that is still attached hears the stop before the device
    // is gone.
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return outputNames; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return bufferSizes; }
    // The default has to be one of the sizes the device type offers; 512 is in its list.
    int getDefaultBufferSize() override { return 512; }

    // Accepts any request and stores it, so tests can read back what the manager asked for. The
    // empty string means success; inputs are ignored because the device has none.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        activeOutputs = outputs;
        currentRate = rate;
        currentSize = size;
        opened = true;
        return {};
    }

    void close() override
    {
        // Stops first, so the callback is told while the channels are still set and the device
        // still counts as open.
        stop();
        activeOutputs.clear();
        opened = false;
    }

    bool isOpen() override { return opened; }

    // The callback is stored before it is told, so the device already counts as playing inside
    // audioDeviceAboutToStart. A null callback is accepted and leaves the device not playing.
    void start(juce::AudioIODeviceCallback* cb) override
    {
        callback = cb;
        if (callback != nullptr)
            callback->audioDeviceAboutToStart(this);
    }

    void stop() override
    {
        // The member is cleared before the callback is told, so a second stop, such as the one
        // from close() in the destructor, does not notify it twice.
        if (auto* cb = std::exchange(callback, nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    juce::StringArray outputNames;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
    // One bit for each output channel, counted from 0: channels 3 and 4 are bits 2 and 3.
    juce::BigInteger activeOutputs;
    double currentRate = 0.0;
    int currentSize = 0;
    bool opened = false;
    // Not owned, and null while nothing is playing.
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** The device type "Fake" with two outputs; the channel names are the test's. */
struct FakeDeviceType : public juce::AudioIODeviceType
{
    explicit FakeDeviceType(juce::StringArray channels) : AudioIODeviceType("Fake"), channelNames(std::move(channels)) {}

    void scanForDevices() override {}
    // No input names are offered, so the manager opens the device for output alone.
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray { "Fake Out", "Other Out" };
    }
    // Index 0 makes "Fake Out" the device that is opened at the start.
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Devices are matched by name. -1 stands for no device, for the input side and for a name that
    // is not in the list.
    int getIndexOfDevice(juce::AudioIODevice* d, bool asInput) const override
    {
        return (asInput || d == nullptr) ? -1 : getDeviceNames(false).indexOf(d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    // The caller takes ownership of the new device. An unknown name gives null, which also covers
    // the empty name.
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        if (! getDeviceNames(false).contains(outputName))
            return nullptr;

        // More than seven sizes: the offered list is cut down to the usual ones.
        return new FakeDevice(outputName, channelNames, { 22050.0, 44100.0, 48000.0, 192000.0 },
                              { 32, 64, 96, 128, 192, 256, 384, 512, 1024, 2048 });
    }

    juce::StringArray channelNames;
};

/** A stand-alone run: the driver has a device manager with the fake device open. */
struct StandaloneRig
{
    // The device is opened through the manager before the controller gets its pointer, so a script
    // finds a running set-up from its first line.
    explicit StandaloneRig(juce::StringArray channels = { "Out 1", "Out 2", "Out 3", "Out 4" })
    {
        manager.addAudioDeviceType(std::make_unique<FakeDeviceType>(std::move(channels)));
        manager.setCurrentAudioDeviceType("Fake", true);
        rig.mc.deviceManager = &manager;
    }

    // The controller just borrows the manager, so the pointer is cleared before either member is
    // destroyed.
    ~StandaloneRig() { rig.mc.deviceManager = nullptr; }

    // Declared before the rig so that it is destroyed after it.
    juce::AudioDeviceManager manager;
    SettingsRig rig;
};
} // namespace

// The object is created directly, without a script. The list fixes names, order and argument
// counts together, so adding or moving a function means changing it here too.
TEST(SettingsObject, RegistersItsFunctionsInTheirOrderByArgumentCount)
{
    SettingsRig rig;
    ScriptingApi::Settings::Ptr settings(new ScriptingApi::Settings(rig.processor, &rig.mc));

    expectFunctionOrder(*settings, {
        { "getZoomLevel", 0 }, { "setZoomLevel", 1 }, { "getDiskMode", 0 }, { "setDiskMode", 1 },
        { "getAvailableDeviceTypes", 0 }, { "getCurrentAudioDeviceType", 0 }, { "setAudioDeviceType", 1 },
        { "getAvailableDeviceNames", 0 }, { "getCurrentAudioDevice", 0 }, { "setAudioDevice", 1 },
        { "getAvailableOutputChannels", 0 }, { "getCurrentOutputChannel", 0 }, { "setOutputChannel", 1 },
        { "getAvailableBufferSizes", 0 }, { "getCurrentBufferSize", 0 }, { "setBufferSize", 1 },
        { "getAvailableSampleRates", 0 }, { "getCurrentSampleRate", 0 }, { "setSampleRate", 1 },
        { "getCurrentVoiceMultiplier", 0 }, { "setVoiceMultiplier", 1 }, { "clearMidiLearn", 0 },
        { "getMidiInputDevices", 0 }, { "toggleMidiInput", 2 }, { "isMidiInputEnabled", 1 },
        { "toggleMidiChannel", 2 }, { "isMidiChannelEnabled", 1 }, { "getUserDesktopSize", 0 },
        { "isOpenGLEnabled", 0 }, { "setEnableOpenGL", 1 }, { "setEnableDebugMode", 1 }, { "setSampleFolder", 1 },
    });

    EXPECT_EQ(settings->getNumConstants(), 0);
    EXPECT_EQ(settings->getObjectName().toString(), "Settings");
}

// Without a device manager every getter in the list must still answer with a value of its usual
// type: an empty list, an empty text, a zero or false. The sample rate is the exception with -1.0.
TEST(SettingsObject, ThePluginHasNoDeviceManagerAndAnswersTheEmptyValues)
{
    SettingsRig rig;
    // The rest of the test would prove nothing if a device manager were present.
    ASSERT_EQ(rig.mc.deviceManager, nullptr);

    // The setters have nothing to act on and must not fail.
    rig.run("Settings.setAudioDeviceType(\"ALSA\"); Settings.setAudioDevice(\"Out\"); Settings.setOutputChannel(1);"
            "Settings.setBufferSize(256); Settings.setSampleRate(48000); Settings.toggleMidiInput(\"Keys\", true);");

    expectCalls(rig, {
        { "Settings.getAvailableDeviceTypes()", "[]" },
        { "Settings.getCurrentAudioDeviceType()", "\"\"" },
        { "Settings.getAvailableDeviceNames()", "[]" },
        { "Settings.getCurrentAudioDevice()", "\"\"" },
        { "Settings.getAvailableOutputChannels()", "[]" },
        { "Settings.getCurrentOutputChannel()", "0" },
        { "Settings.getAvailableBufferSizes()", "[]" },
        { "Settings.getCurrentBufferSize()", "0" },
        { "Settings.getAvailableSampleRates()", "[]" },
        { "Settings.getCurrentSampleRate()", "-1.0" },
        { "Settings.isMidiInputEnabled(\"Keys\")", "false" },
        { "Settings.isMidiInputEnabled(\"\")", "false" },
    });
}

// Two values are compared for each level: the one the script reads back and the one the controller
// stores.
TEST(SettingsObject, ClampsTheZoomToAQuarterToTwiceAndReadsItBackInSinglePrecision)
{
    SettingsRig rig;

    struct ZoomCase
    {
        const char* level;
        double readBack;
    };

    // 1.1 has no exact float, so the script reads 1.100000023841858, while 5 is cut to 2.0 and 0.1
    // is raised to 0.25. The row with 1 has to stay last, because the check after the loop expects
    // that zoom to survive.
    for (auto c : { ZoomCase { "1.1", 1.100000023841858 }, ZoomCase { "5", 2.0 }, ZoomCase { "3", 2.0 }, ZoomCase { "0", 0.25 },
                    ZoomCase { "0.1", 0.25 }, ZoomCase { "1.5", 1.5 }, ZoomCase { "1", 1.0 } })
    {
        EXPECT_EQ((double) rig.run(juce::String("Settings.setZoomLevel(") + c.level + "); var r = Settings.getZoomLevel();"), c.readBack) << c.level;
        // The controller keeps the clamped value in double precision: 1.1 stays 1.1 here, unlike
        // in the script's answer.
        EXPECT_EQ(rig.mc.scaleFactor, juce::jlimit(0.25, 2.0, juce::String(c.level).getDoubleValue())) << c.level;
    }

    // Not a number: the zoom stays.
    EXPECT_EQ((double) rig.run("Settings.setZoomLevel(0.0 / 0.0); var r = Settings.getZoomLevel();"), 1.0);
}

TEST(SettingsObject, TellsTheZoomListenersLaterOnTheMessageThread)
{
    struct Listener : public GlobalSettingManager::ScaleFactorListener
    {
        // Collects every notification, so the test can see how often it was told as well as the
        // value.
        void scaleFactorChanged(float newScaleFactor) override { values.add(newScaleFactor); }
        juce::Array<float> values;
    };

    SettingsRig rig;
    Listener listener;
    rig.mc.addScaleFactorListener(&listener);

    rig.run("Settings.setZoomLevel(1.5);");
    // Still empty right after the script has run: the change is posted, not delivered from within
    // the call.
    EXPECT_TRUE(listener.values.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return listener.values.size() == 1; }, 2000));
    EXPECT_EQ(listener.values[0], 1.5f);

    // The same value again is no change.
    rig.run("Settings.setZoomLevel(1.5);");
    // Gives an unwanted second notification time to arrive before the count is checked.
    pumpMessages(100);
    EXPECT_EQ(listener.values.size(), 1);

    // The listener is declared after the rig and destroyed before it, so it is taken off the list
    // first.
    rig.mc.removeScaleFactorListener(&listener);
}

TEST(SettingsObject, StoresDiskModeOpenGlAndTheVoiceMultipliersTheSettingsFileCanHold)
{
    SettingsRig rig;

    // These are the values of a fresh controller; the changes below would prove little if they
    // started out the same.
    expectCalls(rig, {
        { "Settings.getDiskMode()", "0" },
        { "Settings.getCurrentVoiceMultiplier()", "2" },
        { "Settings.isOpenGLEnabled()", "false" },
    });

    // Each setting is checked in the controller as well as through the script. Disk mode 1 also
    // has to reach the sample manager, and 0 has to switch it back.
    rig.run("Settings.setDiskMode(1); Settings.setEnableOpenGL(true);");
    EXPECT_EQ(rig.mc.diskMode, 1);
    EXPECT_TRUE(rig.mc.getSampleManager().isUsingHddMode());
    EXPECT_TRUE(rig.mc.useOpenGL);
    EXPECT_TRUE((bool) rig.run("var r = Settings.isOpenGLEnabled();"));
    EXPECT_EQ((int) rig.run("var r = Settings.getDiskMode();"), 1);

    rig.run("Settings.setDiskMode(0);");
    EXPECT_FALSE(rig.mc.getSampleManager().isUsingHddMode());

    // "stored" is what remains after the call, so the rows depend on their order: 7 is accepted,
    // then 0, -4, 9 and 1000000 all leave 7. The last rows show that the limits 1 and 8 themselves
    // are accepted.
    struct MultiplierCase
    {
        int value;
        int stored;
    };

    // 3 and 7 are no documented multipliers but can be stored; 0, negative or huge ones cannot.
    for (auto c : { MultiplierCase { 3, 3 }, MultiplierCase { 7, 7 }, MultiplierCase { 0, 7 }, MultiplierCase { -4, 7 },
                    MultiplierCase { 9, 7 }, MultiplierCase { 1000000, 7 }, MultiplierCase { 1, 1 }, MultiplierCase { 8, 8 } })
    {
        rig.run("Settings.setVoiceMultiplier(" + juce::String(c.value) + ");");
        EXPECT_EQ((int) rig.run("var r = Settings.getCurrentVoiceMultiplier();"), c.stored) << c.value;
        // The controller's own field is compared too, so a getter that merely corrected a bad
        // value would not pass.
        EXPECT_EQ(rig.mc.voiceAmountMultiplier, c.stored) << c.value;
    }
}

// The script counts differently from the array: 0 addresses flags[16], the entry for all channels,
// and 1 to 16 address flags[0] to flags[15].
TEST(SettingsObject, TheChannelFilterIsAddressedByZeroForAllAndOneToSixteen)
{
    SettingsRig rig;
    // A reference to the live filter, so changes made by scripts show up here without reading it
    // again.
    auto& flags = rig.mc.root.getActiveChannelData();
    // All flags start as true, so any false found later comes from a script call.
    flags.fill(true);

    rig.run("Settings.toggleMidiChannel(0, false);");
    EXPECT_FALSE(flags[16]);
    // Switching off the entry for all channels must not touch the sixteen single ones.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_TRUE(flags[i]) << i;

    expectCalls(rig, {
        { "Settings.isMidiChannelEnabled(0)", "false" },
        { "Settings.isMidiChannelEnabled(1)", "true" },
    });

    // Both ends of the range: channel 16 maps to flags[15] and channel 1 to flags[0]. flags[1]
    // shows that the neighbour is left alone.
    rig.run("Settings.toggleMidiChannel(16, false); Settings.toggleMidiChannel(1, false);");
    EXPECT_FALSE(flags[15]);
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[1]);

    expectCalls(rig, {
        { "Settings.isMidiChannelEnabled(16)", "false" },
        { "Settings.isMidiChannelEnabled(2)", "true" },
    });

    // Outside 0..16 nothing is addressed: the filter and the memory around it stay as they are.
    const auto before = flags;

    // 17 and -1 lie just outside the range, while 100 and -100000 would land far from the array if
    // they were used as an index.
    for (const char* index : { "17", "18", "-1", "100", "-100000" })
    {
        // Both values are written, because a stray write of the value that is already there would
        // go unnoticed.
        rig.run(juce::String("Settings.toggleMidiChannel(") + index + ", true);");
        rig.run(juce::String("Settings.toggleMidiChannel(") + index + ", false);");
        EXPECT_EQ(flags, before) << index;
        rig.run(juce::String("Settings.toggleMidiChannel(") + index + ", true);");
        // Asked right after an attempt to switch it on, an index outside the range still answers
        // false.
        EXPECT_FALSE((bool) rig.run(juce::String("var r = Settings.isMidiChannelEnabled(") + index + ");")) << index;
    }
}

TEST(SettingsObject, ClearMidiLearnRemovesEveryAssignment)
{
    SettingsRig rig;
    ASSERT_TRUE(rig.mc.hasMidiControllerAutomationHandler());
    auto& automation = rig.mc.getMidiControllerAutomationHandler();

    // Each pass starts learning and completes it with another controller number, which adds one
    // assignment.
    for (int cc : { 1, 7 })
    {
        automation.startLearning(rig.synth, 0, { 0.0, 1.0 }, -1);
        automation.completeLearning(cc);
    }

    // Makes sure there is something to remove, so the zero below is the work of the script call.
    ASSERT_EQ(automation.getNumAssignments(), 2);
    rig.run("Settings.clearMidiLearn();");
    EXPECT_EQ(automation.getNumAssignments(), 0);
}

// The refused calls come first and the accepted one last, since each refusal is compared with the
// location found at the start.
TEST(SettingsObject, TakesOnlyAFileObjectOfAnExistingFolderAsTheSampleFolder)
{
    SettingsRig rig;
    TempFolder temp;
    const auto samples = temp.folder.getChildFile("Samples");
    ASSERT_TRUE(samples.createDirectory());
    const auto aFile = temp.folder.getChildFile("notes.txt");
    ASSERT_TRUE(aFile.replaceWithText("x"));

    const auto original = FrontendHandler::getSampleLocation();
    // If the two folders were equal, an accepted call could not be told from a refused one.
    ASSERT_NE(original, samples);

    // Adds the quotes that turn a path into a string literal of the script.
    auto pathOf = [](const juce::File& f) { return f.getFullPathName().quoted(); };

    // A text path, a file and a missing folder leave the location as it was.
    for (const auto& call : { "Settings.setSampleFolder(" + pathOf(samples) + ");",
                              "Settings.setSampleFolder(FileSystem.fromAbsolutePath(" + pathOf(aFile) + "));",
                              "Settings.setSampleFolder(FileSystem.fromAbsolutePath(" + pathOf(temp.folder.getChildFile("Missing")) + "));",
                              juce::String("Settings.setSampleFolder(42);") })
    {
        rig.run(call);
        // A refused argument changes nothing, whether it is a plain path, a number, a file or a
        // folder that does not exist.
        EXPECT_EQ(FrontendHandler::getSampleLocation(), original) << call;
    }

    rig.run("Settings.setSampleFolder(FileSystem.fromAbsolutePath(" + pathOf(samples) + "));");
    EXPECT_EQ(FrontendHandler::getSampleLocation(), samples);
}

TEST(SettingsObject, DebugModeStartsAndStopsTheDebugLog)
{
    SettingsRig rig;
    auto& logger = rig.mc.getDebugLogger();
    // Logging must be off at the start, or switching it on would show nothing.
    ASSERT_FALSE(logger.isLogging());

    rig.run("Settings.setEnableDebugMode(true);");
    EXPECT_TRUE(logger.isLogging());
    // The log file has to exist as soon as the mode is on, before anything else is done.
    EXPECT_TRUE(logger.getLogFile().existsAsFile());

    rig.run("Settings.setEnableDebugMode(false);");
    EXPECT_FALSE(logger.isLogging());
}

// Expected values are taken from the running system, so the test does not depend on one screen
// size. Without MIDI inputs both lists are empty and still agree.
TEST(SettingsObject, NamesTheDesktopSizeAndTheMidiInputsOfTheSystem)
{
    SettingsRig rig;

    const auto area = ScriptingApi::ContentServices::getScreenBounds(false);
    const auto size = rig.run("var r = Settings.getUserDesktopSize();");
    ASSERT_TRUE(size.isArray());
    ASSERT_EQ(size.size(), 2);
    // Entries 2 and 3 of the screen bounds are the width and height; the position in front of them
    // is not part of the answer.
    EXPECT_EQ(size[0], area[2]);
    EXPECT_EQ(size[1], area[3]);

    juce::StringArray expected;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        expected.add(input.name);

    const auto inputs = rig.run("var r = Settings.getMidiInputDevices();");
    ASSERT_TRUE(inputs.isArray());
    // Checked before the loop, which would otherwise read past a shorter list.
    ASSERT_EQ(inputs.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(inputs[i].toString(), expected[i]);
}

TEST(SettingsObject, AStandaloneRunListsAndSwitchesItsAudioDevice)
{
    StandaloneRig s;
    auto& rig = s.rig;
    // The manager owns the device and may replace it when the set-up changes. That is why the
    // pointer is fetched again after the changes below before it is used.
    auto* device = dynamic_cast<FakeDevice*>(s.manager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);

    // The lists are narrower than what the device offers: the rate 22050 is missing, and the four
    // channels appear as two pairs. The sample rates are texts, while the buffer sizes are
    // numbers.
    expectCalls(rig, {
        { "Settings.getAvailableDeviceTypes()", "[\"Fake\"]" },
        { "Settings.getCurrentAudioDeviceType()", "\"Fake\"" },
        { "Settings.getAvailableDeviceNames()", "[\"Fake Out\", \"Other Out\"]" },
        { "Settings.getCurrentAudioDevice()", "\"Fake Out\"" },
        { "Settings.getAvailableOutputChannels()", "[\"Out 1 + 2\", \"Out 3 + 4\"]" },
        { "Settings.getCurrentOutputChannel()", "0" },
        { "Settings.getAvailableSampleRates()", "[\"44100\", \"48000\", \"192000\"]" },
        // Ten sizes are cut to the usual five; the current one and the default stay in.
        { "Settings.getAvailableBufferSizes()", "[64, 128, 256, 512, 1024]" },
        { "Settings.getCurrentSampleRate()", "44100.0" },
        // No player runs in this rig: no processor block size to report.
        { "Settings.getCurrentBufferSize()", "0" },
    });

    // The argument is the index of a pair, not of a channel: 1 selects the second pair, channels 3
    // and 4, which are bits 2 and 3 or 0b1100.
    rig.run("Settings.setOutputChannel(1);");
    device = dynamic_cast<FakeDevice*>(s.manager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->activeOutputs.toInteger(), 0b1100);
    EXPECT_EQ((int) rig.run("var r = Settings.getCurrentOutputChannel();"), 1);

    // Two changes in one script: the second must keep the first, so the rate is still 48000 after
    // the buffer size was set.
    rig.run("Settings.setSampleRate(48000); Settings.setBufferSize(256);");
    device = dynamic_cast<FakeDevice*>(s.manager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->currentRate, 48000.0);
    EXPECT_EQ(device->currentSize, 256);
    EXPECT_EQ((double) rig.run("var r = Settings.getCurrentSampleRate();"), 48000.0);

    rig.run("Settings.setAudioDevice(\"Other Out\");");
    EXPECT_EQ(rig.run("var r = Settings.getCurrentAudioDevice();").toString(), "Other Out");

    // A type the manager does not know changes nothing.
    rig.run("Settings.setAudioDeviceType(\"NoSuchType\");");
    EXPECT_EQ(rig.run("var r = Settings.getCurrentAudioDeviceType();").toString(), "Fake");
}

// The bits are set directly on the device, past the manager, to reach states the manager would not
// produce.
TEST(SettingsObject, ADeviceWithoutActiveOutputsAnswersMinusOne)
{
    StandaloneRig s;
    auto* device = dynamic_cast<FakeDevice*>(s.manager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);

    // The device manager never opens a device without channels; a driver may still report none.
    device->activeOutputs.clear();
    EXPECT_EQ((int) s.rig.run("var r = Settings.getCurrentOutputChannel();"), -1);

    // Bit 0 belongs to the first pair, so the answer is 0 although the second channel of that pair
    // is off.
    device->activeOutputs.setBit(0);
    EXPECT_EQ((int) s.rig.run("var r = Settings.getCurrentOutputChannel();"), 0);
    // Now bits 0 and 5 are set and the highest one decides: 5 / 2 gives pair 2. The lowest bit
    // would have given 0. The device has just four channels, so the answer is not limited to the
    // listed pairs.
    device->activeOutputs.setBit(5);
    EXPECT_EQ((int) s.rig.run("var r = Settings.getCurrentOutputChannel();"), 2);
}

// Two channels form one entry, and the second name is shortened by the words it shares with the
// first.
TEST(SettingsObject, NamesOutputPairsByWhatTheirChannelNamesShare)
{
    struct PairCase
    {
        juce::StringArray channels;
        const char* json;
    };

    // "Out 1" and "Out 2" share "Out " and become "Out 1 + 2". "Out1" and "Out2" share letters but
    // no whole word, so both names stay complete. Blanks at either end are dropped, and the last
    // of an odd number of channels stands alone.
    const PairCase cases[] = {
        { { "Out 1", "Out 2", "Out 3" }, "[\"Out 1 + 2\", \"Out 3\"]" },
        { { "Left", "Right" }, "[\"Left + Right\"]" },
        { { "Out1", "Out2" }, "[\"Out1 + Out2\"]" },
        { { "Speaker L ", "Speaker R " }, "[\"Speaker L + R\"]" },
        { { " Left", "Right" }, "[\"Left + Right\"]" },
        { { "Main Out 1", "Main Out 2" }, "[\"Main Out 1 + 2\"]" },
    };

    for (const auto& c : cases)
    {
        // The channel names are fixed when the device type is created, so each row needs its own
        // rig.
        StandaloneRig s(c.channels);
        EXPECT_EQ(asJson(s.rig.run("var r = Settings.getAvailableOutputChannels();")), juce::String(c.json))
            << c.channels.joinIntoString("|");
    }
}
