#pragma once

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "modules/effects/EffectTestHelpers.h"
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

/** The four callbacks of a "ScriptFX" as one text. */
inline juce::String fxScript(const juce::String& onInit, const juce::String& prepare = {}, const juce::String& process = {},
                             const juce::String& control = {})
{
    return onInit + "\nfunction prepareToPlay(sampleRate, blockSize)\n{\n" + prepare
           + "\n}\nfunction processBlock(channels)\n{\n" + process + "\n}\nfunction onControl(number, value)\n{\n"
           + control + "\n}\n";
}

/** A "ScriptFX" made by the effect factory, compiled on the calling thread. */
struct FxRig
{
    FxRig() : fx(createEffectByType<JavascriptMasterEffect>(mc, "ScriptFX", "fx")) {}

    ~FxRig()
    {
        if (auto* t = mc.getScriptThread())
            t->stop();
    }

    JavascriptProcessor::SnippetResult compile(const juce::String& text)
    {
        EXPECT_TRUE(fx->splitScriptIntoSnippets(text));
        return fx->runCompilation();
    }

    void prepare() { fx->prepareToPlay(rate, blockSize); }

    /** One block through the effect as its chain renders it; inside the real-time guard unless
        guarded is 0 (warm-up blocks). */
    void render(juce::AudioSampleBuffer& b, int guarded = 1)
    {
        if (guarded == 0 || ! RealtimeGuard::isAvailable())
        {
            renderMaster(*fx, b);
            return;
        }

        RealtimeGuard guard;
        renderMaster(*fx, b);
        MIVO_EXPECT_REALTIME_SAFE(guard);
    }

    /** Sets an attribute from another thread than the message thread, as host automation does:
        the control callback runs at once on that thread. */
    void automate(int index, float value)
    {
        std::thread t([&] { fx->setAttribute(index, value, juce::sendNotificationSync); });
        t.join();
    }

    /** The value of a script expression (a "reg" or a "var" of onInit). */
    juce::var get(const juce::String& expression) const
    {
        auto* engine = fx->getScriptEngine();

        if (engine == nullptr || engine->execute("var probedValue = " + expression + ";", false, "onControl").failed())
            return {};

        return engine->getRootObject()->getProperty("probedValue");
    }

    ModuleTestController mc;
    std::unique_ptr<JavascriptMasterEffect> fx;
};
} // namespace mivo::test
