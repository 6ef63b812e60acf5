#pragma once

#include "code_editor/editor/TextEditor.h"
#include "code_editor/maps/CodeMap.h"
#include "code_editor/maps/FoldMap.h"
#include "ui/widgets/MivoShapeButton.h"

namespace mcl
{
/** The composite code editor: a text editor with a code map and a fold map that can be shown at
    its right side, two buttons that toggle them, and a small JSON settings file that remembers the
    view options of all full editors. */
class FullEditor : public juce::Component,
                   public juce::Button::Listener
{
public:
    struct Factory : public mivo::PathFactory
    {
        juce::Path createPath(const juce::String& id) const override;
        juce::StringArray getIdList() const override { return {"goggles", "toc"}; }
    };

    /** The view options as read from a settings file; defaults for missing or mistyped keys. */
    struct Settings
    {
        int mapWidth = 150;
        bool enableMap = true;
        bool lineBreaks = false;
        bool enableHover = true;
        bool autoAutocomplete = true;
    };

    /** Files larger than this are not read: settings are a handful of keys. */
    static constexpr juce::int64 maxSettingsFileSize = 64 * 1024;

    FullEditor(TextDocument& doc, const juce::File& settingsFile = getDefaultSettingsFile());
    ~FullEditor() override;

    /** Stores one setting in the settings file and applies it to the full editor around source. */
    static void saveSetting(juce::Component* source, const juce::Identifier& key, const juce::var& value);

    /** The settings object of a file: an empty object when it is missing, too large or no JSON object. */
    static juce::var readSettingsObject(const juce::File& f);
    static Settings parseSettings(const juce::var& object);
    /** Writes the object with "\n" line ends and no byte-order mark; a file that held no settings
        object is kept as a ".bak" copy first. */
    static bool writeSettingsObject(const juce::File& f, const juce::var& object);
    static juce::File getDefaultSettingsFile();

    /** Applies one setting without storing it. */
    void applySetting(const juce::Identifier& key, const juce::var& value);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* b) override;
    bool keyPressed(const juce::KeyPress& key) override;

    const juce::File& getSettingsFile() const { return settingsFile; }
    int getMapWidth() const { return mapWidth; }

private:
    Factory factory;

public:
    TextEditor editor;

private:
    int mapWidth = 150;
    bool keyboardToggle = false;

public:
    mivo::MivoShapeButton mapButton;
    mivo::MivoShapeButton foldMapButton;
    CodeMap codeMap;
    FoldMap foldMap;

private:
    juce::File settingsFile;
};
} // namespace mcl
