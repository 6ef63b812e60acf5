#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** "ChannelFilter": lets through the note and controller events of one channel, or in MPE mode
    those of the member channels "mpeStart" to "mpeEnd" (plus channel 1 once a knob changed). */
class ChannelFilterScriptProcessor : public HardcodedScriptProcessor,
                                     public MPEDataListener
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ChannelFilter"); }

    ChannelFilterScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);
    ~ChannelFilterScriptProcessor() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "MIDI Channel Filter"; }
    juce::String getDescription() const override { return "Filters messages that do not fit the given channel."; }

    void onMpeModeChanged(bool enabled) override { mpeMode.store(enabled); }
    void onMpeModulatorAssigned(MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

    /** Bit c-1 stands for channel c. */
    uint32_t getMpeChannelMask() const noexcept { return mpeChannels.load(); }

protected:
    void onInit() override;
    void onNoteOn() override { filter(); }
    void onNoteOff() override { filter(); }
    void onController() override { filter(); }
    void onControl(ScriptComponent* c, const juce::var& value) override;

private:
    void filter();

    ScriptingApi::Content::ScriptSlider* channelKnob = nullptr;
    ScriptingApi::Content::ScriptSlider* mpeStartKnob = nullptr;
    ScriptingApi::Content::ScriptSlider* mpeEndKnob = nullptr;
    std::atomic<bool> mpeMode { false };
    std::atomic<int> channel { 1 };
    std::atomic<uint32_t> mpeChannels { 0 };
};
} // namespace mivo
