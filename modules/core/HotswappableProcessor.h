#pragma once

#include "modules/core/Processor.h"

namespace mivo
{
/** A module whose inner effect can be exchanged while audio runs: the effect slot (whole effect
    modules by type name) and the compiled-network hosts (networks by id). Scripts use both alike.

    Loading runs on the message or scripting thread; only the hand-over of the new object may
    touch the audio side.
*/
class HotswappableProcessor
{
public:
    virtual ~HotswappableProcessor() = default;

    /** Loads the effect of that name; the flag is kept for callers that pass it. */
    virtual bool setEffect(const juce::String& name, bool synchronously) = 0;

    /** Exchanges the loaded effects with another hotswappable module of the same kind. */
    virtual bool swap(HotswappableProcessor* other) = 0;

    virtual void clearEffect() { setEffect({}, false); }

    /** The names setEffect accepts. */
    virtual juce::StringArray getModuleList() const = 0;

    virtual Processor* getCurrentEffect() = 0;
    virtual const Processor* getCurrentEffect() const = 0;

    virtual juce::String getCurrentEffectId() const = 0;

    /** A description of the current effect's parameters for scripts (undefined when there is none). */
    virtual juce::var getParameterProperties() const = 0;
};
} // namespace mivo
