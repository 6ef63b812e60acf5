/*
 * Turns a script's prototype object into a list of typed, packed members and makes records that
 * live in raw memory with that layout. Factory builds the layout once; create() then takes a block
 * from the allocator and init() writes the defaults and adds one MemberReference for each member.
 * Script reads and writes go through those references to readValue() and writeValue(), which move
 * 4 bytes at a time. Layout items are shared by pointer, so two objects have the same layout when
 * their first items are the same instance. Records hold the allocator strongly but their owner
 * weakly: the memory outlives the factory, while isValid() turns false.
 */
#include "scripting/interpreter/data/FixLayoutObjects.h"

#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/data/FixLayoutArrays.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"

#include <cstring>

namespace mivo::fixobj
{
// The block is over-allocated by 16 bytes so that the returned address can be moved up to a
// multiple of 16 and still leave numBytes behind it.
uint8_t* Allocator::allocate(juce::int64 numBytes)
{
    if (numBytes <= 0 || numBytes > maxBlockBytes)
        return nullptr;

    // The trailing parentheses zero the block. When the vector grows it moves only the owning
    // pointers, so addresses handed out earlier stay good.
    blocks.emplace_back(new uint8_t[(size_t) numBytes + 16]());
    auto* base = blocks.back().get();
    // The shift is 1 to 16, never 0: a base ending in 8 moves by 8, one already aligned moves by a
    // full 16. The 16 spare bytes cover both.
    const auto alignmentOffset = 16 - (reinterpret_cast<uintptr_t>(base) % 16);
    return base + alignmentOffset;
}

//==============================================================================
LayoutBase::MemoryLayoutItem::MemoryLayoutItem(Allocator::Ptr a, int o, const juce::Identifier& name,
                                               const juce::var& value, juce::Result& result)
    : id(name),
      type(getTypeFromVar(value, result)),
      offset(o),
      numElements(getNumElementsFromVar(value, result)),
      defaultValue(value),
      allocator(std::move(a))
{
}

// Follows first elements down to a scalar, which alone decides the type: [1, 2.5] is Integer, and
// its second element is later stored as 2. The result is written only on failure, so one bad
// property fails the whole layout even if good ones follow.
DataType LayoutBase::MemoryLayoutItem::getTypeFromVar(const juce::var& value, juce::Result& result)
{
    auto v = value;

    while (v.isArray())
    {
        // An empty array has no element to take the type from.
        if (v.size() == 0)
        {
            result = juce::Result::fail("illegal data type: \"" + ScriptValueHelpers::toText(value) + "\"");
            return DataType::Invalid;
        }

        v = v[0];
    }

    if (v.isInt() || v.isInt64())
        return DataType::Integer;

    if (v.isDouble())
        return DataType::Float;

    if (v.isBool())
        return DataType::Boolean;

    result = juce::Result::fail("illegal data type: \"" + ScriptValueHelpers::toText(v) + "\"");
    return DataType::Invalid;
}

// Counts the outermost array only; a scalar counts as 1, and so does a one-element array, which
// then behaves like a scalar. For a string or object this message replaces the one from
// getTypeFromVar(), because the type is initialised first.
int LayoutBase::MemoryLayoutItem::getNumElementsFromVar(const juce::var& value, juce::Result& result)
{
    if (auto* a = value.getArray())
        return a->size();

    if (value.isString() || value.isObject())
    {
        result = juce::Result::fail("illegal type");
        return 1;
    }

    return 1;
}

// Each valid type fills exactly 4 bytes, with booleans stored as the int 0 or 1. That leaves no
// stray bytes, which operator== needs for its memcmp.
void LayoutBase::MemoryLayoutItem::writeValue(DataType type, uint8_t* address, const juce::var& value)
{
    switch (type)
    {
        case DataType::Integer:
        {
            const int v = (int) value;
            std::memcpy(address, &v, 4);
            break;
        }
        case DataType::Boolean:
        {
            const int v = (bool) value ? 1 : 0;
            std::memcpy(address, &v, 4);
            break;
        }
        case DataType::Float:
        {
            const float v = (float) (double) value;
            std::memcpy(address, &v, 4);
            break;
        }
        case DataType::Invalid: break;
    }
}

// Mirrors writeValue(). Floats are widened to double on the way out, so a stored 0.1 comes back as
// about 0.100000001. An Invalid type gives a void value.
juce::var LayoutBase::MemoryLayoutItem::readValue(DataType type, const uint8_t* address)
{
    switch (type)
    {
        case DataType::Integer:
        {
            int v;
            std::memcpy(&v, address, 4);
            return v;
        }
        case DataType::Boolean:
        {
            int v;
            std::memcpy(&v, address, 4);
            return v != 0;
        }
        case DataType::Float:
        {
            float v;
            std::memcpy(&v, address, 4);
            return (double) v;
        }
        case DataType::Invalid: break;
    }

    return {};
}

// A mismatch is ignored without an error: an array of another length, or a scalar for a member of
// several elements, leaves the bytes as they were. A member with one element takes both 5 and [5].
void LayoutBase::MemoryLayoutItem::setValue(uint8_t* data, const juce::var& value) const
{
    if (auto* a = value.getArray())
    {
        if (a->size() == numElements)
            for (int i = 0; i < numElements; ++i)
                writeValue(type, data + offset + 4 * i, a->getReference(i));

        return;
    }

    if (numElements == 1)
        writeValue(type, data + offset, value);
}

// Members are packed in property order without padding. For {a: 1, b: [1.0, 2.0], c: true} the
// offsets are 0, 4 and 12, and the object takes 16 bytes.
LayoutBase::Layout LayoutBase::createLayout(Allocator::Ptr allocator, const juce::var& prototype, juce::Result& result)
{
    Layout items;
    juce::int64 offset = 0;

    if (auto* obj = prototype.getDynamicObject())
    {
        for (const auto& nv : obj->getProperties())
        {
            auto* item = items.add(new MemoryLayoutItem(allocator, (int) offset, nv.name, nv.value, result));
            offset += item->getByteSize();

            // Tested after each item, so the offset cast to int for the next one is at most
            // maxBlockBytes. A total of exactly that size is still accepted.
            if (offset > Allocator::maxBlockBytes)
            {
                result = juce::Result::fail("Object too large");
                break;
            }
        }
    }

    // A prototype that isn't a dynamic object also ends here, since the loop above never ran.
    if (items.isEmpty())
        result = juce::Result::fail("No data");

    return items;
}

// Equals the offset behind the last member, and is 0 while there is no layout.
int LayoutBase::getObjectSize() const
{
    int size = 0;

    for (auto* item : layout)
        size += item->getByteSize();

    return size;
}

//==============================================================================
ObjectReference::MemberReference::MemberReference(LayoutBase::MemoryLayoutItem::Ptr i, uint8_t* d, int idx)
    : item(std::move(i)), data(d), index(idx)
{
    // A reference to a whole array member has index -1 and gets one child for each element. The
    // children carry their own index, which stops them from creating children in turn.
    if (item->numElements > 1 && index == -1)
        for (int e = 0; e < item->numElements; ++e)
            elements.add(new MemberReference(item, data, e));
}

// An array member answers with itself, so a script's [i] reaches getAssignedValue() or assign()
// and works on the live memory. Scalars and single elements answer with a copy of the value.
juce::var ObjectReference::MemberReference::getValue() const
{
    if (!elements.isEmpty())
        return juce::var(const_cast<MemberReference*>(this));

    if (data == nullptr)
        return {};

    return LayoutBase::MemoryLayoutItem::readValue(item->type, getAddress());
}

// A whole array member can't be written through here; only a scalar or a single element has one
// address to write to.
void ObjectReference::MemberReference::setValue(const juce::var& value)
{
    if (data != nullptr && (item->numElements == 1 || index != -1))
        LayoutBase::MemoryLayoutItem::writeValue(item->type, getAddress(), value);
}

// An index out of range is ignored. A scalar member has no elements, so that holds for every index
// on it.
void ObjectReference::MemberReference::assign(int i, juce::var newValue)
{
    if (juce::isPositiveAndBelow(i, elements.size()))
        elements[i]->setValue(newValue);
}

juce::var ObjectReference::MemberReference::getAssignedValue(int i) const
{
    return juce::isPositiveAndBelow(i, elements.size()) ? elements[i]->getValue() : juce::var();
}

juce::String ObjectReference::MemberReference::getValueText() const
{
    return elements.isEmpty() && data != nullptr ? ScriptValueHelpers::toText(getValue()) : juce::String();
}

// An array of eight floats reads "float[8]"; an Invalid type leaves the name empty.
juce::String ObjectReference::MemberReference::getDataTypeText() const
{
    juce::String text;

    switch (item->type)
    {
        case DataType::Integer: text = "int"; break;
        case DataType::Boolean: text = "bool"; break;
        case DataType::Float: text = "float"; break;
        case DataType::Invalid: break;
    }

    if (item->numElements > 1)
        text << "[" << item->numElements << "]";

    return text;
}

//==============================================================================
ObjectReference::ObjectReference()
{
    // The object stays invalid, with a failed initResult, until init() binds it to memory.
    invalidate();
}

void ObjectReference::init(LayoutBase* newOwner, uint8_t* newData)
{
    // This strong reference keeps the bytes alive after the owner has gone, as the owner itself is
    // held only weakly.
    allocator = newOwner != nullptr ? newOwner->allocator : nullptr;
    data = newData;
    owner = newOwner;
    initResult = juce::Result::ok();

    // Copies the list but shares the items, which is what lets the operators below compare layouts
    // by their first item.
    if (newOwner != nullptr)
        layout = newOwner->layout;

    if (newOwner != nullptr && data != nullptr)
    {
        for (auto* item : layout)
        {
            // The defaults overwrite whatever the memory held, so init() also resets a block that
            // was in use.
            item->resetToDefault(data);
            members.set(item->id, juce::var(new MemberReference(item, data, -1)));
        }
    }

    byteSize = getObjectSize();
}

// A valid target keeps its own memory and receives the bytes, so its member references stay right.
// A source of another layout changes nothing, and an invalid source makes the target invalid.
ObjectReference& ObjectReference::operator=(const ObjectReference& other)
{
    if (this == &other)
        return *this;

    if (isValid())
    {
        if (!other.isValid())
            invalidate();
        // Only the same layout has the same size and meaning of bytes.
        else if (!layout.isEmpty() && !other.layout.isEmpty() && layout.getFirst() == other.layout.getFirst()
                 && byteSize == other.byteSize)
            std::memmove(data, other.data, (size_t) byteSize);

        return *this;
    }

    // An invalid target has no memory to copy into, so it adopts the other's address: both then
    // see each other's writes.
    data = other.data;
    byteSize = other.byteSize;
    owner = other.owner;
    initResult = other.initResult;
    allocator = other.allocator;
    return *this;
}

// Contents are compared bit by bit, so 0.0 and -0.0 differ. Two objects without data are equal, as
// both pointers are null.
bool ObjectReference::operator==(const ObjectReference& other) const
{
    if (data == other.data)
        return true;

    if (layout.isEmpty() || other.layout.isEmpty() || layout.getFirst() != other.layout.getFirst())
        return false;

    if (data == nullptr || other.data == nullptr || byteSize != other.byteSize)
        return false;

    return std::memcmp(data, other.data, (size_t) byteSize) == 0;
}

// Goes back to the prototype's values, not to zero.
void ObjectReference::clear()
{
    if (isValid())
        for (auto* item : layout)
            item->resetToDefault(data);
}

// Only unbinds the object; the layout, the members and the hold on the allocator stay.
void ObjectReference::invalidate()
{
    data = nullptr;
    owner = nullptr;
    byteSize = 0;
    initResult = juce::Result::fail("uninitialised");
}

ObjectReference::MemberReference* ObjectReference::getMember(const juce::Identifier& id) const
{
    if (auto* v = members.getVarPointer(id))
        return dynamic_cast<MemberReference*>(v->getObject());

    return nullptr;
}

//==============================================================================
Factory::Factory(ScriptEngineOwner* o, const juce::var& prototype, MivoJavascriptEngine* e)
    : ConstScriptingObject(o, 1), engine(e)
{
    // The allocator must exist first, because each layout item keeps a reference to it. A failed
    // result is kept in initResult, and create() and createArray() then answer with a void value.
    allocator = new Allocator();
    layout = createLayout(allocator, prototype, initResult);

    addFunction0("create", [](ApiClass* c) { return static_cast<Factory*>(c)->create(); });
    addFunction1("createArray", [](ApiClass* c, juce::var n) { return static_cast<Factory*>(c)->createArray((int) n, false); });
    addFunction1("createStack", [](ApiClass* c, juce::var n) { return static_cast<Factory*>(c)->createArray((int) n, true); });
    addFunction1("setCompareFunction", [](ApiClass* c, juce::var f) {
        static_cast<Factory*>(c)->setCompareFunction(f);
        return juce::var::undefined();
    });
    addConstant("prototype", prototype);
}

Factory::~Factory()
{
    // Cleared first, so that comparisons held by surviving arrays find no factory from here on.
    masterReference.clear();
    createdArrays.clear();
    createdObjects.clear();
}

juce::var Factory::create()
{
    if (initResult.failed())
        return {};

    auto* data = allocator->allocate(getObjectSize());

    if (data == nullptr)
        return {};

    ObjectReference::Ptr object(new ObjectReference());
    object->init(this, data);
    // The factory holds each object it made until it is destroyed, even when the script has
    // dropped it.
    createdObjects.add(object);
    return juce::var(object.get());
}

juce::var Factory::createArray(int numElements, bool asStack)
{
    if (initResult.failed())
        return {};

    // Multiplied in 64 bits: 16 bytes times 300,000,000 elements would overflow an int and could
    // slip past the limit. With 16-byte objects the limit is 1,048,576 elements.
    const auto totalBytes = (juce::int64) getObjectSize() * numElements;

    // A negative count needs its own test, as its product is below the limit. Zero is allowed.
    if (numElements < 0 || totalBytes > Allocator::maxBlockBytes)
    {
        reportScriptError("Illegal element count: " + juce::String(numElements));
        return {};
    }

    juce::ReferenceCountedObjectPtr<Array> array(asStack ? new Stack(getScriptProcessor(), numElements)
                                                         : new Array(getScriptProcessor(), numElements));
    array->compareFunction = makeCompareFunction();
    array->init(*this);
    createdArrays.add(array.get());
    return juce::var(array.get());
}

namespace
{
// The address only gives unequal objects some order; it doesn't tell which holds the larger
// values. Both pointers must be non-null.
int compareByContent(ObjectReference* a, ObjectReference* b)
{
    if (*a == *b)
        return 0;

    return a->getData() > b->getData() ? 1 : -1;
}
} // namespace

// Once a script function is set, contents no longer matter: a lost engine or a failed call counts
// as equal. The script's answer is cut to an int, so 0.5 also means equal.
int Factory::compare(ObjectReference* a, ObjectReference* b) const
{
    if (!customCompareFunction.isVoid())
    {
        auto* e = engine.get();

        if (e == nullptr)
            return 0;

        const juce::var args[] = { juce::var(a), juce::var(b) };
        juce::Result result = juce::Result::ok();
        const auto r = e->callFunction(customCompareFunction,
                                       juce::var::NativeFunctionArgs(juce::var(const_cast<Factory*>(this)), args, 2), &result);
        return result.wasOk() ? (int) r : 0;
    }

    return compareByContent(a, b);
}

void Factory::setCompareFunction(const juce::var& function)
{
    if (MivoJavascriptEngine::RootObject::isFunction(function))
        customCompareFunction = function;
}

Factory::CompareFunction Factory::makeCompareFunction()
{
    // Arrays may outlive the factory: then equal contents decide.
    juce::WeakReference<Factory> weakThis(this);

    // The factory is looked up at each call, so a compare function set later also applies to
    // arrays made before.
    return [weakThis](ObjectReference* a, ObjectReference* b) {
        if (auto* f = weakThis.get())
            return f->compare(a, b);

        return compareByContent(a, b);
    };
}
} // namespace mivo::fixobj
