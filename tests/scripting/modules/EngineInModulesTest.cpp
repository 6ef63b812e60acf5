/*
 * Compiles a script effect whose onInit calls the Engine object and reads the results back by
 * evaluating expressions in that script, so Engine has to work during compilation and afterwards.
 */
#include "scripting/modules/ScriptModuleRig.h"

#include "scripting/modules/ScriptFX.h"

using namespace mivo;
using namespace mivo::test;

TEST(EngineInModules, AScriptEffectReachesTheEngineObjectToo)
{
    FxRig rig;
    ASSERT_NE(rig.fx, nullptr);
    ASSERT_TRUE(rig.compile(fxScript("var name = Engine.getName(); var hex = Engine.intToHexString(255);")).r.wasOk())
        << rig.fx->getLastErrorMessage();

    EXPECT_EQ(rig.get("name").toString(), "Orvandel Lumivex");
    EXPECT_EQ(rig.get("hex").toString(), "ff");
    EXPECT_EQ(rig.get("Engine.getTempoName(18)").toString(), "1/64T");
}
