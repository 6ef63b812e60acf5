#include "scripting/dsp/DspFactory.h"

#include "modules/core/Processor.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"

#include <cstring>

namespace mivo
{
struct DspFactory::ProcessorReference
{
    juce::WeakReference<Processor> processor;
};

namespace
{
DspFactory* asFactory(const juce::var::NativeFunctionArgs& args)
{
    return dynamic_cast<DspFactory*>(args.thisObject.getObject());
}

juce::var firstArgument(const juce::var::NativeFunctionArgs& args)
{
    return args.numArguments > 0 ? args.arguments[0] : juce::var();
}
} // namespace

DspFactory::DspFactory() : processor(std::make_unique<ProcessorReference>())
{
    setMethod("createModule", [](const juce::var::NativeFunctionArgs& args) -> juce::var {
        if (auto* f = asFactory(args))
            return f->createModule(firstArgument(args).toString());

        return {};
    });

    setMethod("getModuleList", [](const juce::var::NativeFunctionArgs& args) -> juce::var {
        if (auto* f = asFactory(args))
            return f->getModuleList();

        return {};
    });

    setMethod("getErrorCode", [](const juce::var::NativeFunctionArgs& args) -> juce::var {
        if (auto* f = asFactory(args))
            return f->getErrorCode();

        return {};
    });
}

DspFactory::~DspFactory() = default;

Processor* DspFactory::getProcessor() const
{
    return processor->processor.get();
}

void DspFactory::setProcessor(Processor* p)
{
    processor->processor = p;
}

juce::String readForeignText(const char* data, size_t length)
{
    if (data == nullptr || length == 0)
        return {};

    const auto n = (int) strnlen(data, length);
    return juce::CharPointer_UTF8::isValidString(data, n) ? juce::String::fromUTF8(data, n) : juce::String();
}

juce::var DspFactory::createModule(const juce::String& name)
{
    DspInstance::Ptr instance(new DspInstance(this, name));
    instance->setProcessor(getProcessor());
    instance->setLogName(name);
    instance->initialise();
    return juce::var(instance.get());
}
} // namespace mivo
