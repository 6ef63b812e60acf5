#pragma once

#include "scripting/interpreter/core/ScriptingObject.h"

#include <functional>
#include <memory>
#include <vector>

namespace mivo::fixobj
{
/** The type of one member of a fixed-layout object; every stored element takes 4 bytes. */
enum class DataType
{
    Integer,
    Boolean,
    Float,
    Invalid
};

/** Zero-filled, 16-byte aligned memory that is handed out once and freed only with the allocator,
    so addresses that member references hold stay valid for its whole life. */
class Allocator : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Allocator>;

    /** The largest block one call hands out; larger requests answer null. */
    static constexpr juce::int64 maxBlockBytes = 16 * 1024 * 1024;

    /** A new zero-filled block of at least numBytes, or null for a size outside 1 to maxBlockBytes. */
    uint8_t* allocate(juce::int64 numBytes);

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

/** The typed members of a layout, shared by a factory and everything it makes. */
class LayoutBase
{
public:
    /** One member: its type, place and default, fixed when the factory is built. */
    struct MemoryLayoutItem : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<MemoryLayoutItem>;

        MemoryLayoutItem(Allocator::Ptr allocator, int offset, const juce::Identifier& id, const juce::var& defaultValue,
                         juce::Result& result);

        static DataType getTypeFromVar(const juce::var& value, juce::Result& result);
        static int getNumElementsFromVar(const juce::var& value, juce::Result& result);
        static int getElementSize(DataType type) { return type == DataType::Invalid ? 0 : 4; }

        static void writeValue(DataType type, uint8_t* address, const juce::var& value);
        static juce::var readValue(DataType type, const uint8_t* address);

        int getByteSize() const { return getElementSize(type) * numElements; }

        /** Writes the member of the object at data; an array value must match the element count. */
        void setValue(uint8_t* data, const juce::var& value) const;
        void resetToDefault(uint8_t* data) const { setValue(data, defaultValue); }

        juce::Identifier id;
        DataType type = DataType::Invalid;
        int offset = 0;
        int numElements = 1;
        juce::var defaultValue;
        Allocator::Ptr allocator;
    };

    using Layout = juce::ReferenceCountedArray<MemoryLayoutItem>;

    LayoutBase() = default;
    virtual ~LayoutBase() { masterReference.clear(); }

    /** The items of the prototype's properties in order; result fails for a bad or empty prototype. */
    static Layout createLayout(Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result);

    /** The bytes of one object: the sum of the items' sizes. */
    int getObjectSize() const;

    Allocator::Ptr allocator;
    Layout layout;
    juce::Result initResult = juce::Result::ok();

    JUCE_DECLARE_WEAK_REFERENCEABLE(LayoutBase)
};

/** One fixed-layout record in allocator memory. Scripts read and write its members by name. */
class ObjectReference : public LayoutBase,
                        public juce::ReferenceCountedObject,
                        public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectReference>;

    /** One member (or one element of an array member) of an object. */
    class MemberReference : public juce::ReferenceCountedObject,
                            public AssignableObject,
                            public DebugableObjectBase
    {
    public:
        MemberReference(LayoutBase::MemoryLayoutItem::Ptr item, uint8_t* data, int index);
        ~MemberReference() override { masterReference.clear(); }

        juce::var getValue() const;
        void setValue(const juce::var& value);

        void assign(int index, juce::var newValue) override;
        juce::var getAssignedValue(int index) const override;
        int getCachedIndex(const juce::var& indexExpression) const override { return (int) indexExpression; }

        juce::Identifier getObjectName() const override { return "FixObjectMember"; }
        juce::String getValueText() const override;
        juce::String getNameText() const override { return "%PARENT%." + item->id.toString(); }
        juce::String getDataTypeText() const override;
        int getNumChildren() const override { return elements.size(); }

        LayoutBase::MemoryLayoutItem::Ptr item;
        juce::ReferenceCountedArray<MemberReference> elements;
        uint8_t* data = nullptr;
        int index = -1;

    private:
        uint8_t* getAddress() const { return data + item->offset + (index == -1 ? 0 : index * 4); }

        JUCE_DECLARE_WEAK_REFERENCEABLE(MemberReference)
    };

    ObjectReference();

    /** Binds the object to memory of the owner's layout and writes the defaults. */
    void init(LayoutBase* owner, uint8_t* data);

    /** Takes the other's contents; only between objects of one layout (see the source). */
    ObjectReference& operator=(const ObjectReference& other);

    /** Same memory, or the same layout with equal contents. */
    bool operator==(const ObjectReference& other) const;

    void clear();
    void invalidate();
    bool isValid() const { return owner != nullptr && data != nullptr; }

    MemberReference* getMember(const juce::Identifier& id) const;

    const uint8_t* getData() const { return data; }

    juce::Identifier getObjectName() const override { return "FixObject"; }
    juce::String getValueText() const override { return {}; }
    int getNumChildren() const override { return members.size(); }

private:
    int byteSize = 0;
    uint8_t* data = nullptr;
    juce::WeakReference<LayoutBase> owner;
    juce::NamedValueSet members;
};

class Array;

/** Builds a layout from a script's prototype object and makes objects, arrays and stacks of it. */
class Factory : public LayoutBase,
                public ConstScriptingObject
{
public:
    /** Compares two objects of the layout: 0 when equal. */
    using CompareFunction = std::function<int(ObjectReference*, ObjectReference*)>;

    /** The engine, when given, runs the script compare function that "setCompareFunction" sets. */
    Factory(ScriptEngineOwner* owner, const juce::var& prototype, MivoJavascriptEngine* engine = nullptr);
    ~Factory() override;

    juce::Identifier getObjectName() const override { return "FixObjectFactory"; }

    juce::var create();
    juce::var createArray(int numElements, bool asStack);

    /** The script compare function's answer when one is set and its engine lives; else equal
        contents give 0 and other objects are ordered by address. */
    int compare(ObjectReference* a, ObjectReference* b) const;

    /** Takes a script function of two objects as the comparison; anything else changes nothing. */
    void setCompareFunction(const juce::var& function);

    /** A comparison that falls back to equal contents once the factory is gone. */
    CompareFunction makeCompareFunction();

private:
    juce::WeakReference<MivoJavascriptEngine> engine;
    juce::var customCompareFunction;
    juce::ReferenceCountedArray<ObjectReference> createdObjects;
    juce::ReferenceCountedArray<juce::ReferenceCountedObject> createdArrays;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Factory)
};
} // namespace mivo::fixobj
