#pragma once

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "toolkit/ClassCastCache.h"

namespace mivo
{
class GlobalModulatorContainer;
class Modulator;

/** A snapshot of a module tree (depth first, a module before its children) taken under the
    iterator lock and walked afterwards without locks; modules deleted meanwhile are skipped. */
template <class T>
class ProcessorIterator
{
public:
    explicit ProcessorIterator(Processor* root)
    {
        if (root == nullptr)
            return;

        if (auto mc = root->getMainController())
        {
            ScopedEngineLock sl(*mc, LockHelpers::IteratorLock);
            collect(root);
        }
        else
            collect(root);
    }

    T* getNextProcessor()
    {
        while (index < processors.size())
        {
            auto p = processors.getReference(index++).get();

            if (auto t = castRemembered<T>(p))
                return t;
        }

        return nullptr;
    }

    int getNumProcessors() const noexcept { return processors.size(); }

private:
    void collect(Processor* p)
    {
        if (p == nullptr)
            return;

        if (castRemembered<T>(p) != nullptr)
            processors.add(p);

        // An unmade child is an empty chain of the stand-in's kind: made only when the walk wants
        // that kind, which is asked once for all of them.
        const auto* unmade = p->getUnmadeChildren();
        const bool passUnmade = unmade != nullptr && castRemembered<T>(unmade->getStandIn()) == nullptr;

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
        {
            if (passUnmade && unmade->getUnmadeId(i) != nullptr)
                continue;

            collect(p->getChildProcessor(i));
        }
    }

    juce::Array<juce::WeakReference<Processor>> processors;
    int index = 0;
};

/** The modulation intensity of a module that modulates.

    A seam: the modulator family does not exist yet; its modulation base implements this.
*/
class ModulationSeam
{
public:
    virtual ~ModulationSeam() = default;
    virtual float getIntensity() const noexcept = 0;
    virtual void setIntensity(float newIntensity) noexcept = 0;
};

/** Searches, lists and names modules of a tree; the text form of module states. */
struct ProcessorHelpers
{
    enum SpecialParameterIndex
    {
        NoParameter = -1,
        IntensityIndex = -2,
        BypassIndex = -3,
        EnabledIndex = -4
    };

    static Processor* findProcessorWithId(Processor* root, const juce::String& id);

    /** The first global modulator container below and including root (depth first), or null. */
    static GlobalModulatorContainer* getFirstGlobalModulatorContainer(Processor* root);

    /** The modules of that container's gain chain (the global modulators), in order. */
    static juce::Array<juce::WeakReference<Processor>> getListOfGlobalModulators(Processor* root);

    static int getParameterIndexForName(const Processor* p, const juce::Identifier& name);
    static juce::StringArray getParameterNameList(const Processor* p);
    static juce::String getParameterDisplayName(const Processor* p, int parameterIndex);

    /** Writes an attribute or one of the special indices (-2 intensity, -3 bypass, -4 enabled). */
    static void setAttributeForIndex(Processor* p, int parameterIndex, float value);
    static float getAttributeForIndex(const Processor* p, int parameterIndex);

    /** " " (the empty choice) and the ids of every module of the tree except chains that are no sound generator. */
    static juce::StringArray getConnectableProcessorIds(Processor* p);

    /** Ids of the modules below and including root that hold at least one object of the type (0..4). */
    static juce::StringArray getIdsOfProcessorsWithData(Processor* root, int dataType);

    static juce::String getUniqueName(Processor* p, juce::String wantedName = {});
    static void renameWithUniqueIds(Processor* p);

    static Processor* getParentSynth(Processor* p) { return p != nullptr ? p->findParentProcessor(true) : nullptr; }

    // Module tree queries ------------------------------------------------------------------------

    /** The module of that id at or below parent (as a modulator, null when it is none); else a new
        module of type T's id in chain chainIndex of parent (-1: parent itself), when that chain
        takes the type. Nothing is created when the id exists, whatever its type. */
    template <class T>
    static Modulator* getOrCreateGlobalModulator(Processor* parent, int chainIndex, const juce::String& id)
    {
        return getOrCreateModulator(parent, chainIndex, id, T::getGlobalTypeName());
    }

    /** The first module of type T at or below root, depth first. */
    template <class T>
    static T* getFirstProcessorWithType(Processor* root)
    {
        ProcessorIterator<T> it(root);
        return it.getNextProcessor();
    }

    /** Every live module at or below root, depth first. */
    static juce::Array<juce::WeakReference<Processor>> getAllProcessorsAsWeakReferences(Processor* root);

    /** The ids of the samplers at or below root, depth first. */
    static juce::StringArray getIdsOfSamplers(Processor* root);

    /** Grows the buffer (or sizes it exactly on the plug-in kinds of mobile devices), then clears it. */
    static void resizeBufferForBlock(juce::AudioSampleBuffer& b, int numSamples, int deviceType = 0);

    // Text form of states ----------------------------------------------------------------------

    /** The tree as its binary stream, zlib-compressed at level 9, in JUCE's base-64 text. */
    static juce::String valueTreeToBase64(const juce::ValueTree& v);

    /** The tree from its text form; an invalid tree for text that does not decode, is too large
        or is not a well-formed tree stream. */
    static juce::ValueTree createValueTreeFromBase64(const juce::String& state);

    static juce::String exportStateAsBase64(Processor* p, bool scriptControlsOnly);

    /** Restores the module from a state text. Text that does not decode to a "Processor" tree of
        the module's type changes nothing and fails; the module keeps its id. */
    static juce::Result restoreStateFromBase64(Processor* p, const juce::String& state, bool scriptControlsOnly);

    static Modulator* getOrCreateModulator(Processor* parent, int chainIndex, const juce::String& id, const juce::Identifier& type);

    /** Largest decoded or decompressed state accepted from text (bytes). */
    static constexpr int maxStateBytes = 64 * 1024 * 1024;
};
} // namespace mivo
