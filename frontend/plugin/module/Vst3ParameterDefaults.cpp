// The VST3 wrapper's parameter defaults follow the parameters. JUCE's wrapper copies each
// parameter's default into the info a host reads (getParameterInfo) once, when the controller is
// set up, and later refreshes only names and units: a slot knob that a restore gives another
// effect's parameter would tell the host its old default for good. Compiled into the VST3 module
// only, beside the wrapper whose controller it updates.
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "frontend/FrontendProcessor.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

namespace
{
namespace vst = Steinberg::Vst;

// The wrapper's controller listens to the processor, and only the processor knows its listeners:
// an explicit instantiation may name private members, and hands the pointers to them out here.
template <typename Tag, typename Tag::type member>
struct Expose
{
    friend typename Tag::type get(Tag) { return member; }
};

struct ListenersOfProcessor
{
    using type = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;
    friend type get(ListenersOfProcessor);
};

struct ListenerLockOfProcessor
{
    using type = juce::CriticalSection juce::AudioProcessor::*;
    friend type get(ListenerLockOfProcessor);
};

template struct Expose<ListenersOfProcessor, &juce::AudioProcessor::listeners>;
template struct Expose<ListenerLockOfProcessor, &juce::AudioProcessor::listenerLock>;

juce::String textOf(const vst::String128& text)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

/** Brings the defaults of one controller up to date; true when one changed while no name or unit
    did (the wrapper then has nothing to tell the host by itself). */
bool refreshDefaults(vst::EditController& controller, const juce::Array<juce::AudioProcessorParameter*>& params)
{
    bool defaultChanged = false, textChanged = false;

    // The wrapper lists the processor's parameters first, in their order, and then its own.
    for (int i = 0; i < juce::jmin(params.size(), (int) controller.getParameterCount()); ++i)
    {
        vst::ParameterInfo info {};

        if (controller.getParameterInfo(i, info) != Steinberg::kResultTrue)
            continue;

        auto* object = controller.getParameterObject(info.id);

        if (object == nullptr)
            continue;

        auto* p = params.getUnchecked(i);
        const auto value = juce::jlimit(0.0, 1.0, (double) p->getDefaultValue());

        if (object->getInfo().defaultNormalizedValue != value)
        {
            object->getInfo().defaultNormalizedValue = value;
            defaultChanged = true;
        }

        textChanged = textChanged || textOf(info.title) != p->getName(128) || textOf(info.shortTitle) != p->getName(8)
                      || textOf(info.units) != p->getLabel();
    }

    return defaultChanged && ! textChanged;
}

void refreshWrapperInfo(juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    const auto& params = processor.getParameters();

    const auto refresh = [&params](vst::EditController& c) {
        if (refreshDefaults(c, params))
            if (auto* handler = c.getComponentHandler())
                handler->restartComponent(vst::kParamTitlesChanged);
    };

    // The product's processor hands its listeners out behind its gate: a host may be taking the
    // controller apart on its own thread meanwhile.
    if (auto* gated = dynamic_cast<mivo::FrontendProcessor*>(&processor))
    {
        gated->forEachListener([&refresh](juce::AudioProcessorListener& l) {
            if (auto* c = dynamic_cast<vst::EditController*>(&l))
                refresh(*c);
        });

        return;
    }

    std::vector<vst::EditController*> controllers;

    {
        const juce::ScopedLock sl(processor.*get(ListenerLockOfProcessor {}));

        for (auto* l : processor.*get(ListenersOfProcessor {}))
            if (auto* c = dynamic_cast<vst::EditController*>(l))
                controllers.push_back(c);
    }

    for (auto* c : controllers)
        refresh(*c);
}

[[maybe_unused]] const bool registered = [] {
    mivo::ScriptedControlAudioParameter::setWrapperInfoRefresher(&refreshWrapperInfo);
    return true;
}();
} // namespace
