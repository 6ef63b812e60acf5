/*
 * Checks Engine.getWavetableList without and with a wavetable synthesiser in the rig's root chain,
 * collecting the script errors that the calls report.
 */
#include "scripting/api/EngineScriptRig.h"

#include "controller/files/FrontendHandler.h"
#include "modules/synths/wavetable/WavetableSynth.h"
#include "scripting/interpreter/core/ScriptingObject.h"

#include <gtest/gtest.h>

namespace mivo::test
{
TEST(EngineWavetableList, WithoutAWavetableSynthesiserTheCallReportsAndGivesUndefined)
{
    EngineRig rig;
    ScopedScriptErrorCollector errors;

    expectTable(rig, { { "Engine.getWavetableList()", "undefined" } });
    EXPECT_EQ(errors.messages, juce::StringArray({ "You need at least one Wavetable synthesiser in your signal chain for this method" }));
}

TEST(EngineWavetableList, TheFirstWavetableSynthesiserOfTheTreeAnswers)
{
    EngineRig rig;
    const auto audio = FrontendHandler::getAudioFileDirectory();

    // The files hold just an "x", so the list is made from names, without folder or extension:
    // "Organ/Drawbar.mwt" is listed as "Drawbar".
    for (auto* name : { "Glass.mwt", "Organ/Drawbar.mwt" })
    {
        audio.getChildFile(name).getParentDirectory().createDirectory();
        audio.getChildFile(name).replaceWithText("x");
    }

    rig.mc.root.getHandler()->add(new WavetableSynth(&rig.mc, "Wavetable", 4), nullptr);

    ScopedScriptErrorCollector errors;
    expectTable(rig, {
        { "Engine.getWavetableList()", "[\"Glass\", \"Drawbar\"]" },
        { "Engine.getWavetableList().length", "2" },
    });
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.joinIntoString("\n");

    // This folder comes from FrontendHandler and not from the rig, so it is removed here.
    audio.deleteRecursively();
}
} // namespace mivo::test
