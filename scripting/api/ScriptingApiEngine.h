#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/ControlledObject.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <memory>

namespace mivo
{
class AudioRenderer;
class ScriptPreviewHandler;
}

namespace mivo::ScriptingApi
{
/** The global script object "Engine": time, tempo and level conversions, the engine's state,
    product and system information, JSON, compression and text helpers and the script's undo
    steps. It keeps no state of its own; everything lives in the controller.

    None of its functions raises a script error for bad arguments: each answers its fallback
    (undefined, false, -1, an empty text or "Undefined").
*/
class Engine : public ConstScriptingObject,
               public ControlledObject
{
public:
    /** The name that the undo history gives every script step. */
    static const juce::String scriptTransactionName;

    using Ptr = juce::ReferenceCountedObjectPtr<Engine>;

    Engine(ScriptEngineOwner* owner, MainController* mc);
    ~Engine() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Engine"); }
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

    /** Megabytes held by the loaded samples of the product's and every expansion's sample pool. */
    double getMemoryUsage() const;

    /** The latency the plug-in reports to its host (0 outside a plug-in); the host hears only of changes. */
    void setLatencySamples(int numSamples);
    int getLatencySamples() const;

    /** Names the eight macros from the array's texts and offers them in the widgets' menus while
        the array is not empty; anything else than an array only withdraws them. */
    void setFrontendMacros(const juce::var& nameList);

    // Messages and dialogs ----------------------------------------------------------------------

    /** Opens an http or https link in the browser 300 ms later on the message thread; false
        (nothing happens) for any other text. */
    bool openWebsite(const juce::String& url);

    /** Asks on the message thread and hands the answer (true for "OK") to the script function later. */
    void showYesNoWindow(const juce::String& title, const juce::String& markdownMessage, const juce::var& callback);
    void showMessageBox(const juce::String& title, const juce::String& markdownMessage, int type);

    /** How long openWebsite waits before it opens the link. */
    static constexpr int websiteDelayMs = 300;

    // Objects, data references and audio ----------------------------------------------------------

    /** "Table", "SliderPack", "AudioFile", "FilterCoefficients", "DisplayBuffer": the data type index. */
    static int getComplexDataType(const juce::String& name);

    /** A reference to the data slot of the module; void when the module, the type or the slot is
        missing and for filter coefficients. */
    juce::var getComplexDataReference(const juce::String& dataType, const juce::String& moduleId, int index);

    /** The owning processor's network with the id, made when missing; void when it holds none. */
    juce::var createDspNetwork(const juce::String& id);

    /** The network with the id of the first network holder with the processor id that has it. */
    juce::var getDspNetworkReference(const juce::String& processorId, const juce::String& id);

    /** The controller's global scripted look-and-feel, made by the first call. */
    juce::var createGlobalScriptLookAndFeel();

    /** One buffer per channel over the pooled audio of the reference (no copy); void when nothing loads. */
    juce::var loadAudioFileIntoBufferArray(const juce::String& audioFileReference);

    /** Loads every file of the product's audio-file folder into its pool: their reference texts. */
    juce::var loadAudioFilesIntoPool();

    /** One object per Engine with the host's tempo, position and playing state as of the call:
        "bpm", "ppqPosition", "isPlaying". */
    juce::var getPlayHead();

    void renderAudio(const juce::var& eventList, const juce::var& finishCallback);
    void playBuffer(const juce::var& bufferData, const juce::var& callback, double fileSampleRate);

    /** Loads the current sample map of every sampler again, on the sample-loading thread. */
    void reloadAllSamples();
    void setAllowDuplicateSamples(bool shouldAllow);

    /** A reference of the type to the owning processor's own data slot of the index, made when missing. */
    template <class Reference>
    juce::var createAndRegister(snex::ExternalDataHolder::DataType type, int index)
    {
        if (getScriptProcessor() == nullptr)
            return juce::var::undefined();

        makeOwnDataSlot(type, index);
        return juce::var(new Reference(getScriptProcessor(), index));
    }

    AudioRenderer* getCurrentRenderer() const noexcept { return renderer.get(); }
    ScriptPreviewHandler* getPreviewHandler() const noexcept { return previewHandler.get(); }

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
    Processor* findModule(const juce::String& id) const;
    void makeOwnDataSlot(snex::ExternalDataHolder::DataType type, int index);

    juce::var playHead;

    // Declared in this order so that the preview handler goes before the renderer.
    std::unique_ptr<AudioRenderer> renderer;
    std::unique_ptr<ScriptPreviewHandler> previewHandler;
};
} // namespace mivo::ScriptingApi
