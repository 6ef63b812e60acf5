#pragma once

#include "controller/automation/MPEData.h"
#include "controller/presets/UserPresetStateManager.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace mivo
{
class MainController;
class MivoEvent;
class Processor;

/** Lets MIDI controller messages (CC 0-127) drive module attributes, custom automation slots or
    macros, and makes such assignments by MIDI learn. Its assignments travel in presets and in
    the plug-in state as "MidiAutomation".

    The assignment lists and the pending learn change only under the controller's processing
    lock, the lock the audio callback holds for a block, so the audio path never meets a list
    that is being changed.
*/
class MidiControllerAutomationHandler : public UserPresetStateManager,
                                        public SafeChangeBroadcaster,
                                        private juce::Timer
{
public:
    using MPEData = mivo::MPEData;
    static constexpr int numControllers = 128;
    static constexpr int learnPollIntervalMs = 50;

    /** One assignment of a controller number to a target. */
    class AutomationData : public RestorableObject
    {
    public:
        AutomationData() = default;
        AutomationData(const AutomationData&) = default;
        AutomationData& operator=(const AutomationData&) = default;
        ~AutomationData() override = default;

        /** Same target: the same processor (both empty counts) and the same attribute. */
        bool operator==(const AutomationData& other) const;

        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree(const juce::ValueTree& child) override;

        MainController* mainController = nullptr;
        juce::WeakReference<Processor> processor;
        int attribute = -1;
        juce::NormalisableRange<double> range { 0.0, 1.0 };
        juce::NormalisableRange<double> fullRange { 0.0, 1.0 };
        float lastValue = -1.0f;
        int macroIndex = -1;
        int controller = -1;
        bool inverted = false;
        bool active = false;
    };

    explicit MidiControllerAutomationHandler(MainController* mc);
    ~MidiControllerAutomationHandler() override;

    // Audio path -----------------------------------------------------------------------------

    /** Applies the controller messages of one block and, by default, removes the handled ones. */
    void processMidiBuffer(juce::MidiBuffer& block);

    /** Applies one controller event; true means the message is to be removed from the block. */
    bool applyControllerEvent(const MivoEvent& controllerEvent);

    /** Queues a message (any thread) that the next block merges at its start, before the
        assignments are applied. */
    void queueMidiMessage(const juce::MidiMessage& m);

    /** Queues messages that set controllers to a state (not from the audio thread: it
        allocates), unless the same messages already end the queue: a second sending before a block changes nothing the first did
        not, and while no blocks run (a host that stopped processing) the queue would otherwise
        grow with every call. */
    void queueMidiMessagesUnlessWaiting(std::initializer_list<juce::MidiMessage> messages);

    // Learning -------------------------------------------------------------------------------

    void startLearning(Processor* processor, int attribute, juce::NormalisableRange<double> range, int macroIndex);
    void completeLearning(int controllerNumber);
    void cancelLearning();
    bool isLearning() const noexcept { return learnArmed.load(); }
    bool isLearning(Processor* processor, int attribute) const;

    // Assignments ----------------------------------------------------------------------------

    void removeAssignments(Processor* processor, int attribute, juce::NotificationType n);
    int getControllerNumberFor(Processor* processor, int attribute) const;
    int getNumAssignments() const;
    AutomationData getAssignment(int flatIndex) const;
    bool setAssignmentInverted(int flatIndex, bool shouldBeInverted);
    bool setAssignmentRange(int flatIndex, juce::NormalisableRange<double> range);
    void clear();
    void updateAnyActiveFlag();
    bool isAnyActive() const noexcept { return anyActive.load(); }

    // Controller numbers and names ------------------------------------------------------------

    juce::String getControllerName(int controllerNumber) const;
    void setControllerNames(const juce::StringArray& names);
    juce::String getControllerLabel() const;
    void setControllerLabel(const juce::String& label);
    void setAllowedControllers(const juce::BigInteger& allowed);
    bool isControllerAllowed(int controllerNumber) const;
    bool hasAllowedControllers() const;
    bool isControllerAvailable(int controllerNumber) const;
    void setExclusive(bool shouldBeExclusive) noexcept { exclusive.store(shouldBeExclusive); }
    bool isExclusive() const noexcept { return exclusive.load(); }
    void setConsumeHandledMessages(bool shouldConsume) noexcept { consumeHandledMessages.store(shouldConsume); }

    // State ----------------------------------------------------------------------------------

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& tree) override;
    juce::Identifier getStateId() const override { return MIVO_STATIC_ID("MidiAutomation"); }
    void resetState() override { clear(); }

    /** Parks a tree during a module-tree rebuild; the export hands it back unchanged meanwhile. */
    void setDeferredState(const juce::ValueTree& tree);
    void restoreDeferredState();

    MPEData& getMPEData() noexcept { return mpeData; }

private:
    /** A block's controller ends a learn: under the processing lock the block already holds,
        into room reserved when learning started; the listeners hear of it from the timer. */
    void completeLearningFromBlock(int controllerNumber);
    void addLearnedAssignmentUnlocked(int controllerNumber);
    void timerCallback() override;

    AutomationData* getAssignmentUnlocked(int flatIndex);
    void updateAnyActiveFlagUnlocked();

    std::atomic<bool> exclusive { false };
    std::atomic<bool> consumeHandledMessages { true };

    mutable juce::CriticalSection nameLock;
    juce::StringArray controllerNames;
    juce::String controllerLabel { "MIDI CC" };
    // Bit n: controller n may be assigned (all bits clear: any may). Atomic: blocks read it.
    std::array<std::atomic<juce::uint64>, numControllers / 64> allowedControllers {};
    juce::ValueTree deferredState;

    MainController* mc;
    MPEData mpeData;

    std::atomic<bool> anyActive { false };
    std::atomic<bool> learnArmed { false };
    std::atomic<bool> learnCompletedInBlock { false };
    juce::MidiBuffer scratchBuffer;

    juce::SpinLock queueLock;
    juce::MidiBuffer queuedMessages;
    std::atomic<bool> hasQueuedMessages { false };
    juce::MemoryBlock lastQueuedGroup; // the raw events of the last group queued
    int queueSizeAfterLastGroup = -1;  // the queue's size in bytes right after it

    std::array<juce::Array<AutomationData>, numControllers> assignments;
    AutomationData pendingLearn;

    JUCE_DECLARE_NON_COPYABLE(MidiControllerAutomationHandler)
};
} // namespace mivo
