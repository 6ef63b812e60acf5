#pragma once

#include "scripting_gui/ContentViewRig.h"

namespace mivo::test
{
/** Runs script code in the rig's processor engine, as a callback would. */
inline void runScript(ContentViewRig& rig, const juce::String& code)
{
    auto r = rig.scripts.processor->getScriptEngine()->execute(code, false, "onControl");
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
}
} // namespace mivo::test
