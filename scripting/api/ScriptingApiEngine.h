#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo::ScriptingApi
{
/** The global script object "Engine": time, tempo and level conversions, the engine's state,
    product and system information, JSON, compression and text helpers and the script's undo
    steps. It keeps no state of its own; everything lives in the controller.

    None of its functions raises a script error for bad arguments: each answers its fallback
    (undefined, false, -1, an empty text or "Undefined"). The functions that the script layer
    does not offer yet are registered all the same and fail with a script error naming them.
*/
class Engine : public ConstScriptingObject,
               public ControlledObject
{
public:
    /** The name that the undo history gives every script step. */
    static const juce::String scriptTransactionName;

    Engine(ScriptEngineOwner* owner, MainController* mc);
    ~Engine() override;

    juce::Identifier getObjectName() const override { return "Engine"; }
    bool objectExists() const override { return true; }

    // Conversions ----------------------------------------------------------------------------

    /** The host tempo when above 0, else 120. */
    double getHostBpm() const;
    double getSampleRate() const;

    /** Samples of one quarter at bpm (0 reads as 120), in single precision and truncated. */
    int getSamplesPerQuarter(double bpm) const;

    static juce::String getMidiNoteName(int midiNumber);
    static int getMidiNoteFromName(const juce::String& name);

    // State -----------------------------------------------------------------------------------

    /** Rounds toward zero to a multiple of 8 and stores it within 16..512; re-prepares the
        engine when it is prepared. */
    void setMaximumBlockSize(int numSamplesPerBlock);
    bool setMinimumSampleRate(double minimumSampleRate);
    juce::String getMacroName(int index) const;

    // Information -----------------------------------------------------------------------------

    static juce::var getProjectInfo();
    static juce::var getSystemStats();

    // JSON, compression and text -----------------------------------------------------------------

    /** Relative names are taken inside the product's "User Presets" folder. */
    static juce::File getJSONFile(const juce::String& fileName);
    static void dumpAsJSON(const juce::var& object, const juce::String& fileName);
    static juce::var loadFromJSON(const juce::String& fileName);

    static juce::String compressJSON(const juce::var& object);
    static juce::var uncompressJSON(const juce::String& b64);

    static bool matchesRegex(const juce::String& text, const juce::String& regex);
    static juce::var getRegexMatches(const juce::String& text, const juce::String& regex);
    static juce::String intToHexString(int value);
    static juce::String decodeBase64ValueTree(const juce::String& b64Data);

    bool sortWithFunction(const juce::var& arrayToSort, const juce::var& sortFunction);

    // Undo ------------------------------------------------------------------------------------

    void undo();
    void redo();
    void clearUndoHistory();
    bool performUndoAction(const juce::var& thisObject, const juce::var& undoAction);

    // User presets, expansions and module states ----------------------------------------------

    juce::var createExpansionHandler();
    juce::var createUserPresetHandler();
    juce::var getExpansionList();
    bool setCurrentExpansion(const juce::String& expansionName);

    /** A module id (or an object with "ID") whose whole state presets carry; an empty text
        clears the list. Modules with child chains are refused. */
    void addModuleStateToUserPreset(const juce::var& moduleId);
    void loadNextUserPreset(bool stayInDirectory);
    void loadPreviousUserPreset(bool stayInDirectory);
    void setUserPresetTagList(const juce::var& listOfTags);
    juce::String getCurrentUserPresetName();

    /** A file object is written at once; a name (empty: the current file) 300 ms later, next to
        the current preset or in the preset folder. */
    void saveUserPreset(const juce::var& presetName);

    /** A file object, or a path relative to the preset folder that stays inside it. */
    void loadUserPreset(const juce::var& relativePathOrFileObject);

    /** Every preset below the preset folder as "Bank/Category/Name", in the folder's order. */
    juce::var getUserPresetList() const;

    /** The preset file a script's relative path names inside the folder (".preset" enforced),
        or an empty file when it leaves the folder. */
    static juce::File getUserPresetFile(const juce::File& root, const juce::String& relativePath);

private:
    struct Wrapper;

    void undoOrRedo(bool isUndo);
};
} // namespace mivo::ScriptingApi
