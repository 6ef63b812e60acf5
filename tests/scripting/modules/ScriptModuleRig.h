#pragma once

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "modules/core/FactoryType.h"
#include "modules/effects/EffectTestHelpers.h"
#include "scripting/dsp/DspModuleRig.h"
#include "dsp_network/network/NodeParameter.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/modules/ScriptFX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace mivo::test
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** n samples of a 1 kHz sine at 48 kHz. */
inline std::vector<float> sine1k(int n)
{
    std::vector<float> s((size_t) n);

    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate);

    return s;
}

/** Whether the module factories of the family list the type. */
inline bool isRegistered(ModuleCatalogue::Family f, const juce::String& type)
{
    for (const auto& slot : ModuleCatalogue::getRegisteredTypes(f))
        if (slot.type.toString() == type)
            return true;

    return false;
}

/** The four callbacks of a "ScriptFX" as one text. */
inline juce::String fxScript(const juce::String& onInit, const juce::String& prepare = {}, const juce::String& process = {},
                             const juce::String& control = {})
{
    return onInit + "\nfunction prepareToPlay(sampleRate, blockSize)\n{\n" + prepare
           + "\n}\nfunction processBlock(channels)\n{\n" + process + "\n}\nfunction onControl(number, value)\n{\n"
           + control + "\n}\n";
}

/** The calls every scripted module's test makes: compile on the calling thread, read script
    values, set attributes as host automation does. */
template <class Module>
struct ScriptModuleRigOf
{
    ScriptModuleRigOf() = default;
    explicit ScriptModuleRigOf(Module* m) : module(m) {}

    ~ScriptModuleRigOf()
    {
        module.reset();

        if (auto* t = mc.getScriptThread())
            t->stop();
    }

    JavascriptProcessor::SnippetResult compile(const juce::String& text)
    {
        EXPECT_TRUE(module->splitScriptIntoSnippets(text));
        return module->runCompilation();
    }

    /** Sets an attribute from another thread than the message thread, as host automation does:
        the control callback runs at once on that thread. */
    void automate(int index, float value)
    {
        std::thread t([&] { module->setAttribute(index, value, juce::sendNotificationSync); });
        t.join();
    }

    /** The value of a script expression (a "reg" or a "var" of onInit). */
    juce::var get(const juce::String& expression) const
    {
        auto* engine = module->getScriptEngine();

        if (engine == nullptr || engine->execute("var probedValue = " + expression + ";", false, "onControl").failed())
            return {};

        return engine->getRootObject()->getProperty("probedValue");
    }

    ModuleTestController mc;
    std::unique_ptr<Module> module;
};

/** A "ScriptFX" made by the effect factory. */
struct FxRig : public ScriptModuleRigOf<JavascriptMasterEffect>
{
    FxRig() { module = createEffectByType<JavascriptMasterEffect>(mc, "ScriptFX", "fx"); }

    void prepare() { fx->prepareToPlay(rate, blockSize); }

    /** One block through the effect as its chain renders it; inside the real-time guard unless
        guarded is 0 (warm-up blocks). */
    void render(juce::AudioSampleBuffer& b, int guarded = 1)
    {
        if (guarded == 0)
            renderMaster(*fx, b);
        else
            expectRealtimeSafe([&] { renderMaster(*fx, b); });
    }

    std::unique_ptr<JavascriptMasterEffect>& fx = module;
};
} // namespace mivo::test
