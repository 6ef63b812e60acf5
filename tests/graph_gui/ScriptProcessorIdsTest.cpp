/*
 * Checks that the list of script module IDs follows the module tree as a processor is added and
 * removed, and that a null controller gives an empty list.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "dsp_network/editor/graph/ScriptProcessorIds.h"

using namespace mivo;
using namespace mivo::test;

TEST (ScriptProcessorIds, ListsEveryScriptModuleInTreeOrder)
{
    ScriptRig rig ("Interface");
    auto* second = new JavascriptMidiProcessor (&rig.mc, "Second");
    rig.synth->getMidiChain()->getHandler()->add (second, nullptr);

    // The probe generator and the chains have no script interface.
    EXPECT_EQ (scriptnode::getScriptProcessorIds (&rig.mc), juce::StringArray ({ "Interface", "Second" }));

    rig.synth->getMidiChain()->getHandler()->remove (second);
    // The list reflects the tree at the time of the call, so the removed module is gone.
    EXPECT_EQ (scriptnode::getScriptProcessorIds (&rig.mc), juce::StringArray ({ "Interface" }));

    EXPECT_TRUE (scriptnode::getScriptProcessorIds (nullptr).isEmpty());
}
