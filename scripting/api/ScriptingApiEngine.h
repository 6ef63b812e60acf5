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

    // Transport -------------------------------------------------------------------------------

    /** A new transport handler that belongs to the calling script processor. */
    juce::var createTransportHandler();

private:
    struct Wrapper;

    void undoOrRedo(bool isUndo);
};
} // namespace mivo::ScriptingApi
