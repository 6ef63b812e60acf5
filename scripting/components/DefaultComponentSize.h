#pragma once

#include "scripting/content/ScriptContent.h"

namespace mivo::ScriptingApi
{
/** The size a component of the type has until the script gives it one. The type's constructor
    takes it as its default, and addComponent() makes the new node with it beside the position,
    so that the constructor finds all four bounds in place. */
template <class T>
struct DefaultComponentSize;

// clang-format off
template <> struct DefaultComponentSize<Content::ScriptSlider>        { static constexpr int width = 128, height = 48; };
template <> struct DefaultComponentSize<Content::ScriptButton>        { static constexpr int width = 128, height = 28; };
template <> struct DefaultComponentSize<Content::ScriptComboBox>      { static constexpr int width = 128, height = 32; };
template <> struct DefaultComponentSize<Content::ScriptLabel>         { static constexpr int width = 128, height = 28; };
template <> struct DefaultComponentSize<Content::ScriptTable>         { static constexpr int width = 100, height = 50; };
template <> struct DefaultComponentSize<Content::ScriptSliderPack>    { static constexpr int width = 200, height = 100; };
template <> struct DefaultComponentSize<Content::ScriptAudioWaveform> { static constexpr int width = 200, height = 100; };
template <> struct DefaultComponentSize<Content::ScriptImage>         { static constexpr int width = 50, height = 50; };
template <> struct DefaultComponentSize<Content::ScriptedViewport>    { static constexpr int width = 200, height = 100; };
template <> struct DefaultComponentSize<Content::ScriptPanel>         { static constexpr int width = 100, height = 50; };
template <> struct DefaultComponentSize<Content::ScriptFloatingTile>  { static constexpr int width = 200, height = 100; };
template <> struct DefaultComponentSize<Content::ScriptWebView>       { static constexpr int width = 200, height = 100; };
// clang-format on
} // namespace mivo::ScriptingApi
