/*
 * Decides for each note and controller event whether its channel passes, and marks the rest as
 * ignored. The knobs are turned into two atomics, a channel number and a bit mask, which filter()
 * reads on the audio thread. The MPE mode flag, set through the listener interface, chooses which
 * of the two applies.
 */
#include "scripting/modules/builtin/ChannelFilterScriptProcessor.h"

namespace mivo
{
ChannelFilterScriptProcessor::ChannelFilterScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback | ControllerCallback);
    runOnInit();
    // Follows onInit because registering reports the current MPE mode at once.
    listenToMpeData(this);
}

ChannelFilterScriptProcessor::~ChannelFilterScriptProcessor()
{
    stopListeningToMpeData(this);
}

void ChannelFilterScriptProcessor::onInit()
{
    getContent()->setHeight(50);

    channelKnob = add<ScriptingApi::Content::ScriptSlider>("channelNumber", 0, 0);
    channelKnob->set("text", "MIDI Channel");
    channelKnob->setRange(1, 16, 1);

    mpeStartKnob = add<ScriptingApi::Content::ScriptSlider>("mpeStart", 150, 0);
    mpeStartKnob->set("width", 170);
    mpeStartKnob->set("text", "MPE Start Channel");
    mpeStartKnob->setRange(2, 16, 1);

    mpeEndKnob = add<ScriptingApi::Content::ScriptSlider>("mpeEnd", 340, 0);
    mpeEndKnob->set("width", 170);
    mpeEndKnob->set("text", "MPE End Channel");
    mpeEndKnob->setRange(2, 16, 1);
    mpeEndKnob->setValue(16);

    channel.store(1);

    // Channels 2 to 16; channel 1 joins only when a knob changes (the stored behaviour).
    mpeChannels.store(0xFFFEu);
}

void ChannelFilterScriptProcessor::filter()
{
    auto* e = getEvent();
    const int c = e->getChannel();
    bool passes;

    // The mask branch tests the range before shifting, since channel 0 would shift by -1, which is
    // undefined.
    if (mpeMode.load())
        passes = c >= 1 && c <= 16 && (mpeChannels.load() & (1u << (c - 1))) != 0;
    else
        passes = c == channel.load();

    if (! passes)
        e->ignoreEvent(true);
}

void ChannelFilterScriptProcessor::onControl(ScriptComponent* c, const juce::var& value)
{
    if (c == channelKnob)
    {
        channel.store((int) (double) value);
        return;
    }

    const int s = (int) valueOf(mpeStartKnob);
    const int e = (int) valueOf(mpeEndKnob);
    uint32_t mask = 0;

    // Start 3 and end 5 set bits 2 to 4 (0x1C), and channel 1 makes it 0x1D. A start above the end
    // leaves only channel 1.
    for (int ch = juce::jmax(1, s); ch <= juce::jmin(16, e); ++ch)
        mask |= 1u << (ch - 1);

    mpeChannels.store(mask | 1u);
}
} // namespace mivo
