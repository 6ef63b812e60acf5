#pragma once

#include "scripting/objects/ModuleHandlesCommon.h"

namespace snex
{
class ExternalDataHolder;
}

namespace mivo
{
namespace ScriptingObjects
{
/** "TableProcessor": edits the tables of a module and hands out table references. */
class ScriptingTableProcessor : public ModuleHandleBase
{
public:
    ScriptingTableProcessor(ScriptEngineOwner* owner, snex::ExternalDataHolder* holder);

    juce::Identifier getObjectName() const override { return "TableProcessor"; }
    juce::String getNameText() const override { return getObjectName().toString(); }
    juce::String getDataTypeText() const override { return getNameText(); }

private:
    struct Wrapper;
};

/** "SliderPackProcessor": hands out references to the slider packs of a module. */
class ScriptSliderPackProcessor : public ModuleHandleBase
{
public:
    ScriptSliderPackProcessor(ScriptEngineOwner* owner, snex::ExternalDataHolder* holder);

    juce::Identifier getObjectName() const override { return "SliderPackProcessor"; }
    juce::String getNameText() const override { return getObjectName().toString(); }
    juce::String getDataTypeText() const override { return getNameText(); }

private:
    struct Wrapper;
};

/** "AudioSampleProcessor": the audio file (slot 0) of a module that plays or analyses one. */
class ScriptingAudioSampleProcessor : public ModuleHandleBase
{
public:
    ScriptingAudioSampleProcessor(ScriptEngineOwner* owner, Processor* module);

    juce::Identifier getObjectName() const override { return "AudioSampleProcessor"; }
    juce::String getNameText() const override { return getObjectName().toString(); }
    juce::String getDataTypeText() const override { return getNameText(); }

private:
    struct Wrapper;
};

/** The processor side of a data holder (null when the holder is no module). */
Processor* asModule(snex::ExternalDataHolder* holder);
} // namespace ScriptingObjects
} // namespace mivo
