/*
 * Checks the adapter through which a driver is played by JUCE's AudioProcessorPlayer and learns
 * its sample rate and block size. Two drivers are attached in turn to the same player: one that
 * only carries settings, then one that is an audio processor as well. Each attach registers the
 * player with the device manager, so the test takes the callbacks off again after each.
 */
#include "frontend/PluginParameterProcessor.h"
#include "frontend/ProcessorDevicePlayer.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** A driver that is also the processor, as the plug-in is. */
struct ProcessorDriver : public PluginParameterAudioProcessor,
                         public AudioProcessorDriver
{
    ProcessorDriver() : PluginParameterAudioProcessor("Driver") {}

    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override { b.clear(); }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

/** Only the settings, no processor. */
struct PlainDriver : public AudioProcessorDriver
{
};
} // namespace

TEST(ProcessorDevicePlayer, PlaysTheDriverThatIsTheProcessorAndReportsItsRateAndBlockSize)
{
    juce::AudioDeviceManager manager; // no device opened: callbacks are only registered
    juce::AudioProcessorPlayer player;
    ProcessorDevicePlayer adapter(player);

    {
        PlainDriver plain;
        adapter.attach(plain, manager);
        EXPECT_EQ(player.getCurrentProcessor(), nullptr) << "a driver that is no processor plays nothing";
        EXPECT_EQ(adapter.getCurrentSampleRate(), 0.0);
        EXPECT_EQ(adapter.getCurrentBlockSize(), 0);
        // Undone before the second attach, which registers the same player with the same manager
        // again.
        manager.removeAudioCallback(&player);
        manager.removeMidiInputDeviceCallback({}, &player);
    }

    ProcessorDriver driver;
    driver.setDeviceManagerAndPlayer(&manager, &adapter);
    adapter.attach(driver, manager);
    // The driver has two bases, and the cast picks the one the player holds.
    EXPECT_EQ(player.getCurrentProcessor(), static_cast<juce::AudioProcessor*>(&driver));

    // Set on the processor side of the object and read back through its driver side.
    driver.setRateAndBufferSizeDetails(48000.0, 256);
    EXPECT_EQ(driver.getCurrentSampleRate(), 48000.0) << "the driver asks its player";
    EXPECT_EQ(driver.getCurrentBlockSize(), 256);

    manager.removeAudioCallback(&player);
    manager.removeMidiInputDeviceCallback({}, &player);
    // The driver is declared last and so destroyed first. The player has to let go of it here,
    // since its own destructor, which runs later, would otherwise still hold a dead processor.
    player.setProcessor(nullptr);
    driver.setDeviceManagerAndPlayer(nullptr, nullptr);
}
