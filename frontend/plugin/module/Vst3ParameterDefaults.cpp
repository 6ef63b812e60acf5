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

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace
{
namespace vst = Steinberg::Vst;


/** The wrapper's parameter keeps a NaN that a host gives the controller while it plays (it hands
    values on to the processor only when not playing, and limits them with jlimit, which lets a
    NaN through): the host would read and save it back. Every change of a controller's parameter
    passes the SDK's update handler, on the thread that made it (the host's, or the message thread
    for the wrapper's own), so the value is mended there, back to the last number the parameter
    held, before the host reads it again. Without a handler the SDK calls an object's updateDone:
    so does this one, and no dependents are kept, as without one. */
struct NonFiniteValueGuard : public Steinberg::IUpdateHandler
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API addDependent(Steinberg::FUnknown*, Steinberg::IDependent*) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API removeDependent(Steinberg::FUnknown*, Steinberg::IDependent*) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API triggerUpdates(Steinberg::FUnknown* unknown, Steinberg::int32 message) override
    {
        if (auto* p = Steinberg::FCast<vst::Parameter>(objectOf(unknown)))
            check(*p);

        return deferUpdates(unknown, message);
    }

    Steinberg::tresult PLUGIN_API deferUpdates(Steinberg::FUnknown* unknown, Steinberg::int32 message) override
    {
        if (auto* object = objectOf(unknown))
            object->updateDone(message);

        return Steinberg::kResultTrue;
    }

    /** Only an object's changed() and deferUpdate() call a handler, with the object itself. Cast
        back, not asked through queryInterface: that counts a reference, and the SDK's count reads
        back its value unguarded while the wrapper's message thread counts the same parameter. */
    static Steinberg::FObject* objectOf(Steinberg::FUnknown* unknown)
    {
        return unknown == nullptr ? nullptr : static_cast<Steinberg::FObject*>(static_cast<Steinberg::IDependent*>(unknown));
    }

    void check(vst::Parameter& p)
    {
        const auto value = p.getNormalized();
        double lastNumber = 0.0;

        {
            const std::lock_guard<std::mutex> l(lock);

            if (std::isfinite(value))
            {
                lastNumbers[&p] = value;
                return;
            }

            // One that never changed since it was made holds its default (which the message
            // thread's refresh writes under this lock).
            if (const auto found = lastNumbers.find(&p); found != lastNumbers.end())
                lastNumber = found->second;
            else
                lastNumber = p.getInfo().defaultNormalizedValue;
        }

        // Changes it again, which passes here with a number.
        p.setNormalized(lastNumber);
        mended.fetch_add(1, std::memory_order_release);
    }

    std::mutex lock; // also guards the parameters' defaults, which the refresh writes
    std::unordered_map<const vst::Parameter*, double> lastNumbers;
    std::atomic<std::uint64_t> mended { 0 }; // values mended so far, in every instance
};

NonFiniteValueGuard& nonFiniteValueGuard()
{
    static NonFiniteValueGuard guard;
    return guard;
}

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

        {
            const std::lock_guard<std::mutex> l(nonFiniteValueGuard().lock);

            if (object->getInfo().defaultNormalizedValue != value)
            {
                object->getInfo().defaultNormalizedValue = value;
                defaultChanged = true;
            }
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

/** After a value was mended, has the hosts read the controllers' values again: a host that shows
    the value it sent would show the NaN until it does. Runs on the message thread's poll, reads no
    value of the controller, and asks only once a host's thread has mended one (whose count it
    reads after that thread made the controller). */
void askHostsToReadMendedValues(juce::AudioProcessor& processor)
{
    static std::unordered_map<juce::AudioProcessor*, std::uint64_t> seen;

    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;

    auto* gated = dynamic_cast<mivo::FrontendProcessor*>(&processor);
    const auto mended = nonFiniteValueGuard().mended.load(std::memory_order_acquire);

    if (gated == nullptr || std::exchange(seen[&processor], mended) == mended)
        return;

    gated->forEachListener([](juce::AudioProcessorListener& l) {
        if (auto* c = dynamic_cast<vst::EditController*>(&l))
            if (auto* handler = c->getComponentHandler())
                handler->restartComponent(vst::kParamValuesChanged);
    });
}

[[maybe_unused]] const bool registered = [] {
    mivo::ScriptedControlAudioParameter::setWrapperInfoRefresher(&refreshWrapperInfo);
    Steinberg::FObject::setUpdateHandler(&nonFiniteValueGuard());
    mivo::ScriptedControlAudioParameter::setWrapperValueChecker(&askHostsToReadMendedValues);
    return true;
}();
} // namespace
