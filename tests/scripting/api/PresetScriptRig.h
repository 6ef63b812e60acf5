#pragma once

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "tests/scripting/content/ContentTestHarness.h"

#include <thread>

namespace mivo::test
{
/** Records the questions the file layer asks and gives one answer to all of them. */
struct RecordingPrompts : public FileHandlerBase::UserPrompts
{
    RecordingPrompts() { FileHandlerBase::setUserPrompts(this); }
    ~RecordingPrompts() override { FileHandlerBase::setUserPrompts(nullptr); }

    void askOkCancel(const juce::String& title, const juce::String&, int, std::function<void(bool)> f) override
    {
        questions.add(title);
        f(answer);
    }

    void chooseFolder(const juce::String&, std::function<void(juce::File)> f) override { f({}); }

    juce::StringArray questions;
    bool answer = false;
};

/** An interface script with the Engine object in a controller that accepts user presets: the
    audio side has started once, and presets apply at once on the calling thread (as while the
    host restores a state). The preset folder is the one below the test's own HOME. */
struct PresetScriptRig
{
    explicit PresetScriptRig(bool audioStarted = true)
    {
        // The kill state counts as initialised after one audio callback.
        if (audioStarted)
        {
            // The thread leaves the audio threads again: a later thread may get its id.
            std::thread([this] {
                auto& k = mc.getKillStateHandler();
                k.handleKillState();
                k.removeCurrentThreadAsAudioThread();
            }).join();
            mc.getKillStateHandler().setStateRestoreOverride(true);
        }

        ui = new TestInterface(&mc);
        mc.root.getMidiChain()->getHandler()->add(ui, nullptr);
        root = FrontendHandler::getUserPresetDirectory();
        root.createDirectory();
    }

    ~PresetScriptRig() { root.deleteRecursively(); }

    /** Compiles the interface script with the Engine object. */
    void compile(const juce::String& onInit)
    {
        const auto r = ui->compile("Content.makeFrontInterface(600, 400);\n" + onInit);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        ui->engine->setRootProperty("Engine", juce::var(new ScriptingApi::Engine(ui, &mc)));
    }

    juce::var run(const juce::String& code) { return ui->run(code); }
    juce::String json(const juce::String& code) { return juce::JSON::toString(ui->run(code), true); }

    /** A preset file below the root with the value of the knob "K". */
    juce::File writePreset(const juce::String& relativePath, double knobValue) const
    {
        const auto file = root.getChildFile(relativePath + ".preset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\">\n"
                             "  <Content Processor=\"Interface\">\n    <Control type=\"ScriptSlider\" id=\"K\" value=\""
                                 + juce::String(knobValue) + "\"/>\n  </Content>\n</Preset>\n",
                             false, false, "\n");
        return file;
    }

    UserPresetHandler& handler() { return mc.getUserPresetHandler(); }

    RecordingPrompts prompts;
    InterfaceController mc;
    TestInterface* ui = nullptr;
    juce::File root;
};
} // namespace mivo::test
