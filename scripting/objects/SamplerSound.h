#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

namespace mivo
{
class ModulatorSampler;
class ModulatorSamplerSound;

namespace ScriptingObjects
{
/** The script object "Sample": one sound of a sampler with its properties and audio files.

    It holds the sound by a counted reference (a sound that left the map still answers) and its
    owner and sampler weakly, through an origin the objects of one selection share. Property indices are those of the Sampler object's constants; reads and writes
    go straight to the sound, which clamps values to their current ranges.
*/
class ScriptingSamplerSound : public ConstScriptingObject,
                              public AssignableObject
{
public:
    static constexpr int numProperties = 23;

    /** The constant table has room for 26; the 22 properties after "ID" use it. */
    static constexpr int numConstantSlots = 26;

    /** What the sounds of one selection share: their owner and their sampler, held weakly once for
        all of them instead of by every object. Never changed after it is made. */
    struct Origin : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Origin>;

        Origin(ScriptEngineOwner* owner, ModulatorSampler* sampler);

        const juce::WeakReference<ScriptEngineOwner> owner;
        const juce::WeakReference<Processor> sampler;
    };

    ScriptingSamplerSound(ScriptEngineOwner* owner, ModulatorSampler* sampler, ModulatorSamplerSound* sound);

    /** One of many sounds made at once (a selection), all with the same origin. */
    ScriptingSamplerSound(const Origin::Ptr& origin, ModulatorSamplerSound* sound);
    ~ScriptingSamplerSound() override;

    juce::Identifier getObjectName() const override { return "Sample"; }
    juce::String getValueText() const override;
    bool objectDeleted() const override { return sound == nullptr; }
    bool objectExists() const override { return sound != nullptr; }

    // AssignableObject
    void assign(int index, juce::var newValue) override { set(index, newValue); }
    juce::var getAssignedValue(int index) const override { return get(index); }
    int getCachedIndex(const juce::var& indexExpression) const override;

    ModulatorSamplerSound* getSound() const noexcept { return sound.get(); }

    /** The property identifier of an index, the empty one outside 0..22. */
    const juce::Identifier& getPropertyId(int index) const;

    // Selections make and drop one object per sound: the memory of dropped objects is kept for
    // the next ones instead of going back to the heap each time.
    static void* operator new(size_t numBytes);
    static void operator delete(void* p, size_t numBytes) noexcept;

    // Script functions
    void setFromJSON(const juce::var& object);
    juce::var get(int propertyIndex) const;
    void set(int propertyIndex, const juce::var& newValue);
    juce::var getRange(int propertyIndex) const;
    juce::var duplicateSample();
    juce::var loadIntoBufferArray() const;
    bool replaceAudioFile(const juce::var& audioData);
    bool refersToSameSample(const juce::var& otherSample) const;
    juce::var getSampleRate() const;
    juce::var getCustomProperties();

    /** Longest wait for silent voices (and for the copy to appear) in duplicateSample. */
    static constexpr int maxWaitSteps = 60;
    static constexpr int waitStepMs = 20;

private:
    struct Wrapper;

    static const Constant* constantTable();
    static const FunctionTables& functionTables();

    bool checkSound() const;

    ScriptEngineOwner* getSharedOwner() const override { return origin->owner.get(); }

    juce::var customProperties;
    const Origin::Ptr origin;
    juce::ReferenceCountedObjectPtr<ModulatorSamplerSound> sound;
};
} // namespace ScriptingObjects
} // namespace mivo
