/*
 * Checks what the script-side sampler object is bound to, and that voice values set early survive.
 * Scripts are compiled in a rig and their variables read back, then the same object is queried
 * directly from C++. One test uses a rig whose synth is no sampler, to pin the unbound answers.
 */
#include "SamplerScriptRig.h"

using namespace mivo;
using namespace mivo::test;

TEST(SamplerObject, IsBoundToTheSamplerThatOwnsTheScriptAndNamesItsPropertyConstants)
{
    SamplerScriptRig rig;
    const auto r = rig.compile("var a = Sampler.FileName; var b = Sampler.NumQuarters; var c = Sampler.SampleStart;"
                               "var id = Sampler.getCurrentSampleMapId();");
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_EQ((int) rig.get("a"), 1);
    EXPECT_EQ((int) rig.get("b"), 23);
    EXPECT_EQ((int) rig.get("c"), 12);
    EXPECT_EQ(rig.get("id").toString(), "");

    auto* object = rig.samplerObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSampler(), rig.sampler);
    EXPECT_TRUE(object->objectExists());
    // Slots count from 0 but hold property indices from 1, because index 0, the sound's ID, is
    // left out. FileName is slot 0 with value 1, and NumQuarters is slot 22 with value 23.
    EXPECT_EQ(object->getConstantName(0).toString(), "FileName");
    EXPECT_EQ(object->getConstantName(22).toString(), "NumQuarters");
    EXPECT_FALSE(object->getConstantName(23).isValid()) << "two of the 25 slots stay free";
    EXPECT_EQ(object->getConstantIndex("ID"), -1) << "the sound index has no constant";
}

TEST(SamplerObject, OnASynthThatIsNoSamplerAnswersDefaultsButListsTheSampleMaps)
{
    ScriptRig rig;
    const auto r = rig.compile(scriptText("var id = Sampler.getCurrentSampleMapId(); var list = Sampler.getSampleMapList();"));
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_EQ(rig.get("id").toString(), "");
    EXPECT_TRUE(rig.get("list").isArray());

    auto* object = rig.processor->getSamplerObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSampler(), nullptr);
    EXPECT_FALSE(object->objectExists());
    EXPECT_TRUE(object->objectDeleted());
}

TEST(SamplerObject, VoiceValuesSetBeforeTheFirstPrepareStayOnTheirVoices)
{
    // The sampler makes its voices at its first prepare; an onInit that sets voice values runs before.
    SamplerScriptRig rig(8, false);
    // Confirms the starting point: with voices already present, the test would not cover values
    // that have to wait for them.
    ASSERT_EQ(rig.sampler->getNumVoices(), 0);

    ASSERT_TRUE(rig.compile("Synth.setVoiceGainValue(2, 0.25); Synth.setVoicePitchValue(5, 1.5);").r.wasOk());
    rig.prepare();

    ASSERT_EQ(rig.sampler->getNumVoices(), 8);
    EXPECT_FLOAT_EQ(rig.sampler->getVoice(2)->voiceGainValue, 0.25f);
    EXPECT_DOUBLE_EQ(rig.sampler->getVoice(5)->voicePitchValue, 1.5);
    // An untouched voice keeps the neutral gain, so the early value went to voice 2 and was not
    // spread over its neighbour.
    EXPECT_FLOAT_EQ(rig.sampler->getVoice(3)->voiceGainValue, 1.0f);
}
