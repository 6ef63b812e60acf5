// The VST3 wrapper's parameter defaults follow the parameters. JUCE's wrapper copies each
// parameter's default into the info a host reads (getParameterInfo) once, when the controller is
// set up, and later refreshes only names and units: a slot knob that a restore gives another
// effect's parameter would tell the host its old default for good. Its values stay numbers too.
// Compiled into the VST3 module only, beside the wrapper whose controller it updates.
#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include "frontend/FrontendProcessor.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <cmath>

namespace
{
namespace vst = Steinberg::Vst;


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

    // The product's processor hands its listeners out behind its gate: a host may be taking the
    // controller apart on its own thread meanwhile.
    auto* gated = dynamic_cast<mivo::FrontendProcessor*>(&processor);

    if (gated == nullptr)
        return;

    const auto& params = processor.getParameters();

    gated->forEachListener([&params](juce::AudioProcessorListener& l) {
        if (auto* c = dynamic_cast<vst::EditController*>(&l))
            if (refreshDefaults(*c, params))
                if (auto* handler = c->getComponentHandler())
                    handler->restartComponent(vst::kParamTitlesChanged);
    });
}

/** The wrapper's parameter keeps a NaN that a host gave the controller while it plays (it hands
    values on to the processor only when not playing, and limits them with jlimit, which lets a
    NaN through): the host would read and save it back. It returns to the parameter's value. */
void restoreNonFiniteValues(juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    auto* gated = dynamic_cast<mivo::FrontendProcessor*>(&processor);

    // The wrapper's controller listens before it has made its parameters, and a host may connect
    // it on its own thread meanwhile: its list is read only once the host has activated the
    // instance, which it connects first. A NaN given before that goes back once it has.
    if (gated == nullptr || ! gated->wasActivated())
        return;

    const auto& params = processor.getParameters();

    gated->forEachListener([&params](juce::AudioProcessorListener& l) {
        auto* c = dynamic_cast<vst::EditController*>(&l);

        if (c == nullptr)
            return;

        bool restored = false;

        for (int i = 0; i < juce::jmin(params.size(), (int) c->getParameterCount()); ++i)
        {
            vst::ParameterInfo info {};

            if (c->getParameterInfo(i, info) != Steinberg::kResultTrue || std::isfinite(c->getParamNormalized(info.id)))
                continue;

            c->setParamNormalized(info.id, juce::jlimit(0.0, 1.0, (double) params.getUnchecked(i)->getValue()));
            restored = true;
        }

        if (restored)
            if (auto* handler = c->getComponentHandler())
                handler->restartComponent(vst::kParamValuesChanged);
    });
}

[[maybe_unused]] const bool registered = [] {
    mivo::ScriptedControlAudioParameter::setWrapperInfoRefresher(&refreshWrapperInfo);
    mivo::ScriptedControlAudioParameter::setWrapperValueChecker(&restoreNonFiniteValues);
    return true;
}();
} // namespace
