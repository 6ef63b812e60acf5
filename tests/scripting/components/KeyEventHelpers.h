#pragma once

#include "scripting/components/ScriptComponent.h"

namespace mivo::test
{
/** A character key as a widget hands it to its script component. */
inline ScriptingApi::Content::ScriptComponent::KeyEvent characterKey(juce::juce_wchar c, bool shift = false)
{
    return { c, (int) c, juce::String::charToString(c).toUpperCase(), shift, false, false };
}

/** A key without a character (a cursor or function key). */
inline ScriptingApi::Content::ScriptComponent::KeyEvent specialKey(int keyCode, const juce::String& description)
{
    return { 0, keyCode, description, false, false, false };
}
} // namespace mivo::test
