#pragma once

#include "controller/Dispatchable.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"
#include "toolkit/RelaxedValue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// A module's editor is made by the interface library; the engine only names its type.
namespace juce
{
class Component;
}

namespace mivo
{
class MainController;
class Chain;
class FactoryType;
struct BaseConstrainer;
class Processor;

/** The children a module leaves unmade until something needs them: empty modulation chains.
    getChildProcessor(i) makes such a child (never on the audio thread); the tree's walks that
    need no module read this instead (parents, on-air flags, exports, restores of an empty state,
    id comparisons), so a tree of many empty chains is cheap to build, walk and save. */
class UnmadeChildren
{
public:
    virtual ~UnmadeChildren() = default;

    /** The id of child i while it is unmade; null once it is made (or for no such child). */
    virtual const juce::String* getUnmadeId(int index) const noexcept = 0;

    /** An empty module of the unmade children's kind, for tests of kind and for what an unmade
        child exports. Never put in a tree. */
    virtual Processor* getStandIn() const = 0;

    /** Kept for the unmade children and given to each one when it is made. */
    virtual void setConstrainerForUnmade(BaseConstrainer* c) = 0;
};

namespace ValueTreeConverters
{
class BinaryTreeWriter;
}

/** The help record a module may give about itself. */
struct ProcessorDocumentation
{
    struct Entry
    {
        int index = 0;
        juce::Identifier id;
        juce::String name;
        juce::String helpText;
    };

    virtual ~ProcessorDocumentation() = default;

    /** Appends one line of markdown (a newline follows every line). */
    void addLine(const juce::String& line) { description << line << "\n"; }

    juce::String description;
    int flags = 0;
    juce::String title;
    juce::Array<Entry> parameters;
    juce::Array<Entry> childChains;
};

/** The base of every module of the tree: identity, attributes, bypass, children, editor states,
    change messages and the flags that tell whether it is live or about to be deleted.

    Not every operation is pure here: the controller's root chain stand-in builds on this class
    before the module families exist, so the tree operations have neutral defaults.
*/
class Processor : public SafeChangeBroadcaster,
                  public RestorableObject,
                  public Dispatchable
{
public:
    /** Peak levels of the last processed block, for meters. */
    struct DisplayValues
    {
        float inL = 0.0f;
        float outL = 0.0f;
        float inR = 0.0f;
        float outR = 0.0f;
    };

    /** The meter values as the audio thread writes them while meters read them on other threads. */
    struct SharedDisplayValues
    {
        std::atomic<float> inL { 0.0f }, outL { 0.0f }, inR { 0.0f }, outR { 0.0f };

        DisplayValues load() const noexcept
        {
            return { inL.load(std::memory_order_relaxed), outL.load(std::memory_order_relaxed),
                     inR.load(std::memory_order_relaxed), outR.load(std::memory_order_relaxed) };
        }

        void clear() noexcept
        {
            for (auto* v : { &inL, &outL, &inR, &outR })
                v->store(0.0f, std::memory_order_relaxed);
        }
    };

    class DeleteListener
    {
    public:
        virtual ~DeleteListener() { masterReference.clear(); }
        virtual void processorDeleted(Processor* deletedProcessor) = 0;
        virtual void childListChanged(bool forceUpdate) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(DeleteListener)
    };

    class BypassListener
    {
    public:
        virtual ~BypassListener() { masterReference.clear(); }
        virtual void bypassStateChanged(Processor* processor, bool isBypassed) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(BypassListener)
    };

    /** The characters an id may hold to be usable as an identifier. */
    static constexpr const char* identifierCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%";

    Processor(MainController* mc, const juce::String& id, int numVoices = 1);
    ~Processor() override;

    // Virtual slots --------------------------------------------------------------------

    /** No module of the product builds an editor body. */
    virtual juce::Component* createEditor(juce::Component* /*parentEditor*/) { return nullptr; }
    virtual juce::Identifier getType() const { return MIVO_STATIC_ID("Processor"); }
    virtual ProcessorDocumentation* createDocumentation() const { return nullptr; }
    virtual float getAttribute(int /*parameterIndex*/) const { return 0.0f; }
    virtual float getDefaultValue(int /*parameterIndex*/) const { return 1.0f; }
    virtual Processor* getChildProcessor(int /*processorIndex*/) { return nullptr; }
    virtual const Processor* getChildProcessor(int /*processorIndex*/) const { return nullptr; }
    virtual int getNumChildProcessors() const { return 0; }
    /** Null for a module whose children are all made. */
    virtual const UnmadeChildren* getUnmadeChildren() const { return nullptr; }
    virtual juce::String getDescription() const { return {}; }
    virtual int getNumInternalChains() const { return 0; }
    virtual juce::Colour getColour() const { return juce::Colour(0xff808080); }
    virtual juce::String getName() const { return getType().toString(); }
    virtual void setBypassed(bool shouldBeBypassed, juce::NotificationType notify = juce::dontSendNotification);
    virtual void prepareToPlay(double newSampleRate, int samplesPerBlock);
    virtual juce::Identifier getIdentifierForParameterIndex(int parameterIndex) const;
    virtual int getParameterIndexForIdentifier(const juce::Identifier& id) const;
    virtual int getNumParameters() const { return parameterNames.size(); }
    virtual juce::Path getSymbol() const { return {}; }
    virtual void setInternalAttribute(int /*parameterIndex*/, float /*newValue*/) {}

    // State ------------------------------------------------------------------------------

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** Writes the bytes ValueTreeConverters::writeBinaryValueTree writes for exportAsValueTree(),
        building less of the tree: the children's states are written by their own writers, one
        after the other, instead of joining this module's tree first. */
    virtual void writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const;

    /** The same for the exported tree as change leaves it. The change sees the child list without
        the children's states and must not fill it; what it does below the list is not applied. */
    void writeChangedExportedState(ValueTreeConverters::BinaryTreeWriter& writer,
                                   const std::function<void(juce::ValueTree&)>& change) const;

    /** The same for the exported tree without the module's own editor states (its entry in a
        plug-in state): written straight where the module can, else as writeChangedExportedState
        writes it for that change. */
    void writeExportedStateWithoutEditorStates(ValueTreeConverters::BinaryTreeWriter& writer) const;

    /** Rebuilds the held modules of a chain from stored "Processor" trees. False when a type
        could not be created or the counts do not match; the reason goes to lastRestoreError. */
    static bool restoreChildrenFromValueTree(Chain* chain, const juce::ValueTree& childProcessors);

    /** The reason of the last failed child rebuild on this thread (empty when it worked). */
    static juce::String getLastRestoreError();
    static void clearLastRestoreError();

    // Identity ---------------------------------------------------------------------------

    MainController* getMainController() const noexcept { return mainController; }
    /** Safe on any thread while another one renames the module: the reference stays valid
        for the module's lifetime. */
    const juce::String& getId() const noexcept { return currentId.load(std::memory_order_acquire)->name; }
    juce::Identifier getIDAsIdentifier() const noexcept { return currentId.load(std::memory_order_acquire)->identifier; }
    void setId(const juce::String& newId);

    /** What hasId() takes with the text: its identifier when the text can be one. Made once for
        a search that asks many modules. */
    static juce::Identifier getIdKey(const juce::String& text);

    /** getId() == text, given getIdKey(text): identifiers are pooled, so a valid one is matched by
        comparing two pointers instead of two texts. */
    bool hasId(const juce::String& text, const juce::Identifier& key) const noexcept
    {
        const auto* entry = currentId.load(std::memory_order_acquire);
        return key.isValid() ? entry->identifier == key : entry->name == text;
    }

    static bool isValidIdentifier(const juce::String& s);

    /** A count that moves on whenever a module is made, deleted or renamed, or a chain's list of
        modules changes, in any tree: an index of modules built at one count still holds while the
        count stays. */
    static uint64_t getTreeGeneration() noexcept { return treeGeneration.load(std::memory_order_acquire); }

    /** Moves the count on: called after such a change (a chain once its list has changed). */
    static void treeChanged() noexcept { treeGeneration.fetch_add(1, std::memory_order_acq_rel); }

    // Tree searches (see ProcessorHelpers) ------------------------------------------------

    static Processor* findProcessorWithId(Processor* root, const juce::String& id);
    static juce::String getUniqueName(Processor* p, const juce::String& wantedName = {});
    static void renameWithUniqueIds(Processor* p);
    static Processor* getParentSynth(Processor* p);

    // Attributes -------------------------------------------------------------------------

    void setAttribute(int parameterIndex, float newValue, juce::NotificationType notify);

    // Bypass and voices ------------------------------------------------------------------

    bool isBypassed() const noexcept { return bypassed.load(); }
    int getVoiceAmount() const noexcept { return numVoices; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getLargestBlockSize() const noexcept { return largestBlockSize; }

    void addBypassListener(BypassListener* l);
    void removeBypassListener(BypassListener* l);

    // Tree structure ---------------------------------------------------------------------

    void setParentProcessor(Processor* newParent);
    Processor* getParentProcessorLink() const noexcept { return parentProcessor.get(); }
    Processor* findParent(bool onlyFindSynths) const;
    Processor* findParentProcessor(bool getParentSynth) const;
    bool hasParentOrIsRoot() const;

    void setIsOnAir(bool shouldBeOnAir);
    bool isOnAir() const noexcept { return onAir.load(); }

    void setPendingDelete();
    bool isPendingDelete() const noexcept { return pendingDelete.load(); }

    /** The names the controller's deferred calls use for the pending-deletion mark. */
    void setIsWaitingForDeletion() { setPendingDelete(); }
    bool isWaitingForDeletion() const noexcept { return isPendingDelete(); }

    /** Every modulation chain inside this module, recursively, gets the constrainer (not owned). */
    void setConstrainerForInternalChains(BaseConstrainer* c);

    // Editor states ----------------------------------------------------------------------

    void setEditorState(int stateIndex, bool value);
    void setEditorState(const juce::Identifier& state, const juce::var& value);
    juce::var getEditorState(const juce::Identifier& state) const;
    /** The four common states ("Folded", "BodyShown", "Visible", "Solo") at 0..3, then the
        module's own ones in the order it added them. */
    juce::Identifier getEditorStateIdentifier(int stateIndex) const;
    const juce::NamedValueSet& getEditorStates() const noexcept;

    // Listeners and messages ---------------------------------------------------------------

    void addDeleteListener(DeleteListener* l);
    void removeDeleteListener(DeleteListener* l);
    void sendDeleteMessage();
    void sendChildListChangeMessage();
    bool isChildListMessagePending() const noexcept { return childListMessagePending.load(); }

    // Display values -----------------------------------------------------------------------

    DisplayValues getDisplayValues() const noexcept { return currentValues.load(); }
    void setOutputValue(float v) noexcept { currentValues.outL = v; }
    float getOutputValue() const noexcept { return currentValues.outL; }

    /** The critical section a module may use for its own data. */
    juce::CriticalSection& getProcessorLock() noexcept { return processorLock; }

protected:
    juce::Array<juce::Identifier> parameterNames;
    SharedDisplayValues currentValues;
    juce::StringArray parameterDescriptions;
    /** The module's own editor states, from index 4 on (after the common ones). */
    juce::Array<juce::Identifier> editorStateIdentifiers;

    /** The bytes of Processor::exportAsValueTree() written straight, without a tree: for a module
        whose export is that one, in its writeExportedState. */
    void writeProcessorState(ValueTreeConverters::BinaryTreeWriter& writer) const;

    /** A module that can write its exported state without making the tree writes it here (without
        its own editor states when asked) and returns true; false, with nothing written, leaves
        it to the tree (all this class does). */
    virtual bool writeStateStraight(ValueTreeConverters::BinaryTreeWriter& writer, bool withEditorStates) const;

    /** For writeStateStraight, the parts of Processor::exportAsValueTree() in their order: the
        node with the type, id and bypass state and room for numExtraProperties more (written
        next by the caller); then the count of children (the editor states when asked, the child
        list and numExtraChildren more, which the caller writes after), the editor states and the
        child list with the children's states. */
    void startExportedNode(ValueTreeConverters::BinaryTreeWriter& writer, int numExtraProperties) const;
    void writeExportedChildren(ValueTreeConverters::BinaryTreeWriter& writer, bool withEditorStates, int numExtraChildren) const;

    /** What an empty module like the stand-in, with the id, exports: an unmade child's state. */
    static juce::ValueTree exportEmptyState(const Processor& standIn, const juce::String& id);
    static void writeEmptyState(ValueTreeConverters::BinaryTreeWriter& writer, const Processor& standIn,
                                const juce::String& id);

private:
    static std::atomic<uint64_t> treeGeneration;

    void writeChildStates(ValueTreeConverters::BinaryTreeWriter& writer) const;
    void deliverChildListChange(bool forceUpdate);
    bool selfOrAncestorHasPendingChildMessage() const;

    std::atomic<bool> childListMessagePending { false };
    juce::Array<juce::WeakReference<DeleteListener>> deleteListeners;
    juce::Array<juce::WeakReference<BypassListener>> bypassListeners;
    std::atomic<bool> onAir { false };
    std::atomic<bool> pendingDelete { false };
    juce::WeakReference<Processor> parentProcessor;

    MainController* const mainController;
    // Empty (and the shared initial states stand for it) until a state is first set.
    juce::NamedValueSet editorStateValueSet;
    bool ownEditorStates = false;
    const int numVoices;
    std::atomic<bool> bypassed { false };
    // Set by the host's prepare while the message thread's timers may make child chains that read them.
    RelaxedValue<double> sampleRate { -1.0 };
    RelaxedValue<int> largestBlockSize { -1 };
    // A rename publishes a new entry instead of rewriting the string the audio thread or the
    // interface may be reading; entries are kept until the module dies (renames are rare).
    struct IdEntry
    {
        juce::String name;
        juce::Identifier identifier;
    };

    // Most modules keep the id they were made with: it lives here, and only renames allocate.
    IdEntry initialId;
    std::vector<std::unique_ptr<IdEntry>> renamedIds;
    std::atomic<const IdEntry*> currentId { nullptr };
    juce::CriticalSection processorLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Processor)
    JUCE_DECLARE_NON_COPYABLE(Processor)
};

/** Identifies a sound generator without knowing its class.

    A seam: the synthesiser family does not exist yet. A sound generator derives from Processor and
    from this; the module tree core asks it for the parts it drives.
*/
class SoundGeneratorSeam
{
public:
    virtual ~SoundGeneratorSeam() = default;

    /** The generator's event buffer of the current block (what master effects point to). */
    virtual class MivoEventBuffer* getEventBufferForMasterEffects() { return nullptr; }

    /** The generator's routing matrix owner, when it has one. */
    virtual class RoutableProcessor* getRoutableOwner() { return nullptr; }

    /** The generator's MIDI processor chain, when it has one. */
    virtual class MidiProcessorChain* getMidiChain() { return nullptr; }

    /** True for the send container. */
    virtual bool isSendContainer() const { return false; }
};
} // namespace mivo
