#pragma once

#include "scripting/interpreter/data/FixLayoutObjects.h"

namespace mivo::fixobj
{
/** A fixed number of fixed-layout objects whose data lies back to back in one block.
    Writing an object into it copies bytes; reading gives the element object itself. */
class Array : public LayoutBase,
              public AssignableObject,
              public ConstScriptingObject
{
public:
    Array(ScriptEngineOwner* owner, int numElements);
    ~Array() override;

    /** Takes the factory's layout and allocates and initialises the elements. */
    void init(Factory& factory);

    virtual void clear();
    virtual int size() const { return numElements; }

    int indexOf(const juce::var& value) const;
    void fill(const juce::var& value);
    bool copy(const juce::Identifier& memberName, const juce::var& target);

    void assign(int index, juce::var newValue) override;
    juce::var getAssignedValue(int index) const override;
    int getCachedIndex(const juce::var& indexExpression) const override { return (int) indexExpression; }

    juce::Identifier getObjectName() const override { return "FixObjectArray"; }
    int getNumChildren() const override { return numElements; }

    /** The number of elements a for-in loop visits. */
    int getNumIterated() const { return size(); }

    Factory::CompareFunction compareFunction;

protected:
    ObjectReference* getElement(int index) const { return items.getUnchecked(index).get(); }

    int elementSize = 0;
    int numElements = 0;
    juce::int64 totalBytes = 0;
    juce::ReferenceCountedArray<ObjectReference> items;
    uint8_t* data = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(Array)
};

/** An array with a fill count: inserting copies into the next free element, removing moves the
    last element into the gap, so the first size() elements are the contents in no set order. */
class Stack : public Array
{
public:
    Stack(ScriptEngineOwner* owner, int numElements);

    void clear() override;
    int size() const override { return position; }

    bool insert(const juce::var& value);
    bool remove(const juce::var& value);
    bool removeElement(int index);

private:
    int position = 0;
};
} // namespace mivo::fixobj
