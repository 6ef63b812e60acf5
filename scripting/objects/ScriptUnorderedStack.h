#pragma once

#include "scripting/api/MessageHolder.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/events/EventCompare.h"
#include "toolkit/events/UnorderedStack.h"

namespace mivo::ScriptingObjects
{
/** A fixed set of numbers or of events for scripts: insert, look up and remove without
    allocating, so MIDI callbacks on the audio thread can track held notes with it. Removing moves
    the last element into the gap. A store counts at most 127 elements. */
class ScriptUnorderedStack : public ConstScriptingObject,
                             public AssignableObject
{
public:
    static constexpr int numSlots = 128;
    static constexpr int customCompareMode = 5;

    explicit ScriptUnorderedStack(ScriptEngineOwner* owner);
    ~ScriptUnorderedStack() override;

    juce::Identifier getObjectName() const override { return "UnorderedStack"; }
    bool objectExists() const override { return true; }
    juce::String getValueText() const override { return "Used: " + juce::String(size()); }

    bool isEventStack() const noexcept { return eventStack; }
    int size() const noexcept { return eventStack ? events.size() : numbers.size(); }
    bool isEmpty() const noexcept { return size() == 0; }

    bool insert(const juce::var& value);
    // The number store's own operations, which the script functions reach after converting.
    bool insertNumber(float number) noexcept;
    bool removeNumber(float number) noexcept;
    bool containsNumber(float number) const noexcept;

    bool remove(const juce::var& value);
    bool removeElement(int index);
    bool contains(const juce::var& value);
    bool clear();
    void setIsEventStack(bool shouldBeEventStack, const juce::var& eventCompareFunction);
    bool storeEvent(int index, const juce::var& holder);
    bool removeIfEqual(const juce::var& holder);
    bool copyTo(const juce::var& target);
    juce::var asBuffer(bool getAllElements);

    int getCompareMode() const noexcept { return compareMode; }

    void assign(int index, juce::var newValue) override;
    juce::var getAssignedValue(int index) const override;
    int getCachedIndex(const juce::var& indexExpression) const override;

private:
    struct Wrapper;

    /** The slot of the first stored event that matches the holder's event, -1 when none. */
    int findEvent(const juce::var& holder);
    static ScriptingMessageHolder* asHolder(const juce::var& value);
    void updateUsedView();

    bool eventStack = false;
    UnorderedStack<float, numSlots> numbers;
    UnorderedStack<MivoEvent, numSlots> events;

    juce::VariantBuffer::Ptr wholeView, usedView;

    int compareMode = EventCompare::BitwiseEqual;
    EventCompare::Function comparator = EventCompare::bitwiseEqual;
    WeakCallbackHolder compareFunction;
    juce::ReferenceCountedObjectPtr<ScriptingMessageHolder> internalHolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptUnorderedStack)
};
} // namespace mivo::ScriptingObjects
