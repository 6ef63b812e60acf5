/*
 * Stands in memory for the host of the preset code: a test fills the public fields, the file layer
 * pulls its state through the export methods, and what it reports back ends up in plain lists and
 * counters that the test reads afterwards. A question is not answered on the spot; its callback is
 * parked until the test calls answer(), so the state in between can be checked. Nothing here is
 * locked, so a test that uses it on another thread must join that thread before reading.
 */
#pragma once

#include "presets/UserPresetIO.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

#include <atomic>
#include <map>
#include <vector>

namespace mivo::test
{
/** A stand-in for the instrument: an interface with components, state managers by id, expansions
    and a record of everything the file layer tells the user-preset handler. */
struct PresetTestContext : public UserPresetContext
{
    struct Component
    {
        juce::String type, id;
        juce::var value;
        bool saveInPreset = true;
    };

    bool hasInterfaceProcessor() const override { return hasInterface; }
    juce::String getInterfaceProcessorId() const override { return "Interface"; }

    juce::ValueTree exportInterfaceContent() override
    {
        juce::ValueTree content("Content");

        for (auto& c : components)
        {
            if (!c.saveInPreset)
                continue;

            // The order of these calls becomes the attribute order in the XML, which
            // expectedPresetText compares exactly.
            juce::ValueTree control("Control");
            control.setProperty("type", c.type, nullptr);
            control.setProperty("id", c.id, nullptr);
            control.setProperty("value", c.value, nullptr);
            content.appendChild(control, nullptr);
        }

        return content;
    }

    bool isUsingCustomDataModel() const override { return customDataModel; }

    void exportStateManagers(juce::ValueTree& preset, const juce::Identifier& stateId) override
    {
        // Logged before the search, so a request that matches no manager still shows up in the
        // sequence.
        exportedIds.add(stateId.toString());

        for (auto& [id, tree] : managers)
        {
            // AdditionalStates means everything without a request of its own: of Modules, MPEData
            // and ModulationMatrix it exports only the last.
            const bool core = id == "Modules" || id == "MidiAutomation" || id == "MPEData" || id == "CustomJSON";

            // A ValueTree node can have only one parent, so a copy is appended and the same
            // manager can be exported again.
            if ((stateId == UserPresetStateIds::AdditionalStates && !core) || stateId.toString() == id)
                if (tree.isValid())
                    preset.appendChild(tree.createCopy(), nullptr);
        }
    }

    bool hasFrontendMacros() const override { return frontendMacros; }
    juce::ValueTree exportMacroControls() override { return macros.createCopy(); }

    bool areExpansionsEnabled() const override { return expansionsEnabled; }
    juce::Array<ExpansionInfo> getLoadedExpansions() const override { return expansionsEnabled ? expansions : juce::Array<ExpansionInfo>(); }

    juce::File getCurrentPresetFile() const override { return currentFile; }
    void setCurrentPresetFile(const juce::File& f) override { currentFile = f; }

    void sendPresetListChanged() override { ++listChanges; }

    void sendPresetSaved(const juce::File& f) override
    {
        savedFiles.add(f);
        // What the file holds when the listeners hear of it.
        savedContents.add(f.loadFileAsString());
    }

    void loadPresetTree(const juce::ValueTree& preset, bool useUndo) override
    {
        loadedTrees.add(preset);
        loadUsedUndo = useUndo;
    }

    void logMessage(const juce::String& text) override { logLines.add(text); }

    void askOkCancel(const juce::String& title, const juce::String& text, int boxType,
                     std::function<void(bool)> onAnswer) override
    {
        questions.add(title + "|" + text + "|" + juce::String(boxType));
        // There is one slot: a second question before answer() replaces the first callback.
        pendingAnswer = std::move(onAnswer);
    }

    void answer(bool ok)
    {
        // The slot is emptied before the call, so a question asked from inside the callback stays
        // pending. With no question pending, the call throws std::bad_function_call.
        auto f = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        f(ok);
    }

    /** Managers in registration order: (state id, exported tree). */
    std::vector<std::pair<juce::String, juce::ValueTree>> managers;
    std::vector<Component> components;
    juce::ValueTree macros;
    juce::Array<ExpansionInfo> expansions;

    bool hasInterface = true;
    bool customDataModel = false;
    bool frontendMacros = false;
    bool expansionsEnabled = false;

    juce::File currentFile;
    int listChanges = 0;
    juce::Array<juce::File> savedFiles;
    juce::StringArray savedContents;
    juce::Array<juce::ValueTree> loadedTrees;
    bool loadUsedUndo = false;
    juce::StringArray logLines;
    juce::StringArray questions;
    juce::StringArray exportedIds;
    std::function<void(bool)> pendingAnswer;
};

/** Writes a file with exactly this text (for hand-made fixtures). */
inline juce::File writeText(const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    // The flags select UTF-8 without a byte-order mark, and "\n" overrides JUCE's default of
    // "\r\n".
    f.replaceWithText(text, false, false, "\n");
    return f;
}
} // namespace mivo::test
