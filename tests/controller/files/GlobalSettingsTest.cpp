/*
 * Checks the general settings and the audio device settings by writing real files below HOME,
 * reading them back and comparing the values and the log text. A settings object saves itself when
 * it is destroyed, so the tests use scopes to decide when that happens, and the fixture deletes
 * the file before and after. Messages are collected by a logger that starts recording only when a
 * test asks for the text. The device tests replace the audio hardware with a silent device, so
 * rates, block sizes and channels can be predicted.
 */
#include "common/TestHelpers.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/logging/DebugLogger.h"
#include "tests/controller/TestSoundGenerator.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo
{
namespace
{
juce::File settingsFile()
{
    return juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {}))
        .getChildFile(".config/Orvandel/Orvandel Lumivex/GeneralSettings.xml");
}

/** Collects what the settings report, through a logger that is not recording. */
struct LogCapture
{
    // Starts with an empty log folder, so that no earlier log can be mistaken for this one.
    LogCapture() { DebugLogger::getLogFolder().deleteRecursively(); }
    ~LogCapture()
    {
        // The log file has to be closed before its folder is deleted.
        logger.stopLogging();
        DebugLogger::getLogFolder().deleteRecursively();
    }

    // Starts the log on the first call, which also brings in messages reported before that, and
    // flushes it before the file is read. The header is cut off so that a test can compare with
    // its own messages only.
    juce::String text()
    {
        if (!logger.isLogging())
            logger.startLogging();

        logger.flush();
        // The marker has to match the end of the log header exactly, since juce returns an empty
        // string when it is not found.
        return logger.getLogFile().loadFileAsString().fromFirstOccurrenceOf("Sandboxed: ** No**  \n\n", false, false);
    }

    DebugLogger logger { nullptr };
};

/** The plug-in's shape: a controller that is also the settings owner. */
struct SettingsController : GlobalSettingManager, test::TestController
{
    // Records both arguments as text in the order of the calls. For example, (true, false) becomes
    // "check, not found".
    void settingsLoaded(bool doSampleCheck, bool samplesFoundInFile) override
    {
        calls.add(juce::String(doSampleCheck ? "check" : "no check") + (samplesFoundInFile ? ", found" : ", not found"));
    }

    juce::StringArray calls;
};

struct ScaleListener : GlobalSettingManager::ScaleFactorListener
{
    // Stores every call, so a test can count notifications and not only see the last value.
    void scaleFactorChanged(float f) override { values.push_back(f); }
    std::vector<float> values;
};

struct GlobalSettingsTest : ::testing::Test
{
    void SetUp() override { settingsFile().deleteFile(); }
    // Runs after the test's own objects are destroyed, so it also removes the file that their
    // destructors write.
    void TearDown() override { settingsFile().deleteFile(); }

    // Replaces the whole file. A failed ASSERT ends only this helper, and the test then goes on
    // with whatever file is there.
    static void writeSettings(const juce::String& text)
    {
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(settingsFile().replaceWithText(text));
    }
};
} // namespace

TEST_F(GlobalSettingsTest, DefaultsAndTheWrittenForm)
{
    {
        GlobalSettingManager settings;
        EXPECT_FALSE(settings.readSettingsFile()) << "no file: nothing to apply";
        EXPECT_EQ(settings.diskMode, 0);
        EXPECT_EQ(settings.scaleFactor, 1.0);
        EXPECT_EQ(settings.voiceAmountMultiplier, 2);
        EXPECT_EQ(settings.channelData, 1);
        EXPECT_FALSE(settings.useOpenGL);
        EXPECT_FALSE(settings.allSamplesFound);
        EXPECT_EQ(settings.globalBPM, -1.0);
        // Set to differ from the default, so that SAMPLES_FOUND="1" in the file proves that the
        // destructor wrote the current values.
        settings.setAllSamplesFound(true);
    } // the destructor writes the file

    // Compares the whole text, so attribute order, line break, indentation and number format are
    // all fixed: the scale is written as "1.0" and flags as 0 or 1. The tempo is not stored.
    EXPECT_EQ(settingsFile().loadFileAsString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "\n"
              "<GLOBAL_SETTINGS DISK_MODE=\"0\" SCALE_FACTOR=\"1.0\" VOICE_AMOUNT_MULTIPLIER=\"2\"\n"
              "                 MIDI_CHANNELS=\"1\" SAMPLES_FOUND=\"1\" OPEN_GL=\"0\"/>\n");
}

TEST_F(GlobalSettingsTest, ValuesRoundTripThroughTheFile)
{
    // Each value differs from its default, so an attribute that was not written or not read would
    // show up below.
    GlobalSettingManager a;
    a.diskMode = 1;
    a.scaleFactor = 1.1;
    a.voiceAmountMultiplier = 4;
    a.channelData = 0b110;
    a.allSamplesFound = true;
    a.useOpenGL = true;
    ASSERT_TRUE(a.saveSettingsAsXml());
    EXPECT_EQ(settingsFile().getParentDirectory().findChildFiles(juce::File::findFiles, false).size(), 1)
        << "no temporary file left";

    GlobalSettingManager b;
    ASSERT_TRUE(b.readSettingsFile());
    EXPECT_EQ(b.diskMode, 1);
    EXPECT_EQ(b.scaleFactor, 1.1) << "the written number reads back as the same double";
    EXPECT_EQ(b.voiceAmountMultiplier, 4);
    EXPECT_EQ(b.channelData, 0b110);
    EXPECT_TRUE(b.useOpenGL);
    // The file says that the samples were found, but readSettingsFile() does not copy this into
    // the member.
    EXPECT_FALSE(b.allSamplesFound) << "read only for the sample check";
    // The factor is the reciprocal of the multiplier: 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(b.getVoiceAmountFactor(), 0.25);
}

TEST_F(GlobalSettingsTest, MissingAttributesTakeTheirDefaults)
{
    writeSettings("<GLOBAL_SETTINGS SCALE_FACTOR=\"1.5\"/>");
    GlobalSettingManager s;
    // These values are neither the defaults nor in the file. Reading has to overwrite them, so an
    // absent attribute means its default and not the value held before.
    s.diskMode = 1;
    s.voiceAmountMultiplier = 8;
    s.channelData = 4;
    s.useOpenGL = true;

    ASSERT_TRUE(s.readSettingsFile());
    EXPECT_EQ(s.scaleFactor, 1.5);
    EXPECT_EQ(s.diskMode, 0);
    EXPECT_EQ(s.voiceAmountMultiplier, 2);
    EXPECT_EQ(s.channelData, 1);
    EXPECT_FALSE(s.useOpenGL);
}

TEST_F(GlobalSettingsTest, AFileThatIsNotXmlKeepsTheDefaultsAndIsLogged)
{
    LogCapture log;
    writeSettings("this is not XML \x01");

    GlobalSettingManager s;
    s.setDebugLogger(&log.logger);
    EXPECT_FALSE(s.readSettingsFile());
    // After a failed read the object still has the values it was constructed with.
    EXPECT_EQ(s.diskMode, 0);
    EXPECT_EQ(s.scaleFactor, 1.0);
    EXPECT_EQ(s.voiceAmountMultiplier, 2);
    EXPECT_EQ(s.channelData, 1);
    EXPECT_TRUE(log.text().startsWith("GeneralSettings.xml could not be read, the settings stay as they are: "));
    settingsFile().deleteFile();
}

TEST_F(GlobalSettingsTest, SettingsTextsJuceCannotParseSafelyAreRefused)
{
    // A processing instruction inside the element never returns from JUCE's parser; a cut
    // multi-byte character made it read past the end of the text.
    const std::string texts[] = {
        "<GLOBAL_SETTINGS DISK_MODE=\"1\"><?b?>c</GLOBAL_SETTINGS>",
        "<GLOBAL_SETTINGS DISK_MODE=\"1\" SCALE_FACTOR=\"\xe6\xe6\"/>",
        "<GLOBAL_SETTINGS DISK_MODE=\"1\"",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE(text);
        LogCapture log;
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
        // Written as raw bytes, because some of the texts are deliberately not valid UTF-8 and
        // must reach the file unchanged.
        ASSERT_TRUE(settingsFile().replaceWithData(text.data(), text.size()));

        GlobalSettingManager s;
        s.setDebugLogger(&log.logger);
        EXPECT_FALSE(s.readSettingsFile());
        // Each text contains DISK_MODE="1", so 0 shows that nothing was taken over from the part
        // that could be read.
        EXPECT_EQ(s.diskMode, 0);
        EXPECT_TRUE(log.text().startsWith("GeneralSettings.xml could not be read, the settings stay as they are: "));
    }

    settingsFile().deleteFile();

    // The device settings are a separate file with its own reader, which has to refuse the same
    // kinds of text.
    const auto deviceFile = AudioProcessorDriver::getDeviceSettingsFile();
    const std::string device[] = {
        "<DEVICESETUP deviceType=\"ALSA\" audio=\"0400&\xe6\xe6\xe6\" SCA\xc8\xc8/>\n",
        "<DEVICESETUP deviceType=\"ALSA\"><?b?>c</DEVICESETUP>",
    };

    for (const auto& text : device)
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(deviceFile.getParentDirectory().createDirectory());
        ASSERT_TRUE(deviceFile.replaceWithData(text.data(), text.size()));
        // Refusal looks like a missing file to the caller: there is no element, and the default
        // device can be used.
        EXPECT_EQ(AudioProcessorDriver::getSettings(), nullptr);
    }

    deviceFile.deleteFile();
}

TEST_F(GlobalSettingsTest, OutOfRangeStoredValuesAreIgnoredOrLimited)
{
    // Each row gives the complete expected state and not just the attribute it is about, so a bad
    // value that disturbs another setting is noticed too.
    struct Case
    {
        const char* attributes;
        int diskMode;
        double scale;
        int voices;
        int channels;
        const char* logged; // nullptr: nothing reported
    };

    // The first row uses the largest accepted channel value, 131071 or 2^17 - 1, and reports
    // nothing. A whole number outside its range is ignored and leaves the default. The scale is
    // treated differently: 5 is limited to 2.0 and 0.1 to 0.25, while text that is not a positive
    // number is ignored, including "1.5x" with its trailing letter.
    const Case cases[] = {
        { "DISK_MODE=\"1\" MIDI_CHANNELS=\"131071\" VOICE_AMOUNT_MULTIPLIER=\"8\"", 1, 1.0, 8, 131071, nullptr },
        { "DISK_MODE=\"7\"", 0, 1.0, 2, 1, "DISK_MODE=\"7\" ignored (outside 0 to 1)" },
        { "DISK_MODE=\"abc\"", 0, 1.0, 2, 1, "DISK_MODE=\"abc\" ignored (not a whole number)" },
        { "MIDI_CHANNELS=\"262144\"", 0, 1.0, 2, 1, "MIDI_CHANNELS=\"262144\" ignored (outside 0 to 131071)" },
        { "MIDI_CHANNELS=\"-1\"", 0, 1.0, 2, 1, "MIDI_CHANNELS=\"-1\" ignored" },
        { "VOICE_AMOUNT_MULTIPLIER=\"0\"", 0, 1.0, 2, 1, "VOICE_AMOUNT_MULTIPLIER=\"0\" ignored" },
        { "VOICE_AMOUNT_MULTIPLIER=\"99999999999\"", 0, 1.0, 2, 1, "VOICE_AMOUNT_MULTIPLIER=\"99999999999\" ignored" },
        { "SCALE_FACTOR=\"5\"", 0, 2.0, 2, 1, "SCALE_FACTOR=\"5\" limited to 0.25 to 2" },
        { "SCALE_FACTOR=\"0.1\"", 0, 0.25, 2, 1, "SCALE_FACTOR=\"0.1\" limited" },
        { "SCALE_FACTOR=\"nan\"", 0, 1.0, 2, 1, "SCALE_FACTOR=\"nan\" ignored (not a positive number)" },
        { "SCALE_FACTOR=\"-1.5\"", 0, 1.0, 2, 1, "SCALE_FACTOR=\"-1.5\" ignored" },
        { "SCALE_FACTOR=\"1.5x\"", 0, 1.0, 2, 1, "SCALE_FACTOR=\"1.5x\" ignored" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        LogCapture log;
        writeSettings(juce::String("<?xml version=\"1.0\"?><GLOBAL_SETTINGS ") + c.attributes + "/>");

        GlobalSettingManager s;
        s.setDebugLogger(&log.logger);
        // One bad attribute does not make the file unreadable: the read succeeds and the other
        // attributes still apply.
        ASSERT_TRUE(s.readSettingsFile());
        EXPECT_EQ(s.diskMode, c.diskMode);
        EXPECT_EQ(s.scaleFactor, c.scale);
        EXPECT_EQ(s.voiceAmountMultiplier, c.voices);
        EXPECT_EQ(s.channelData, c.channels);

        const auto text = log.text();

        // Without a problem the log must be empty. Otherwise the row holds the beginning of the
        // message or all of it, so it is searched for and not compared.
        if (c.logged == nullptr)
            EXPECT_EQ(text, "");
        else
            EXPECT_TRUE(text.contains(juce::String("GeneralSettings.xml: ") + c.logged)) << text;

        // Detached before the destructor of "s" saves the file.
        s.setDebugLogger(nullptr);
    }
}

TEST_F(GlobalSettingsTest, LoadingThroughTheControllerAppliesOnlyAReadFile)
{
    SettingsController mc;
    // Takes a plain controller pointer and finds out for itself whether that object also owns
    // settings.
    EXPECT_FALSE(GlobalSettingManager::loadSettingsFile(&mc, false));
    EXPECT_TRUE(mc.calls.isEmpty()) << "no file: nothing is applied and no sample check runs";

    writeSettings("<GLOBAL_SETTINGS DISK_MODE=\"1\" SAMPLES_FOUND=\"1\"/>");
    EXPECT_TRUE(GlobalSettingManager::loadSettingsFile(&mc, false));
    EXPECT_TRUE(GlobalSettingManager::loadSettingsFile(&mc, true));
    // The first word follows the argument of the call, the second the SAMPLES_FOUND attribute in
    // the file. Both loads are reported, in order.
    EXPECT_EQ(mc.calls.joinIntoString("|"), "no check, found|check, found");
    EXPECT_EQ(mc.diskMode, 1);

    writeSettings("<GLOBAL_SETTINGS SAMPLES_FOUND=\"0\"/>");
    EXPECT_TRUE(GlobalSettingManager::loadSettingsFile(&mc, true));
    EXPECT_EQ(mc.calls[2], "check, not found");

    test::TestController plain; // not a settings owner
    EXPECT_FALSE(GlobalSettingManager::loadSettingsFile(&plain, true));
}

TEST_F(GlobalSettingsTest, ScaleFactorListeners)
{
    // Held by pointer so that the test can destroy the settings while a notification is still
    // waiting.
    auto settings = std::make_unique<GlobalSettingManager>();
    ScaleListener a, b;
    settings->addScaleFactorListener(&a);
    settings->addScaleFactorListener(&a);
    settings->addScaleFactorListener(&b);

    // 1.0 is already the value of a new object, so this changes nothing.
    settings->setGlobalScaleFactor(1.0, juce::sendNotificationSync);
    EXPECT_TRUE(a.values.empty()) << "an unchanged value notifies nobody";

    settings->setGlobalScaleFactor(1.5, juce::sendNotificationSync);
    EXPECT_EQ(a.values, std::vector<float> { 1.5f }) << "added twice, told once";
    EXPECT_EQ(b.values, std::vector<float> { 1.5f });
    EXPECT_EQ(settings->getGlobalScaleFactor(), 1.5f);

    // For listeners, dontSendNotification means later and not never: the value is still delivered,
    // but by a posted message.
    settings->setGlobalScaleFactor(0.75, juce::dontSendNotification);
    EXPECT_EQ(a.values.size(), 1u) << "every other kind is posted";
    test::pumpUntil([&] { return a.values.size() == 2; });
    EXPECT_EQ(a.values.back(), 0.75f);

    // From here on "a" must stay at two values, while "b" goes on receiving them.
    settings->removeScaleFactorListener(&a);
    {
        // Is destroyed without being removed first. The next notification must skip it and still
        // reach "b".
        ScaleListener gone;
        settings->addScaleFactorListener(&gone);
    }
    settings->setGlobalScaleFactor(2.0, juce::sendNotificationSync);
    EXPECT_EQ(a.values.size(), 2u);
    EXPECT_EQ(b.values.back(), 2.0f);

    // Posts the call and then destroys the settings before any message runs. The last value "b"
    // has seen must remain 2.0 and not become 3.0.
    settings->setGlobalScaleFactor(3.0, juce::sendNotificationAsync);
    settings.reset(); // the posted call finds the settings gone
    test::pumpMessages(30);
    EXPECT_EQ(b.values.back(), 2.0f);
}

namespace
{
/** A device type with one device that opens without any hardware. */
struct SilentDevice : juce::AudioIODevice
{
    SilentDevice() : juce::AudioIODevice("Silent Device", "Silent") {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2", "3", "4" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // Keeps what it was asked for and fills in 44100 and 512 when the rate or size is not
    // positive. A request for 48000 and 256 is therefore reported back unchanged. The empty string
    // returned means success.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& out, double sr, int bs) override
    {
        outputs = out;
        rate = sr > 0 ? sr : 44100.0;
        size = bs > 0 ? bs : 512;
        isOpenFlag = true;
        return {};
    }
    void close() override { isOpenFlag = false; }
    bool isOpen() override { return isOpenFlag; }
    // Only remembers the callback. There is no audio thread, so no block is ever requested, and
    // isPlaying() depends on this pointer alone.
    void start(juce::AudioIODeviceCallback* cb) override { callback = cb; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // Reports the channels passed to the last open(), which is how the test sees a changed output
    // pair.
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger outputs;
    double rate = 44100.0;
    int size = 512;
    bool isOpenFlag = false;
};

struct SilentType : juce::AudioIODeviceType
{
    SilentType() : juce::AudioIODeviceType("Silent") {}
    void scanForDevices() override {}
    // Offers one output and no inputs, so the manager has only one device to choose.
    juce::StringArray getDeviceNames(bool input) const override { return input ? juce::StringArray() : juce::StringArray("Silent Device"); }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool input) const override { return d != nullptr && !input ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // An empty name gets the device as well, and any other unknown name gets none. The caller owns
    // the returned object.
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String&) override
    {
        return out.isEmpty() || out == "Silent Device" ? new SilentDevice() : nullptr;
    }
};

struct SilentDeviceManager : juce::AudioDeviceManager
{
    // Adds only the silent type, so the platform's own types are never created and no hardware is
    // searched. The array takes ownership.
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add(new SilentType()); }
};

struct TestDriver : AudioProcessorDriver
{
};

/** Stands in for the processor player: notes where it was attached and takes the rate and
    block size of the device it joins. */
struct SilentPlayer : AudioProcessorDriver::DevicePlayer,
                      juce::AudioIODeviceCallback
{
    void attach(AudioProcessorDriver& d, juce::AudioDeviceManager& m) override
    {
        driver = &d;
        manager = &m;
        // Registers itself with the manager by plain pointer, so it has to be removed again before
        // this object is destroyed.
        m.addAudioCallback(this);
    }

    double getCurrentSampleRate() const override { return rate; }
    int getCurrentBlockSize() const override { return blockSize; }

    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        // Takes over the values of the running device. The test then compares them with the rate
        // the driver reports.
        rate = device->getCurrentSampleRate();
        blockSize = device->getCurrentBufferSizeSamples();
    }

    void audioDeviceStopped() override {}

    AudioProcessorDriver* driver = nullptr;
    juce::AudioDeviceManager* manager = nullptr;
    double rate = 0.0;
    int blockSize = 0;
};
} // namespace

TEST_F(GlobalSettingsTest, PluginDriverNeverWritesDeviceSettings)
{
    const auto deviceFile = AudioProcessorDriver::getDeviceSettingsFile();
    deviceFile.deleteFile();

    {
        TestDriver driver;
        driver.setCurrentSampleRate(48000.0); // no device manager: nothing happens
        driver.initialiseAudioDevice(nullptr);
        EXPECT_TRUE(driver.getMidiInputState().isZero());
        EXPECT_EQ(driver.getCurrentBlockSize(), 0);
    }

    // Destroying a driver without a device manager saves the general settings but must not touch
    // the device file, which a standalone application may be using.
    EXPECT_FALSE(deviceFile.exists());
    EXPECT_TRUE(settingsFile().existsAsFile());
    EXPECT_EQ(AudioProcessorDriver::getSettings(), nullptr);

    LogCapture log;
    ASSERT_TRUE(deviceFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(deviceFile.replaceWithText("no XML here"));
    TestDriver driver;
    driver.setDebugLogger(&log.logger);
    // Unreadable text gives no element, and the log tells that the default device is used.
    EXPECT_EQ(driver.readDeviceSettings(), nullptr);
    EXPECT_TRUE(log.text().startsWith("DeviceSettings.xml could not be read, the default device is used"));
    deviceFile.deleteFile();
}

TEST_F(GlobalSettingsTest, DeviceInitialisationFallsBackAndLogs)
{
    const auto deviceFile = AudioProcessorDriver::getDeviceSettingsFile();
    deviceFile.deleteFile();

    struct Case
    {
        const char* document; // nullptr: no document
        const char* expectedLog;
    };

    // The first three rows cover no document, a document with the wrong tag and a device type that
    // does not exist. Each must still end with an open device and a message. The last row names
    // the silent device with values other than its defaults and must be applied without one.
    const Case cases[] = {
        { nullptr, "Audio Driver Default Initialisation" },
        { "<OTHER deviceType=\"Silent\"/>", "Audio Driver Default Initialisation" },
        { "<DEVICESETUP deviceType=\"Missing\" audioOutputDeviceName=\"Nowhere\"/>",
          "Stored audio device type \"Missing\" is not available, using \"Silent\"" },
        { "<DEVICESETUP deviceType=\"Silent\" audioOutputDeviceName=\"Silent Device\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"/>",
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document != nullptr ? c.document : "none");
        LogCapture log;
        // The log, the manager and the player are declared outside the driver's block, because the
        // driver's destructor still reads the device state from the manager.
        SilentDeviceManager manager;
        SilentPlayer player;
        {
            TestDriver driver;
            driver.setDebugLogger(&log.logger);
            driver.setDeviceManagerAndPlayer(&manager, &player);

            std::unique_ptr<juce::XmlElement> xml;

            if (c.document != nullptr)
                xml = juce::parseXML(c.document);

            // The pointer is null in the first row, which asks for the default initialisation.
            driver.initialiseAudioDevice(xml.get());
            ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
            EXPECT_EQ(player.driver, &driver);
            EXPECT_EQ(player.manager, &manager);
            // The driver's rate comes from the player, so this also shows that the player was told
            // about the opened device.
            EXPECT_EQ(driver.getCurrentSampleRate(), manager.getCurrentAudioDevice()->getCurrentSampleRate());

            const auto text = log.text();

            if (c.expectedLog == nullptr)
            {
                EXPECT_EQ(text, "");
                // 48000 and 256 differ from the silent device's own 44100 and 512, so they can
                // only come from the document.
                EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
                EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
            }
            else
            {
                EXPECT_TRUE(text.startsWith(c.expectedLog)) << text;
                EXPECT_FALSE(text.contains("Error initialising with default settings"));
            }


            // Pairs count from 0, so pair 1 is the third and fourth channel: bits 2 and 3, or
            // 0b1100.
            driver.setOutputChannelPair(1);
            EXPECT_EQ(manager.getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1100);
            driver.setCurrentBlockSize(256);
            EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
            // The player is destroyed before the manager, which must not keep a pointer to it.
            manager.removeAudioCallback(&player);
        } // the driver's destructor stores the device state

        // Reads the file back from disk, since the driver that wrote it no longer exists.
        auto stored = AudioProcessorDriver::getSettings();
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->hasTagName("DEVICESETUP"));
        EXPECT_EQ(stored->getStringAttribute("deviceType"), "Silent");
        EXPECT_EQ(stored->getIntAttribute("audioDeviceBufferSize"), 256);
        // The channel mask is stored as binary text with the highest channel first, so it looks
        // like the 0b1100 above.
        EXPECT_EQ(stored->getStringAttribute("audioDeviceOutChans"), "1100");
        EXPECT_FALSE(deviceFile.loadFileAsString().containsChar('\r'));
        // Deleted inside the loop, so that the next row can't pass because of a file this one
        // stored.
        deviceFile.deleteFile();
    }
}
} // namespace mivo
