/*
 * Turns incoming MIDI controller events into changes of module attributes, custom automation slots
 * or macros. Assignments sit in one list per controller number; the audio path walks these lists
 * in applyControllerEvent, so edits to them are made under the engine's locks. processMidiBuffer
 * drives that path: it merges queued messages, lets an armed learn claim a controller number,
 * applies the values and rebuilds the block without the consumed events. The atomic flags
 * anyActive and learnArmed let it return early when there is nothing to do. A learn begins in
 * startLearning and is finished either by a block or by completeLearning. Stored state is built
 * aside and then swapped in whole.
 */
#include "controller/automation/MidiControllerAutomationHandler.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/automation/CustomAutomationData.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <cmath>

namespace mivo
{
namespace
{
using AutomationData = MidiControllerAutomationHandler::AutomationData;

// Stored ranges come from files and hosts: a range that cannot map values becomes a plain one.
juce::NormalisableRange<double> makeRange(double start, double end, double interval, double skew)
{
    // Each field is checked on its own. An interval of -0.5 becomes 0, which means no snapping,
    // and a skew of 0 or NaN becomes 1, which is linear.
    juce::NormalisableRange<double> r;
    r.start = std::isfinite(start) ? start : 0.0;
    r.end = std::isfinite(end) ? end : 1.0;
    r.interval = std::isfinite(interval) && interval > 0.0 ? interval : 0.0;
    r.skew = std::isfinite(skew) && skew > 0.0 ? skew : 1.0;
    r.symmetricSkew = false;
    return r;
}

// Tells a stored attribute name from a stored index: "Gain" has letters and is looked up by name,
// "12" has none and is read as a number.
bool containsLetters(const juce::String& s)
{
    return s.containsAnyOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Gives null for a null controller, so callers test one pointer instead of two.
CustomAutomationSlotList* getSlots(MainController* mc)
{
    return mc != nullptr ? &mc->getCustomAutomationSlots() : nullptr;
}
} // namespace

// One assignment ------------------------------------------------------------------------------

bool AutomationData::operator==(const AutomationData& other) const
{
    // Range, inversion, macro and controller number take no part in equality. The list calls
    // contains and removeAllInstancesOf rely on this: a probe holding just a processor and an
    // attribute finds its entries, and a second learn of the same target counts as a duplicate
    // even with another range.
    return processor.get() == other.processor.get() && attribute == other.attribute;
}

// The property names written here are the ones restoreFromValueTree reads, so the two must change
// together.
juce::ValueTree AutomationData::exportAsValueTree() const
{
    juce::ValueTree v("Controller");
    auto p = processor.get();

    v.setProperty("Controller", controller, nullptr);
    // A module that has gone is written as an empty id, which the restore turns back into a null
    // processor.
    v.setProperty("Processor", p != nullptr ? p->getId() : juce::String(), nullptr);
    v.setProperty("MacroIndex", macroIndex, nullptr);
    v.setProperty("Start", range.start, nullptr);
    v.setProperty("End", range.end, nullptr);
    v.setProperty("FullStart", fullRange.start, nullptr);
    v.setProperty("FullEnd", fullRange.end, nullptr);
    v.setProperty("Skew", range.skew, nullptr);
    v.setProperty("Interval", range.interval, nullptr);

    juce::String attributeText;

    // The attribute is stored by name, not by number, so it can be found again if its index has
    // moved. A custom slot with this index takes precedence over the module's own parameter; with
    // neither, the text stays empty.
    if (auto slot = getSlots(mainController) != nullptr ? getSlots(mainController)->getCustomAutomationData(attribute)
                                                        : nullptr)
        attributeText = slot->getId();
    else if (p != nullptr)
        attributeText = p->getIdentifierForParameterIndex(attribute).toString();

    v.setProperty("Attribute", attributeText, nullptr);
    v.setProperty("Inverted", inverted, nullptr);
    return v;
}

// Needs mainController to be set beforehand, since both the module tree and the custom slots are
// reached through it.
void AutomationData::restoreFromValueTree(const juce::ValueTree& v)
{
    controller = v.getProperty("Controller", 1);

    const auto processorId = v.getProperty("Processor").toString();
    Processor* root = mainController != nullptr ? mainController->getMainSynthChain() : nullptr;
    processor = (root != nullptr && processorId.isNotEmpty()) ? Processor::findProcessorWithId(root, processorId) : nullptr;

    macroIndex = v.getProperty("MacroIndex", 0);

    // Without the property the current attribute number stands in as text. It has no letters, so
    // it comes back unchanged through getIntValue below.
    const auto attributeText = v.getProperty("Attribute", juce::String(attribute)).toString();
    auto p = processor.get();

    if (containsLetters(attributeText) && p != nullptr)
    {
        auto slots = getSlots(mainController);

        // As soon as custom slots exist, a name is looked up among them alone; the module's
        // parameter names are searched only when there are none. A name that matches nothing
        // leaves the attribute as it was.
        if (slots != nullptr && slots->getNumCustomAutomationSlots() > 0)
        {
            // The text comes from stored data, so it is checked before an Identifier is built from
            // it.
            if (auto s = juce::Identifier::isValidIdentifier(attributeText)
                             ? slots->getCustomAutomationData(juce::Identifier(attributeText))
                             : nullptr)
                attribute = s->getIndex();
        }
        else
        {
            for (int i = 0; i < p->getNumParameters(); ++i)
            {
                if (p->getIdentifierForParameterIndex(i).toString() == attributeText)
                {
                    attribute = i;
                    break;
                }
            }
        }
    }
    else
    {
        attribute = attributeText.getIntValue();
    }

    const double start = v.getProperty("Start", 0.0);
    const double end = v.getProperty("End", 0.0);
    const double skew = v.getProperty("Skew", range.skew);
    const double interval = v.getProperty("Interval", range.interval);
    // A tree without the full range uses the assignment's own limits for it: Start 20 and End 80
    // then give a full range of 20 to 80.
    const double fullStart = v.getProperty("FullStart", start);
    const double fullEnd = v.getProperty("FullEnd", end);

    range = makeRange(start, end, interval, skew);
    fullRange = makeRange(fullStart, fullEnd, interval, skew);
    active = true;
    inverted = v.getProperty("Inverted", false);
}

// Handler -------------------------------------------------------------------------------------

MidiControllerAutomationHandler::MidiControllerAutomationHandler(MainController* controller)
    : mc(controller), mpeData(controller, *this)
{
    // Room is made here so that blocks and queued groups of ordinary size need no allocation on
    // the audio thread.
    scratchBuffer.ensureSize(2048);
    queuedMessages.ensureSize(256);

    // The lists get their room when they are filled (a restore builds them whole, a learn
    // reserves before a block can complete it): most controllers are never assigned.

    // Nothing else sees the handler yet: no lock needed.
    pendingLearn = {};
    anyActive.store(false);
    sendChangeMessage();
}

MidiControllerAutomationHandler::~MidiControllerAutomationHandler()
{
    // The timer is stopped first so that no callback can reach a handler whose members are being
    // destroyed.
    stopTimer();
    removeAllChangeListeners();
}

void MidiControllerAutomationHandler::queueMidiMessage(const juce::MidiMessage& m)
{
    const juce::SpinLock::ScopedLockType sl(queueLock);
    // Position 0 puts the message at the start of the block that takes it.
    queuedMessages.addEvent(m, 0);
    // No buffer size equals -1, so the next group is not taken for a repeat: this message now
    // stands behind the last one.
    queueSizeAfterLastGroup = -1;
    hasQueuedMessages.store(true);
}

// Adds the messages as one group, unless the same group is already waiting at the end of the
// queue. Repeated calls between two blocks therefore leave one copy.
void MidiControllerAutomationHandler::queueMidiMessagesUnlessWaiting(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer group;

    for (const auto& m : messages)
        group.addEvent(m, 0);

    // The group is built before this point, which keeps the lock short for the audio thread that
    // tries to take it.
    const juce::SpinLock::ScopedLockType sl(queueLock);

    // Nothing was queued or taken since the same group: it still ends the queue.
    if (queueSizeAfterLastGroup == queuedMessages.data.size() && (size_t) group.data.size() == lastQueuedGroup.getSize()
        && lastQueuedGroup.matches(group.data.begin(), (size_t) group.data.size()))
        return;

    // A sample count of -1 takes all events of the group.
    queuedMessages.addEvents(group, 0, -1, 0);
    lastQueuedGroup.replaceAll(group.data.begin(), (size_t) group.data.size());
    // The size in bytes marks the queue's state right after this group. If it still matches on the
    // next call, nothing was added or taken in between.
    queueSizeAfterLastGroup = queuedMessages.data.size();
    hasQueuedMessages.store(true);
}

// Runs once per block. Consumed controller events disappear from the block; the others keep their
// order and sample positions.
void MidiControllerAutomationHandler::processMidiBuffer(juce::MidiBuffer& block)
{
    if (hasQueuedMessages.load())
    {
        // The audio thread does not wait here. If another thread is queuing, the flag stays set
        // and the messages go into a later block.
        const juce::SpinLock::ScopedTryLockType sl(queueLock);

        if (sl.isLocked())
        {
            block.addEvents(queuedMessages, 0, -1, 0);
            queuedMessages.clear();
            queueSizeAfterLastGroup = -1;
            hasQueuedMessages.store(false);
        }
    }

    // This check comes after the merge, so queued messages reach the block even when nothing is
    // assigned or being learned.
    if (block.isEmpty() || ! (anyActive.load() || learnArmed.load()))
        return;

    scratchBuffer.clear();

    for (const auto metadata : block)
    {
        const auto m = metadata.getMessage();

        if (m.isController())
        {
            // Learning comes before applying, so the event that completes a learn goes on to move
            // its new target at once.
            if (learnArmed.load())
                completeLearningFromBlock(m.getControllerNumber());

            if (applyControllerEvent(MivoEvent(m)))
                continue;
        }

        // The event is copied with its original bytes and position. It goes to a second buffer
        // because the block cannot be changed while it is being iterated.
        scratchBuffer.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    block.clear();

    for (const auto metadata : scratchBuffer)
        if (metadata.samplePosition >= 0)
            block.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
}

// Returns true when the event should be taken out of the block. That needs consumeHandledMessages
// as well as at least one active assignment whose module still exists.
bool MidiControllerAutomationHandler::applyControllerEvent(const MivoEvent& e)
{
    const int number = e.getControllerNumber();

    if (! juce::isPositiveAndBelow(number, numControllers))
        return false;

    bool handled = false;
    const bool consume = consumeHandledMessages.load();

    for (auto& a : assignments[(size_t) number])
    {
        auto p = a.processor.get();

        if (! a.active || p == nullptr)
            continue;

        // Switches host parameter updates off while one assignment is applied. The destructor puts
        // back the earlier state instead of simply enabling them, so a caller that had already
        // switched them off keeps them off.
        struct ScopedHostUpdateSuspender
        {
            explicit ScopedHostUpdateSuspender(MainController* c)
                : controller(c), previous(c != nullptr && c->areHostParameterUpdatesEnabled())
            {
                if (controller != nullptr)
                    controller->setHostParameterUpdatesEnabled(false);
            }

            ~ScopedHostUpdateSuspender()
            {
                if (controller != nullptr)
                    controller->setHostParameterUpdatesEnabled(previous);
            }

            MainController* controller;
            const bool previous;
        } suspender(mc);

        // With a range of 0 to 100 and an interval of 1, controller value 32 gives 32/127 = 0.252,
        // hence 25.2, snapped to 25. Inverted, it is 0.748, hence 74.8, snapped to 75.
        double x = (double) e.getControllerValue() / 127.0;

        if (a.inverted)
            x = 1.0 - x;

        x = juce::jlimit(0.0, 1.0, x);
        const auto value = (float) a.range.snapToLegalValue(a.range.convertFrom0to1(x));

        // An index of -1 means that no macro is involved. A macro receives the raw 0 to 127 value,
        // the scale its setValue expects, and not the value mapped above.
        if (a.macroIndex != -1)
        {
            if (auto chain = mc != nullptr ? mc->getMacroChain() : nullptr)
                if (juce::isPositiveAndBelow(a.macroIndex, MacroControlBroadcaster::numMacros))
                    chain->setMacroValue(a.macroIndex, (float) e.getControllerValue(), juce::sendNotification);
        }
        else if (value != a.lastValue)
        {
            auto slots = getSlots(mc);

            if (slots != nullptr && slots->isUsingCustomDataModel())
            {
                if (auto s = slots->getCustomAutomationData(a.attribute))
                    s->call(value, true, {});
            }
            else
            {
                p->setInternalAttribute(a.attribute, value);
                p->postUpdate();
            }

            a.lastValue = value;
        }

        // An unchanged value still counts as handled, otherwise repeated events would slip through
        // to the rest of the chain.
        handled = handled || consume;
    }

    return handled;
}

// Learning ------------------------------------------------------------------------------------

void MidiControllerAutomationHandler::startLearning(Processor* processor, int attribute,
                                                    juce::NormalisableRange<double> range, int macroIndex)
{
    // The pending assignment has several fields, and a block may copy it as soon as the learn is
    // armed. The lock keeps it from being read half filled.
    const juce::ScopedLock sl(mc->getLock());
    pendingLearn.mainController = mc;
    pendingLearn.processor = processor;
    pendingLearn.attribute = attribute;
    pendingLearn.range = range;
    pendingLearn.fullRange = range;
    pendingLearn.macroIndex = macroIndex;
    pendingLearn.active = true;

    // A block may complete the learn: the list it joins must not grow on the audio thread.
    for (auto& list : assignments)
        list.ensureStorageAllocated(list.size() + 1);

    // Armed last, once the pending data and the list storage are ready.
    learnArmed.store(true);
    // The timer reports a learn that a block completes, because the block only leaves a flag
    // behind.
    startTimer(learnPollIntervalMs);
}

// Finishes a learn outside a block. It may wait for the lock and sends the change message itself,
// unlike completeLearningFromBlock.
void MidiControllerAutomationHandler::completeLearning(int controllerNumber)
{
    // A controller that is not allowed leaves the learn armed, so the user can move another one.
    if (! isControllerAllowed(controllerNumber) || ! juce::isPositiveAndBelow(controllerNumber, numControllers))
        return;

    {
        const juce::ScopedLock sl(mc->getLock());
        addLearnedAssignmentUnlocked(controllerNumber);
    }

    sendChangeMessage();
}

// The caller must hold the controller's lock. The pending data is reset at the end, so one learn
// makes at most one assignment.
void MidiControllerAutomationHandler::addLearnedAssignmentUnlocked(int controllerNumber)
{
    pendingLearn.controller = controllerNumber;
    auto& list = assignments[(size_t) controllerNumber];

    if (exclusive.load())
    {
        // clearQuick keeps the storage, so the add that follows does not allocate on the audio
        // thread.
        list.clearQuick();
        list.add(pendingLearn);
    }
    else if (! list.contains(pendingLearn))
    {
        list.add(pendingLearn);
    }

    pendingLearn = {};
    learnArmed.store(false);
    anyActive.store(true);
}

void MidiControllerAutomationHandler::completeLearningFromBlock(int controllerNumber)
{
    if (! isControllerAllowed(controllerNumber) || ! juce::isPositiveAndBelow(controllerNumber, numControllers))
        return;

    // The block holds the processing lock; a block that does not leaves the learn armed.
    const juce::ScopedTryLock sl(mc->getLock());

    // learnArmed is read again under the lock, because the learn may have been cancelled or
    // completed since the caller looked.
    if (! sl.isLocked() || ! learnArmed.load())
        return;

    addLearnedAssignmentUnlocked(controllerNumber);
    // The change message is left to timerCallback, so it is not posted from the audio thread.
    learnCompletedInBlock.store(true);
}

void MidiControllerAutomationHandler::timerCallback()
{
    // The exchange reads and clears the flag in one step, so one completed learn is reported once.
    if (learnCompletedInBlock.exchange(false))
        sendChangeMessage();

    // cancelLearning and completeLearning do not touch the timer; it ends itself here at its next
    // tick.
    if (! learnArmed.load())
        stopTimer();
}

void MidiControllerAutomationHandler::cancelLearning()
{
    const juce::ScopedLock sl(mc->getLock());
    // Data and flag are cleared under the same lock, so a block that gets the lock afterwards
    // finds the learn disarmed.
    pendingLearn = {};
    learnArmed.store(false);
}

bool MidiControllerAutomationHandler::isLearning(Processor* processor, int attribute) const
{
    const juce::ScopedLock sl(mc->getLock());
    return pendingLearn.processor.get() == processor && pendingLearn.attribute == attribute;
}

// Assignments ---------------------------------------------------------------------------------

void MidiControllerAutomationHandler::removeAssignments(Processor* processor, int attribute, juce::NotificationType n)
{
    // The probe carries only the two fields that equality compares, so the target is removed from
    // the lists of all controllers, whatever its range or macro.
    AutomationData probe;
    probe.processor = processor;
    probe.attribute = attribute;

    {
        ScopedEngineLock sl(*mc, LockHelpers::AudioLock);

        for (auto& list : assignments)
            list.removeAllInstancesOf(probe);

        // This has to follow the removal inside the same lock: it reads the lists, and the audio
        // path uses the flag to skip its work.
        updateAnyActiveFlagUnlocked();
    }

    if (n == juce::sendNotification)
        sendChangeMessage();
}

// When several controllers drive the same target, the lowest number is returned; -1 means there is
// none.
int MidiControllerAutomationHandler::getControllerNumberFor(Processor* processor, int attribute) const
{
    const juce::ScopedLock sl(mc->getLock());

    for (int i = 0; i < numControllers; ++i)
        for (const auto& a : assignments[(size_t) i])
            if (a.processor.get() == processor && a.attribute == attribute)
                return i;

    return -1;
}

// Inactive entries and those whose module has gone are counted too. This matches the flat indices
// of getAssignmentUnlocked, which run from 0 to this count minus 1.
int MidiControllerAutomationHandler::getNumAssignments() const
{
    const juce::ScopedLock sl(mc->getLock());
    int n = 0;

    for (const auto& list : assignments)
        n += list.size();

    return n;
}

// Treats the lists as one sequence ordered by controller number. If controller 1 has two entries
// and controller 7 has three, index 3 becomes 1 after the first list and picks the second entry of
// controller 7. The caller must hold the lock for as long as it uses the pointer.
AutomationData* MidiControllerAutomationHandler::getAssignmentUnlocked(int flatIndex)
{
    if (flatIndex < 0)
        return nullptr;

    for (auto& list : assignments)
    {
        if (flatIndex < list.size())
            return &list.getReference(flatIndex);

        flatIndex -= list.size();
    }

    return nullptr;
}

AutomationData MidiControllerAutomationHandler::getAssignment(int flatIndex) const
{
    const juce::ScopedLock sl(mc->getLock());

    // The cast only reuses the lookup; nothing is modified. The result is a copy, so it stays
    // usable after the lock is released. An index out of range gives a default assignment.
    if (auto a = const_cast<MidiControllerAutomationHandler*>(this)->getAssignmentUnlocked(flatIndex))
        return *a;

    return {};
}

// Returns false when the index names no assignment, which can happen if the lists changed after
// the caller obtained it.
bool MidiControllerAutomationHandler::setAssignmentInverted(int flatIndex, bool shouldBeInverted)
{
    const juce::ScopedLock sl(mc->getLock());

    if (auto a = getAssignmentUnlocked(flatIndex))
    {
        a->inverted = shouldBeInverted;
        return true;
    }

    return false;
}

bool MidiControllerAutomationHandler::setAssignmentRange(int flatIndex, juce::NormalisableRange<double> r)
{
    const juce::ScopedLock sl(mc->getLock());

    if (auto a = getAssignmentUnlocked(flatIndex))
    {
        // Only the working range changes; fullRange keeps the limits the assignment was made with.
        a->range = r;
        return true;
    }

    return false;
}

void MidiControllerAutomationHandler::clear()
{
    {
        // The audio path walks the lists: they change only under its lock.
        ScopedEngineLock sl(*mc, LockHelpers::AudioLock);

        for (auto& list : assignments)
            list.clearQuick();

        pendingLearn = {};
        learnArmed.store(false);
        anyActive.store(false);
    }

    sendChangeMessage();
}

// The caller must hold the lock that guards the lists. The result is gathered first and stored
// once, so the audio thread never sees a passing false.
void MidiControllerAutomationHandler::updateAnyActiveFlagUnlocked()
{
    bool any = false;

    for (const auto& list : assignments)
        for (const auto& a : list)
            any = any || a.active;

    anyActive.store(any);
}

void MidiControllerAutomationHandler::updateAnyActiveFlag()
{
    ScopedEngineLock sl(*mc, LockHelpers::AudioLock);
    updateAnyActiveFlagUnlocked();
}

// Names ---------------------------------------------------------------------------------------

juce::String MidiControllerAutomationHandler::getControllerName(int controllerNumber) const
{
    // Names and label have their own lock, so reading them does not hold up audio processing.
    const juce::ScopedLock sl(nameLock);

    if (juce::isPositiveAndBelow(controllerNumber, controllerNames.size()))
        return controllerNames[controllerNumber];

    // Numbers beyond the given names get a generic one: with no names set, 74 reads "CC#74".
    return "CC#" + juce::String(controllerNumber);
}

void MidiControllerAutomationHandler::setControllerNames(const juce::StringArray& names)
{
    const juce::ScopedLock sl(nameLock);
    controllerNames = names;
}

juce::String MidiControllerAutomationHandler::getControllerLabel() const
{
    const juce::ScopedLock sl(nameLock);
    return controllerLabel;
}

void MidiControllerAutomationHandler::setControllerLabel(const juce::String& label)
{
    const juce::ScopedLock sl(nameLock);
    controllerLabel = label;
}

// Packs the set into atomic 64-bit words that can be read without a lock. Controller 74 lands in
// word 1, bit 10. An empty set lifts the restriction, because hasAllowedControllers then finds no
// bit.
void MidiControllerAutomationHandler::setAllowedControllers(const juce::BigInteger& allowed)
{
    for (size_t word = 0; word < allowedControllers.size(); ++word)
    {
        juce::uint64 bits = 0;

        for (int bit = 0; bit < 64; ++bit)
            if (allowed[int(word) * 64 + bit])
                bits |= juce::uint64(1) << bit;

        allowedControllers[word].store(bits);
    }
}

bool MidiControllerAutomationHandler::isControllerAllowed(int number) const
{
    if (! hasAllowedControllers())
        return true;

    // The range check comes first because the number is used as an array index and a shift count.
    return juce::isPositiveAndBelow(number, numControllers)
           && (allowedControllers[size_t(number / 64)].load() >> (number % 64) & 1) != 0;
}

bool MidiControllerAutomationHandler::hasAllowedControllers() const
{
    for (const auto& word : allowedControllers)
        if (word.load() != 0)
            return true;

    return false;
}

// In exclusive mode a controller must also be free of assignments; otherwise being allowed is
// enough, and no lock is needed.
bool MidiControllerAutomationHandler::isControllerAvailable(int number) const
{
    if (number >= numControllers || number < 0)
        return false;

    if (! exclusive.load())
        return isControllerAllowed(number);

    const juce::ScopedLock sl(mc->getLock());
    return isControllerAllowed(number) && assignments[(size_t) number].isEmpty();
}

// State ---------------------------------------------------------------------------------------

juce::ValueTree MidiControllerAutomationHandler::exportAsValueTree() const
{
    {
        const juce::ScopedLock sl(nameLock);

        // A state still waiting to be restored is returned as it is. The lists do not contain it
        // yet, so exporting them would lose it.
        if (deferredState.isValid())
            return deferredState;
    }

    juce::ValueTree v(MIVO_STATIC_ID("MidiAutomation"));
    // The name lock has been released by now, so the two locks are not held together here.
    const juce::ScopedLock sl(mc->getLock());

    for (const auto& list : assignments)
        for (const auto& a : list)
            if (a.active && a.processor.get() != nullptr)
                v.appendChild(a.exportAsValueTree(), nullptr);

    return v;
}

void MidiControllerAutomationHandler::restoreFromValueTree(const juce::ValueTree& v)
{
    // A tree of another type, or an invalid one, leaves the present assignments untouched.
    if (! v.hasType(MIVO_STATIC_ID("MidiAutomation")))
        return;

    // Built outside the lock: resolving ids walks the module tree.
    std::array<juce::Array<AutomationData>, numControllers> restored;

    for (const auto& child : v)
    {
        const int number = child.getProperty("Controller", 1);

        // Only numbers 0-127 name a list; anything else in a stored state is ignored.
        if (! juce::isPositiveAndBelow(number, numControllers))
            continue;

        AutomationData a;
        a.mainController = mc;
        a.restoreFromValueTree(child);

        auto& list = restored[(size_t) number];

        // The first of several entries for the same target under one controller wins.
        if (! list.contains(a))
            list.add(a);
    }

    {
        ScopedEngineLock sl(*mc, LockHelpers::AudioLock);

        // Swapping keeps the locked section short. The old lists end up in the local array and are
        // freed when the function returns, after the lock is gone.
        for (int i = 0; i < numControllers; ++i)
            assignments[(size_t) i].swapWith(restored[(size_t) i]);

        // A learn begun before the restore is dropped, so it cannot add its target to the restored
        // lists.
        pendingLearn = {};
        learnArmed.store(false);
        updateAnyActiveFlagUnlocked();
    }

    auto mm = juce::MessageManager::getInstanceWithoutCreating();

    // Listeners are called directly only during an internal preset load on the message thread, so
    // they are up to date when this returns. In other cases, including a missing message manager,
    // the message is delivered later.
    if (mc->getUserPresetHandler().isInternalPresetLoad() && mm != nullptr && mm->isThisTheMessageThread())
        sendSynchronousChangeMessage();
    else
        sendChangeMessage();
}

// Keeps a state for later without resolving its module ids. Until restoreDeferredState runs,
// exportAsValueTree returns this tree.
void MidiControllerAutomationHandler::setDeferredState(const juce::ValueTree& tree)
{
    const juce::ScopedLock sl(nameLock);
    deferredState = tree;
}

void MidiControllerAutomationHandler::restoreDeferredState()
{
    juce::ValueTree state;

    {
        const juce::ScopedLock sl(nameLock);
        // The state is taken out before it is applied, so a second call finds nothing to do, and
        // the restore runs without the name lock.
        state = deferredState;
        deferredState = {};
    }

    if (state.isValid())
        restoreFromValueTree(state);
}
} // namespace mivo
