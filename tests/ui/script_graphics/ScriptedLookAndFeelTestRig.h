/*
 * Gives script drawing tests an engine with one scripted look-and-feel object and the means to see
 * what it painted. A test hands its script code to `run`, paints a component through `paintWith`
 * with the LocalLaf, and then checks the image or reads a script variable back with `get`. The
 * engine, the object and the LocalLaf are built in that order on one controller, which is declared
 * first and so outlives them.
 */
#pragma once

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/interpreter/RootObject.h"

#include <gtest/gtest.h>

namespace mivo::test
{
using ScriptingObjects::ScriptedLookAndFeel;

struct LafController : public MainController
{
    ~LafController() override
    {
        // Both calls have to happen here, while the MainController part still exists: its own
        // destructor runs only after this body.
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return nullptr; }
    const ModulatorSynthChain* getMainSynthChain() const override { return nullptr; }
};

/** A script processor reduced to its engine, with `laf` bound to a local look-and-feel object
    and a LocalLaf drawing with it. */
struct LafRig : public ScriptEngineOwner
{
    LafRig()
    {
        engine = std::make_unique<MivoJavascriptEngine>(this);
        object = new ScriptedLookAndFeel(this, &mc);
        engine->registerApiClass(object.get());
        engine->setRootProperty("laf", juce::var(object.get()));
        laf = std::make_unique<ScriptedLookAndFeel::LocalLaf>(*object);
    }

    ~LafRig() override
    {
        // Goes against the data flow: the LocalLaf was built from the object and the engine has
        // the object registered, so this rig drops its own reference last.
        laf.reset();
        engine.reset();
        object = nullptr;
    }

    MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }

    void run(const juce::String& code)
    {
        const auto r = engine->execute(code, true, "onInit");
        // A failed ASSERT leaves only this function, so the calling test carries on after a script
        // error.
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    }

    juce::var get(const char* name) const { return engine->getRootObject()->getProperty(name); }

    LafController mc;
    std::unique_ptr<MivoJavascriptEngine> engine;
    ScriptedLookAndFeel::Ptr object;
    std::unique_ptr<ScriptedLookAndFeel::LocalLaf> laf;
};

/** Paints the component (children included) with the look-and-feel into a new image. */
inline juce::Image paintWith(juce::LookAndFeel& lookAndFeel, juce::Component& c)
{
    c.setLookAndFeel(&lookAndFeel);
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
    }
    c.setLookAndFeel(nullptr);
    return image;
}

inline bool isEmpty(const juce::Image& image)
{
    // Only alpha is read, so opaque black counts as painted, and an image without pixels counts as
    // empty.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;

    return true;
}

inline juce::String areaText(const juce::var& v)
{
    // A value that is no array gives "[]"; the numbers 0.5 and 2.5 give "[0.5, 2.5]".
    juce::StringArray parts;

    if (auto* a = v.getArray())
        for (auto& e : *a)
            parts.add(juce::String((double) e));

    return "[" + parts.joinIntoString(", ") + "]";
}

} // namespace mivo::test
