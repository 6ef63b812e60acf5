#include "scripting/api/EngineScriptRig.h"

using namespace mivo;
using namespace mivo::test;

// The system clipboard needs a display: this area runs under Xvfb.
TEST(EngineClipboard, ScriptsCopyToAndReadTheSystemClipboard)
{
    EngineRig rig;

    rig.run("Engine.copyToClipboard(\"Preset: Bright Keys\");");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "Preset: Bright Keys");

    juce::SystemClipboard::copyTextToClipboard("from the host");
    EXPECT_EQ(rig.run("var r = Engine.getClipboardContent();").toString(), "from the host");
}
