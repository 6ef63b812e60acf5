#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "toolkit/SelectedItems.h"

#include <functional>

namespace mivo
{
class MainController;
class ModulatorSampler;
class ModulatorSamplerSound;

namespace ScriptingApi
{
/** The script object "Sampler": one sampler module's sample map, sounds, groups, mic positions,
    attributes and time-stretch settings.

    The sampler is held through a weak reference: the object never keeps it alive, and once the
    module is gone (or when none was given) every function that needs a sampler does nothing and
    answers its default. Work that changes the sound set is handed to the sampler's loading
    thread with the voices faded out, so most loaders return before the map changes.
*/
class Sampler : public ConstScriptingObject
{
public:
    /** Constants 1..23, named after the sample properties they index. */
    static constexpr int numPropertyIds = 24;

    Sampler(ScriptEngineOwner* owner, ModulatorSampler* sampler);
    ~Sampler() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Sampler"); }
    bool objectDeleted() const override { return sampler.get() == nullptr; }
    bool objectExists() const override { return sampler.get() != nullptr; }

    /** The bound sampler, null when none was given or it is gone. */
    ModulatorSampler* getSampler() const;

    /** The sample-property identifier for a script property index (the empty one outside 0..23). */
    juce::Identifier getPropertyId(int index) const;

    /** The 24 sample-property identifiers by script index; the sound object uses the first 23. */
    static const juce::Array<juce::Identifier>& getScriptPropertyIds();

    using SoundPtr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;
    using Selection = SelectedItems<SoundPtr>;

    const Selection& getScriptSelection() const noexcept { return scriptSelection; }

    // Sample maps
    void loadSampleMap(const juce::String& reference);
    juce::String getCurrentSampleMapId() const;
    juce::var getSampleMapList() const;
    bool clearSampleMap();
    void loadSampleMapFromJSON(const juce::var& samples);
    void loadSampleMapFromBase64(const juce::String& b64);
    juce::String getSampleMapAsBase64() const;
    juce::String getAudioWaveformContentAsBase64(const juce::var& presetObj) const;
    juce::var loadSfzFile(const juce::var& sfzFile);
    juce::var parseSampleFile(const juce::var& sampleFile) const;
    bool saveCurrentSampleMap(const juce::String& relativePathWithoutXml);
    void refreshInterface();

    /** The map tree that loadSampleMapFromJSON installs for an array of sample objects (invalid
        for anything else): the defaults of every sample are filled in. */
    static juce::ValueTree createSampleMapFromJSON(const juce::var& samples);

    /** The compressed text form of a map tree (byte count, ".", base 64 of a zstd frame). */
    static juce::String compressSampleMap(const juce::ValueTree& map);

    /** The tree of that text form; invalid when the text does not decode or expand. */
    static juce::ValueTree expandSampleMap(const juce::String& text);

    // Sounds and selections
    void selectSounds(const juce::String& pattern);
    int getNumSelectedSounds() const;
    juce::var createSelection(const juce::String& pattern);
    juce::var createSelectionFromIndexes(const juce::var& indexData);
    juce::var createSelectionWithFilter(const juce::var& filterFunction);
    juce::var createListFromScriptSelection();
    juce::var getSoundProperty(int propertyIndex, int soundIndex) const;
    void setSoundProperty(int soundIndex, int propertyIndex, const juce::var& newValue);
    void setSoundPropertyForSelection(int propertyIndex, const juce::var& newValue);
    void setSoundPropertyForAllSamples(int propertyIndex, const juce::var& newValue);
    void purgeSampleSelection(const juce::var& selection);
    void purgeMicPosition(const juce::String& micName, bool shouldBePurged);
    juce::String getMicPositionName(int channelIndex) const;
    int getNumMicPositions() const;
    bool isMicPositionPurged(int micIndex) const;
    void setUseStaticMatrix(bool shouldUseStaticMatrix);
    juce::var loadSampleForAnalysis(int indexInSelection);

    // Round robin, attributes and time-stretch
    void enableRoundRobin(bool shouldUseRoundRobin);
    void setActiveGroup(int group);
    int getActiveRRGroup() const;
    void setRRGroupVolume(int group, int gainInDecibels);
    void setMultiGroupIndex(const juce::var& groupIndex, bool enabled);
    int getRRGroupsForMessage(int noteNumber, int velocity) const;
    void refreshRRMap();
    void setSortByRRGroup(bool shouldSort);
    bool isNoteNumberMapped(int noteNumber) const;
    int getNumAttributes() const;
    juce::var getAttribute(int index) const;
    juce::String getAttributeId(int index) const;
    int getAttributeIndex(const juce::String& id) const;
    void setAttribute(int index, double newValue);
    void setTimestretchRatio(double newRatio);
    void setTimestretchOptions(const juce::var& newOptions);
    juce::var getTimestretchOptions() const;

private:
    struct Wrapper;

    /** The identifier a setter may write, or the empty one after reporting the index. */
    juce::Identifier getWritablePropertyId(int index) const;

    /** The sampler's controller, else the owning processor's (the map list needs no sampler). */
    MainController* getController() const;

    /** The sampler, or null after reporting "<function>() only works with Samplers.". */
    ModulatorSampler* getSamplerOrReport(const char* functionName) const;

    /** The sampler, or null after reporting "Invalid sampler call". */
    ModulatorSampler* getSamplerChecked() const;

    /** The sampler with automatic round robin off; null (with the matching report) otherwise. */
    ModulatorSampler* getSamplerWithoutRoundRobin(const char* functionName) const;

    /** Runs the job on the loading thread with the voices faded out (never on the script thread). */
    static void runRestricted(ModulatorSampler& s, std::function<void(ModulatorSampler&)> job);

    /** Installs the map tree on the loading thread (with a preload and buffer refresh after it). */
    static void loadTreeOnLoadingThread(ModulatorSampler& s, const juce::ValueTree& tree, bool refreshBuffers);

    /** Runs the job at once unless the sampler has loading work queued, then as runRestricted. */
    static void runUnlessPreloadPending(ModulatorSampler& s, std::function<void(ModulatorSampler&)> job);

    /** One new sound object per sound, in the given order. */
    juce::var createSoundList(ModulatorSampler& s, const juce::Array<SoundPtr>& sounds);

    /** All sounds of the sampler, collected under its sound lock. */
    static juce::Array<SoundPtr> collectSounds(ModulatorSampler& s);

    juce::WeakReference<Processor> sampler;
    Selection scriptSelection;
    juce::Array<juce::Identifier> propertyIds;
};
} // namespace ScriptingApi
} // namespace mivo
