// Input: mode byte, then the XML text of a state tree as a preset file carries it (read by the
// preset files' reader). Mode bit 0:
// 0 a "MidiAutomation" tree (MIDI learn assignments), 1 an "MPEData" tree. The tree is restored
// into a plug-in instance built from the embedded product data, exported again, and for MIDI
// automation a block of controller messages runs through the restored assignments.

#include "FuzzProductSupport.h"

#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "frontend/FrontendProcessor.h"
#include "presets/UserPresetIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto& processor = getSharedProcessor();
    auto& handler = processor.getMidiControllerAutomationHandler();
    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("State.preset");
    writeFile(file, input.data, input.size);
    const auto xml = UserPresetIO::readPresetXml(file);

    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml(*xml);

    if ((input.mode & 1) == 0)
    {
        handler.restoreFromValueTree(tree);
        juce::ignoreUnused(handler.exportAsValueTree().toXmlString());

        juce::MidiBuffer block;

        for (int cc = 0; cc < 128; cc += 7)
            block.addEvent(juce::MidiMessage::controllerEvent(1 + cc % 16, cc, cc), cc);

        block.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 130);
        block.addEvent(juce::MidiMessage::aftertouchChange(1, 60, 64), 131);
        handler.processMidiBuffer(block);
        handler.clear();
    }
    else
    {
        auto& mpe = handler.getMPEData();
        mpe.restoreFromValueTree(tree);
        juce::ignoreUnused(mpe.exportAsValueTree().toXmlString());
        mpe.clear();
    }

    dispatchPendingMessages();
    return 0;
}
