/*
 * Compiles and runs scripts for a host: RootObject parses source text against its root data and
 * performs the resulting tree, with itself as both root and scope object. MivoJavascriptEngine
 * wraps this in entry points that open a deadline and a memory scope, then turn what a run throws
 * (a bare string, bad_alloc, Error or Breakpoint) into a juce::Result. Callbacks are added first,
 * receive their arguments one at a time and are then run by index, after which their values are
 * reset. The host and breakpoints both write to the root properties, and lookups there go through
 * a name index that is brought up to date lazily. Teardown follows a fixed order, because values
 * can point into the root data.
 */
#include "scripting/interpreter/MivoJavascriptEngine.h"

#include "modules/core/Processor.h"

#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/RootFunctions.h"
#include "scripting/interpreter/builtins/MathClass.h"
#include "scripting/interpreter/data/ContainerLayout.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/parser/ScriptParser.h"

#include <typeinfo>

namespace mivo
{
// Caches the cross-cast to Processor. Relaxed ordering is enough because the stored pointer refers
// to this same object, so no other data is published through it.
Processor* ScriptEngineOwner::getOwnerAsProcessor() const
{
    if (auto* p = ownerAsProcessor.load(std::memory_order_relaxed))
        return p;

    // An owner of exactly this class is no module, and is past its constructor when asked:
    // tools and tests make such owners, and their objects need not cross-cast each time.
    if (typeid(*this) == typeid(ScriptEngineOwner))
        return nullptr;

    auto* p = dynamic_cast<Processor*>(const_cast<ScriptEngineOwner*>(this));

    // Only a successful cast is stored. While a base constructor runs, dynamic_cast does not see
    // the derived class yet, so a cached null could hide a Processor from later calls.
    if (p != nullptr)
        ownerAsProcessor.store(p, std::memory_order_relaxed);

    return p;
}

//==============================================================================
namespace
{
// Gives the getters below something with static lifetime to return by reference when a location
// has no text.
const juce::String& noText()
{
    static const juce::String empty;
    return empty;
}
} // namespace

const juce::String& RootObject::SourceLocation::getProgram() const noexcept
{
    return text != nullptr ? text->program : noText();
}

const juce::String& RootObject::SourceLocation::getExternalFile() const noexcept
{
    return text != nullptr ? text->externalFile : noText();
}

juce::String RootObject::SourceLocation::getCallbackName() const
{
    const auto& program = getProgram();
    const auto& externalFile = getExternalFile();

    if (program.startsWith("function"))
    {
        const auto rest = program.fromFirstOccurrenceOf("function ", false, false);
        return rest.containsChar('(') ? rest.upToFirstOccurrenceOf("(", false, false) : rest;
    }

    if (externalFile.isEmpty())
    {
        static const juce::String onInit("onInit");
        return onInit;
    }

    return externalFile.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
}

// The result is a byte offset into the UTF-8 program, not a character count: in "é;" the semicolon
// is at 2. It is meaningful only while location points into the buffer of this same program. A
// null location gives -1.
int RootObject::SourceLocation::getCharIndex() const noexcept
{
    if (location.getAddress() == nullptr)
        return -1;

    return static_cast<int>(location.getAddress() - getProgram().getCharPointer().getAddress());
}

void RootObject::SourceLocation::throwError(const juce::String& message) const
{
    throw Error(*this, message);
}

RootObject::Error::Error(const SourceLocation& l, const juce::String& m) : message(m), externalFile(l.getExternalFile())
{
    if (l.location.getAddress() == nullptr)
        return;

    charIndex = l.getCharIndex();
    lineNumber = 1;
    columnNumber = 1;

    // Walk the text character by character; a character's length comes from its first byte.
    const auto* p = reinterpret_cast<const juce::uint8*>(l.getProgram().toRawUTF8());
    const auto* end = reinterpret_cast<const juce::uint8*>(l.location.getAddress());

    while (p < end && *p != 0)
    {
        const auto c = *p;
        int length = 1;

        if ((c & 0xe0) == 0xc0)
            length = 2;
        else if ((c & 0xf0) == 0xe0)
            length = 3;
        else if ((c & 0xf8) == 0xf0)
            length = 4;

        if (c == '\n')
        {
            columnNumber = 1;
            ++lineNumber;
        }
        else
        {
            ++columnNumber;
        }

        // The zero test inside the loop stops a sequence that is cut off at the end of the text
        // from carrying p past the terminator.
        for (int i = 0; i < length && *p != 0; ++i)
            ++p;
    }
}

// Lets a breakpoint go through the same text building as a real error. The index counts from 0 but
// is shown from 1, so index 0 reads "Breakpoint 1 was hit".
RootObject::Error RootObject::Error::fromBreakpoint(const Breakpoint& bp)
{
    Error e;
    e.charIndex = bp.charIndex;
    e.lineNumber = bp.lineNumber;
    e.columnNumber = bp.columnNumber;
    e.externalFile = bp.externalFile;
    e.message = "Breakpoint " + juce::String(bp.breakpointIndex + 1) + " was hit";
    return e;
}

juce::String RootObject::Error::getLocationText() const
{
    // An externalFile containing "()" is not treated as a file name, so such a location falls
    // through to the line and column form.
    if (externalFile.isNotEmpty() && !externalFile.contains("()"))
        return externalFile + " (" + juce::String(lineNumber) + ")";

    return "Line " + juce::String(lineNumber) + ", column " + juce::String(columnNumber);
}

//==============================================================================
juce::var RootObject::Scope::findSymbolInParentScopes(const juce::Identifier& name) const
{
    // The walk starts at this scope and goes outwards, so an inner name hides an outer one. A name
    // found nowhere gives undefined rather than an error.
    for (auto* s = this; s != nullptr; s = s->parent)
        if (s->scopeObject != nullptr)
            if (auto* v = s->scopeObject->getProperties().getVarPointer(name))
                return *v;

    return juce::var::undefined();
}

// Returns a pointer into the class object's own property set, so it must not be kept across
// changes to that set. Null covers three cases: no root, no object under className, and no such
// property.
juce::var* RootObject::Scope::findRootClassProperty(const juce::Identifier& className, const juce::Identifier& propName) const
{
    if (root == nullptr)
        return nullptr;

    if (auto* cls = root->getProperty(className).getDynamicObject())
        return cls->getProperties().getVarPointer(propName);

    return nullptr;
}

//==============================================================================
RootObject::RootObject() : rootData(std::make_unique<MivoSpecialData>(this))
{
    RootFunctions::addTo(*this);
}

RootObject::~RootObject()
{
    // The root data was built with a pointer to this object. Resetting it here destroys it while
    // the other members still exist, whatever order they are declared in.
    rootData.reset();
}

// Parses, performs, then runs the rewrite passes. Exceptions from parsing or running go straight
// to the caller, in which case the passes and their report are skipped.
void RootObject::execute(const juce::String& code, bool isInitCode)
{
    // The parser, its tokens and its tables go before the run: what the run allocates takes
    // the memory they leave instead of pages of its own. The nodes' memory stays with the block.
    CompiledCode::Ptr nodeMemory, topLevelMemory;
    // Declared after the memory pointers so that it is destroyed before them: the nodes must be
    // gone before the memory they live in is released.
    std::unique_ptr<BlockStatement> block;

    {
        ScriptParser parser(code, {}, *rootData);
        const NodeListMemory::Scope lists(*parser.code);
        nodeMemory = parser.code;

        // An init run starts the include bookkeeping afresh, so nothing from an earlier init
        // compilation counts as already parsed. Other code leaves that state alone.
        if (isInitCode && code.isNotEmpty())
        {
            rootData->preparsedIncludes.clear();
            rootData->includeStack.clear();
            parser.preparseDeclarations(code, {});
        }

        // A further compilation of a long init text builds what the first one parsed.
        block = isInitCode ? parser.parseWholeText() : parser.parseStatementList();
        topLevelMemory = parser.topLevelCode;

        // What the whole text names is known now (see ScriptParser::noteNamedInlineFunction).
        if (isInitCode)
        {
            parser.tokeniser.stream->setNamesRecorded();
            parser.finishRecording(*block);
        }
    }

    block->perform(Scope(nullptr, this, this), nullptr);

    // The passes come after the run, so they work on root data that the script has already filled.
    const auto report = rootData->runRewritePasses();

    if (report.isNotEmpty() && owner != nullptr)
        owner->setRewriteReport(report);
}

// Parses one expression and evaluates it in the root scope. Declarations are collected first for
// non-empty code, which execute() does only for init code. Nothing is caught here.
juce::var RootObject::evaluate(const juce::String& code)
{
    ScriptParser parser(code, {}, *rootData);

    if (code.isNotEmpty())
        parser.preparseDeclarations(code, {});

    // The lambda closes the list scope as soon as the tree is built, so getResult() runs outside
    // it.
    auto e = [&parser] {
        const NodeListMemory::Scope lists(*parser.code);
        return parser.parseExpression();
    }();

    return e->getResult(Scope(nullptr, this, this));
}

juce::String RootObject::buildErrorText(const Error& e, const juce::Identifier& callbackName) const
{
    if (callStackEnabled)
        return e.message + " \n:\t\t\t" + callbackName.toString() + "() - " + e.getLocationText() + "\t\n";

    juce::String prefix;

    // The callback prefix is left out for onInit, for names that are not registered callbacks, and
    // for errors in an external file, where the location text can already name the file.
    if (rootData->findCallback(callbackName) != nullptr && e.externalFile.isEmpty()
        && callbackName != juce::Identifier("onInit"))
        prefix = callbackName.toString() + "() - ";

    return prefix + e.getLocationText() + ": " + e.message + " ";
}

namespace
{
// One tag per kind of value that strict equality keeps apart.
enum class TypeTag
{
    voidValue,
    undefinedValue,
    intValue,
    int64Value,
    boolValue,
    doubleValue,
    stringValue,
    arrayValue,
    objectValue,
    methodValue,
    binaryValue
};

// Whatever matches none of the tests counts as an object, which includes function objects;
// isStrictlyEqual() separates those itself.
TypeTag getTypeTag(const juce::var& v) noexcept
{
    if (v.isVoid()) return TypeTag::voidValue;
    if (v.isUndefined()) return TypeTag::undefinedValue;
    if (v.isInt()) return TypeTag::intValue;
    if (v.isInt64()) return TypeTag::int64Value;
    if (v.isBool()) return TypeTag::boolValue;
    if (v.isDouble()) return TypeTag::doubleValue;
    if (v.isString()) return TypeTag::stringValue;
    if (v.isArray()) return TypeTag::arrayValue;
    if (v.isMethod()) return TypeTag::methodValue;
    if (v.isBinaryData()) return TypeTag::binaryValue;
    return TypeTag::objectValue;
}

// Compares arrays element by element and leaves other values to juce::var, apart from doubles. The
// top call has depth 0, so the limit is reached at 201 levels of nesting; the string thrown there
// becomes a failed Result in the engine's entry points.
bool valuesEqualBounded(const juce::var& a, const juce::var& b, int depth)
{
    auto* arrayA = a.getArray();
    auto* arrayB = b.getArray();

    if (arrayA != nullptr && arrayB != nullptr)
    {
        // Two references to one array are equal without a walk, so an array that contains itself
        // can still be compared with itself.
        if (arrayA == arrayB)
            return true;

        if (arrayA->size() != arrayB->size())
            return false;

        // Self-containing arrays would otherwise compare forever.
        if (depth > 200)
            throw juce::String("Cyclic reference");

        for (int i = 0; i < arrayA->size(); ++i)
            if (!valuesEqualBounded(arrayA->getReference(i), arrayB->getReference(i), depth + 1))
                return false;

        return true;
    }

    // Both being arrays was handled above, so here exactly one of them is, and an array never
    // equals a non-array.
    if (arrayA != nullptr || arrayB != nullptr)
        return false;

    // juce::var compares doubles within an epsilon, which makes infinity unequal to itself.
    if (a.isDouble() && b.isDouble())
        return static_cast<double>(a) == static_cast<double>(b);

    return a == b;
}
} // namespace

bool RootObject::valuesEqual(const juce::var& a, const juce::var& b)
{
    return valuesEqualBounded(a, b, 0);
}

// The tags must match before values are compared, so there is no conversion between kinds: int 1
// and string "1" are unequal, and so are int 1 and double 1.0.
bool RootObject::isStrictlyEqual(const juce::var& a, const juce::var& b)
{
    const auto ta = getTypeTag(a);

    if (ta != getTypeTag(b))
        return false;

    // Functions and plain objects share the tag objectValue, so this test is needed to tell them
    // apart.
    if (isFunction(a) != isFunction(b))
        return false;

    // These tags carry no value, so equal tags already settle the matter.
    if (ta == TypeTag::voidValue || ta == TypeTag::undefinedValue)
        return true;

    return valuesEqual(a, b);
}

// Booleans count as numbers here, while a string holding digits does not.
bool RootObject::isNumeric(const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

bool RootObject::isNumericOrUndefined(const juce::var& v) noexcept
{
    return isNumeric(v) || v.isVoid() || v.isUndefined();
}

bool RootObject::isFunction(const juce::var& v) noexcept
{
    return dynamic_cast<FunctionObject*>(v.getDynamicObject()) != nullptr;
}

// Reads an optional minus and then digits up to the first character outside 0 to 7: "-17" gives
// -15, "19" gives 1, and text without octal digits gives 0. The sum is unsigned, so digits beyond
// 64 bits drop off the top.
juce::int64 RootObject::parseOctal(juce::String::CharPointerType t)
{
    juce::uint64 value = 0;
    bool negative = false;

    if (*t == '-')
    {
        negative = true;
        ++t;
    }

    for (; *t >= '0' && *t <= '7'; ++t)
        value = value * 8 + static_cast<juce::uint64>(*t - '0');

    return negative ? -static_cast<juce::int64>(value) : static_cast<juce::int64>(value);
}

juce::Identifier RootObject::prototypeId()
{
    static const juce::Identifier id("prototype");
    return id;
}

// A root object answers through its index, any other object through a plain search of its set. A
// null object gives null.
juce::var* RootObject::findProperty(juce::DynamicObject* object, const juce::Identifier& id)
{
    if (auto* r = dynamic_cast<RootObject*>(object))
        return r->findRootProperty(id);

    return object != nullptr ? object->getProperties().getVarPointer(id) : nullptr;
}

// Only empties the index. The next findIndexedProperty() call refills it from position 0.
void RootObject::rebuildPropertyIndex()
{
    propertyIndex.clear();
    numIndexedProperties = 0;
}

juce::var* RootObject::findRootProperty(const juce::Identifier& name)
{
    // The flag works as a try-lock around the index. A caller that finds it taken does not wait
    // but searches the property set directly, which is slower but gives the same kind of pointer.
    if (indexInUse.test_and_set(std::memory_order_acquire))
        return getProperties().getVarPointer(name);

    auto* found = findIndexedProperty(name);
    indexInUse.clear(std::memory_order_release);
    return found;
}

// The index maps a name to its position in the property set and covers the first
// numIndexedProperties entries. It must be called with indexInUse held, because even a lookup
// changes the index.
juce::var* RootObject::findIndexedProperty(const juce::Identifier& name)
{
    // exchange() reads and clears the mark in one step, so a removal that sets it again afterwards
    // is noticed by the next lookup.
    if (indexStale.exchange(false))
        rebuildPropertyIndex();

    auto& properties = getProperties();
    const auto* entries = static_cast<const juce::NamedValueSet&>(properties).begin();
    const int numProperties = properties.size();

    // Fewer entries than were indexed means that some were removed without the stale mark, so the
    // stored positions can't be relied on.
    if (numProperties < numIndexedProperties)
        rebuildPropertyIndex();

    // Properties are appended, so catching up means indexing just the tail: with 10 indexed and 12
    // present, only positions 10 and 11 are added.
    for (; numIndexedProperties < numProperties; ++numIndexedProperties)
        propertyIndex.set(entries[numIndexedProperties].name, numIndexedProperties);

    const int found = propertyIndex.find(name);

    if (found < 0)
        return nullptr;

    // The stored position is used only if the entry there still bears the name, which catches a
    // set whose order changed while its size did not.
    if (found < numProperties && entries[found].name == name)
        return properties.getVarPointerAt(found);

    // Someone reordered the set behind the index's back: search and start the index again.
    rebuildPropertyIndex();
    return properties.getVarPointer(name);
}

bool RootObject::hasProperty(const juce::Identifier& name) const
{
    // The cast is needed because a lookup may extend or rebuild the index, although the properties
    // themselves stay as they are.
    return const_cast<RootObject*>(this)->findRootProperty(name) != nullptr;
}

const juce::var& RootObject::getProperty(const juce::Identifier& name) const
{
    if (auto* v = const_cast<RootObject*>(this)->findRootProperty(name))
        return *v;

    return juce::DynamicObject::getProperty(name);
}

// Registers a maker that runs only when makePendingProperty() asks for the name. Registering the
// same name again replaces the earlier maker.
void RootObject::setLazyProperty(const juce::Identifier& name, std::function<juce::var()> make)
{
    for (auto& p : lazyProperties)
        if (p.first == name)
            return void(p.second = std::move(make));

    lazyProperties.emplace_back(name, std::move(make));
}

void RootObject::makePendingProperty(const juce::Identifier& name)
{
    for (auto it = lazyProperties.begin(); it != lazyProperties.end(); ++it)
    {
        if (it->first == name)
        {
            // The maker is moved out and its entry erased before it runs. It may register or set
            // properties itself, which can reallocate the list and invalidate the iterator.
            const auto make = std::move(it->second);
            lazyProperties.erase(it);
            setProperty(name, make());
            return;
        }
    }
}

// An explicit value cancels a pending maker for the same name; otherwise the maker could later
// overwrite it.
void RootObject::setProperty(const juce::Identifier& name, const juce::var& newValue)
{
    for (auto it = lazyProperties.begin(); it != lazyProperties.end(); ++it)
    {
        if (it->first == name)
        {
            lazyProperties.erase(it);
            break;
        }
    }

    // Neither branch disturbs the index: overwriting in place keeps the position, and a new entry
    // goes to the end, where the next lookup picks it up.
    if (auto* v = findRootProperty(name))
        *v = newValue;
    else if (auto* entries = ContainerLayout::getEntries(getProperties()))
        entries->add(juce::NamedValueSet::NamedValue(name, newValue)); // the lookup above was a full search: name is new
    else
        getProperties().set(name, newValue);
}

// Removing an entry moves the later ones down by one: if position 3 goes, the former 4 becomes 3.
// The indexed positions are then wrong, so the index is marked stale.
void RootObject::removeProperty(const juce::Identifier& name)
{
    juce::DynamicObject::removeProperty(name);
    indexStale.store(true); // rebuilt by the next lookup that keeps the index
}

// Copies the locals at a breakpoint into the root, where they can be looked up by name; a local
// replaces a root property of the same name. "this" is left out. Clearing localScope makes a
// second call do nothing.
void MivoJavascriptEngine::Breakpoint::exposeLocalsInRoot(RootObject* r)
{
    if (localScope != nullptr && r != nullptr)
    {
        const auto copy = localScope->getProperties();

        for (auto& nv : copy)
            if (nv.name != juce::Identifier("this"))
                r->setProperty(nv.name, nv.value);
    }

    localScope = nullptr;
}

//==============================================================================
MivoJavascriptEngine::MivoJavascriptEngine(ScriptEngineOwner* owner) : root(new RootObject())
{
    root->owner = owner;
    RootFunctions::addClassesTo(*root);
    registerApiClass(new MathClass());
}

MivoJavascriptEngine::~MivoJavascriptEngine()
{
    // Sent synchronously and before anything is taken apart, so receivers run while the root and
    // its data are still whole.
    destroyBroadcaster.sendMessage(juce::sendNotificationSync, true);
    root->timeLimit = 0;

    auto& data = root->getRootData();

    // Entries of root properties hold the root: drop them first.
    data.clearDebugInformation();

    for (auto* cb : data.callbacks)
        cb->body.reset();

    data.callbacks.clear();
    data.apiClasses.clear();
    data.apiClassIds.clear();
    data.lazyApiClasses.clear();
    data.globals = nullptr;

    // Root properties may hold functions whose bodies point into the root data; drop them first,
    // and without recursing into deeply nested values.
    std::vector<juce::var> values;
    // The values are moved out before the set is cleared, so clearing destroys only empty entries
    // and the real release happens in the loop further down.
    auto& properties = root->getProperties();

    for (int i = 0; i < properties.size(); ++i)
        values.push_back(std::move(*properties.getVarPointerAt(i)));

    properties.clear();

    // Constants of the namespaces and of the root data can hold the same kind of values, so they
    // join the list before the root goes.
    for (auto* ns : data.namespaces)
        for (int i = 0; i < ns->constants.size(); ++i)
            values.push_back(std::move(*ns->constants.getVarPointerAt(i)));

    for (int i = 0; i < data.constants.size(); ++i)
        values.push_back(std::move(*data.constants.getVarPointerAt(i)));

    for (auto& v : values)
        ExecutionGuard::releaseIteratively(std::move(v));
    root = nullptr;
    breakpointListeners.clear();
    masterReference.clear();
}

// The locals are copied before the listeners are told, so a listener can already read them from
// the root. A breakpoint is reported as a failed Result, with text in the form of an error.
juce::var MivoJavascriptEngine::handleBreakpoint(Breakpoint& bp, const juce::Identifier& callbackName, juce::Result* result)
{
    bp.exposeLocalsInRoot(root.get());
    notifyBreakpointHit(bp.breakpointIndex);

    if (result != nullptr)
        *result = juce::Result::fail(root->buildErrorText(RootObject::Error::fromBreakpoint(bp), callbackName));

    return {};
}

juce::Result MivoJavascriptEngine::execute(const juce::String& code, bool isInitCode, const juce::Identifier& callbackId)
{
    // A null id stands for onInit, for which buildErrorText() adds no prefix.
    const auto callbackName = callbackId.isNull() ? juce::Identifier("onInit") : callbackId;

    try
    {
        // The deadline and the memory scope live inside the try block, so unwinding ends both
        // before a handler builds its message. The other entry points follow the same pattern.
        ExecutionGuard::ScopedDeadline deadline(timeoutSeconds);
        ScriptMemory::ScopedUse memoryInUse(root->memory);
        root->execute(code, isInitCode);

        // Reached only when the script ran to its end, as a throw skips it.
        if (root->cycleCheckEnabled)
            root->getRootData().prepareCycleCheck();

        return juce::Result::ok();
    }
    catch (const juce::String& message)
    {
        return juce::Result::fail(message);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail(ScriptMemory::outOfMemoryMessage);
    }
    catch (const RootObject::Error& e)
    {
        // Unlike a bare message, the text names where the error stands.
        return juce::Result::fail(root->buildErrorText(e, callbackName));
    }
    catch (Breakpoint& bp)
    {
        juce::Result r = juce::Result::ok();
        handleBreakpoint(bp, callbackName, &r);
        return r;
    }
}

// Runs a callback by its position in the list. An unknown index or a callback without a body
// returns void and leaves result untouched, so the caller should initialise it.
juce::var MivoJavascriptEngine::executeCallback(int callbackIndex, juce::Result* result)
{
    auto* cb = root->getRootData().callbacks.getObjectPointer(callbackIndex);

    if (cb == nullptr)
        return {};

    if (!cb->isDefined())
    {
        // Arguments may have been set for a callback that has no body; they are dropped here as
        // they would be after a run.
        cb->resetValues();
        return {};
    }

    // Declared outside the try block, so the values are reset only after the handlers are done.
    // The Breakpoint handler depends on this, since it builds its scope from the callback.
    const auto resetValues = juce::ScopeGuard{[cb] { cb->resetValues(); }};

    try
    {
        ExecutionGuard::ScopedDeadline deadline(callbackTimeoutSeconds.load(std::memory_order_relaxed));
        ScriptMemory::ScopedUse memoryInUse(root->memory);
        auto value = cb->run(root.get());

        if (result != nullptr)
            *result = juce::Result::ok();

        return value;
    }
    catch (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail(message);
    }
    catch (const std::bad_alloc&)
    {
        if (result != nullptr)
            *result = juce::Result::fail(ScriptMemory::outOfMemoryMessage);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr)
            *result = juce::Result::fail(root->buildErrorText(e, cb->getName()));
    }
    catch (Breakpoint& bp)
    {
        // A breakpoint that brings no local scope of its own gets one from the callback, so
        // handleBreakpoint() has locals to expose.
        if (bp.localScope == nullptr)
            bp.localScope = cb->makeBreakpointScope().getDynamicObject();

        handleBreakpoint(bp, cb->getName(), result);
    }

    return {};
}

// The argument stays in the callback until the next executeCallback(), which resets it, so
// parameters must be set again before each run. An unknown callback index is ignored.
void MivoJavascriptEngine::setCallbackParameter(int callbackIndex, int parameterIndex, const juce::var& newValue)
{
    if (auto* cb = root->getRootData().callbacks.getObjectPointer(callbackIndex))
        cb->setArgument(parameterIndex, newValue);
}

juce::var MivoJavascriptEngine::callFunction(const juce::var& function, const juce::var::NativeFunctionArgs& args, juce::Result* result)
{
    return callCatchingErrors(function, nullptr, args, result);
}

juce::var MivoJavascriptEngine::callFunctionObject(const juce::DynamicObject& functionObject, const juce::var::NativeFunctionArgs& args, juce::Result* result)
{
    // Only fills the reference parameter. callUnchecked() looks at functionObject first and does
    // not read function when that pointer is set.
    static const juce::var unused;
    return callCatchingErrors(unused, &functionObject, args, result);
}

juce::var MivoJavascriptEngine::callCatchingErrors(const juce::var& function, const juce::DynamicObject* functionObject,
                                                   const juce::var::NativeFunctionArgs& args, juce::Result* result)
{
    // Success is written up front and a handler overwrites it on failure, so result is valid on
    // every path.
    if (result != nullptr)
        *result = juce::Result::ok();

    try
    {
        return callUnchecked(function, functionObject, args);
    }
    catch (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail(message);
    }
    catch (const std::bad_alloc&)
    {
        if (result != nullptr)
            *result = juce::Result::fail(ScriptMemory::outOfMemoryMessage);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr)
            *result = juce::Result::fail(root->buildErrorText(e, "function"));
    }
    catch (Breakpoint& bp)
    {
        handleBreakpoint(bp, "function", result);
    }

    return {};
}

// For callers with their own handling: strings, bad_alloc, Error and Breakpoint all pass through.
juce::var MivoJavascriptEngine::callFunctionUnchecked(const juce::var& function, const juce::var::NativeFunctionArgs& args)
{
    return callUnchecked(function, nullptr, args);
}

juce::var MivoJavascriptEngine::callUnchecked(const juce::var& function, const juce::DynamicObject* functionObject, const juce::var::NativeFunctionArgs& args)
{
    // The previous value is kept because calls can nest: when an inner call ends, the flag must
    // stay true for the outer one that is still running.
    const auto previous = externalCallRunning.exchange(true);
    const auto restore = juce::ScopeGuard{[this, previous] { externalCallRunning = previous; }};

    ExecutionGuard::ScopedDeadline deadline(callbackTimeoutSeconds.load(std::memory_order_relaxed));
    ScriptMemory::ScopedUse memoryInUse(root->memory);
    const RootObject::Scope scope(nullptr, root.get(), root.get());

    if (functionObject != nullptr)
    {
        // The object must be a FunctionObject. Debug builds assert it, and the static_cast below
        // relies on it.
        jassert(dynamic_cast<const RootObject::FunctionObject*>(functionObject) != nullptr);
        return static_cast<const RootObject::FunctionObject*>(functionObject)->invoke(scope, args);
    }

    if (auto* fo = dynamic_cast<RootObject::FunctionObject*>(function.getDynamicObject()))
        return fo->invoke(scope, args);

    if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*>(function.getDynamicObject()))
    {
        auto& thisObject = root->currentThisObject.get();
        const auto previousThis = thisObject;
        // performDynamically() takes no this argument, so the object is swapped into the root for
        // the duration of the call. An undefined this leaves the current one in place.
        const bool setThis = !args.thisObject.isUndefined();

        if (setThis)
            thisObject = args.thisObject;

        // Being a guard, it also puts the old object back when the function throws.
        const auto restoreThis = juce::ScopeGuard{[&] {
            if (setThis)
                root->currentThisObject.get() = previousThis;
        }};

        return f->performDynamically(scope, args.arguments, args.numArguments);
    }

    // A value of neither kind is no error on this path: the caller gets void, and
    // callCatchingErrors() keeps its ok. runInlineFunction() reports a failure for such a value
    // instead.
    return {};
}

// The argument count comes from the function, not the caller, so arguments must point to at least
// getNumParameters() values.
juce::var MivoJavascriptEngine::runInlineFunction(const juce::var& function, const juce::var* arguments, juce::Result* result)
{
    auto* f = dynamic_cast<RootObject::InlineFunction::Object*>(function.getDynamicObject());

    if (f == nullptr)
    {
        if (result != nullptr)
            *result = juce::Result::fail("No valid function");

        return {};
    }

    if (result != nullptr)
        *result = juce::Result::ok();

    const auto cleanUp = [f] {
        f->clearLocals();
        f->currentCall.get() = nullptr;
    };

    try
    {
        ExecutionGuard::ScopedDeadline deadline(callbackTimeoutSeconds.load(std::memory_order_relaxed));
        ScriptMemory::ScopedUse memoryInUse(root->memory);
        return f->performDynamically(RootObject::Scope(nullptr, root.get(), root.get()), arguments, f->getNumParameters());
    }
    catch (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail(message);
    }
    catch (const std::bad_alloc&)
    {
        if (result != nullptr)
            *result = juce::Result::fail(ScriptMemory::outOfMemoryMessage);
    }
    catch (const RootObject::Error& e)
    {
        if (result != nullptr)
            *result = juce::Result::fail(root->buildErrorText(e, f->name));

        cleanUp();
    }
    catch (Breakpoint& bp)
    {
        // The breakpoint is handled before the clean-up, so listeners run while the function still
        // has its locals.
        handleBreakpoint(bp, f->name, result);
        cleanUp();
    }

    return {};
}

void MivoJavascriptEngine::setRootProperty(const juce::Identifier& id, const juce::var& value)
{
    root->setProperty(id, value);
}

void MivoJavascriptEngine::setLazyRootProperty(const juce::Identifier& id, std::function<juce::var()> make)
{
    root->setLazyProperty(id, std::move(make));
}

// apiClasses and apiClassIds are parallel lists: a class and its name share one position, so both
// must grow together. A null class is ignored.
void MivoJavascriptEngine::registerApiClass(ApiClass* apiClass)
{
    if (apiClass == nullptr)
        return;

    auto& data = root->getRootData();
    data.apiClasses.add(apiClass);
    data.apiClassIds.add(apiClass->getObjectName());
}

// Reserves a slot with a null class and stores the maker with that slot's position. The size must
// be read before the add: with 3 classes present, the maker is tied to position 3, which
// add(nullptr) then creates. Code that walks apiClasses must expect such nulls.
void MivoJavascriptEngine::registerLazyApiClass(const juce::Identifier& name, std::function<ApiClass*()> make)
{
    auto& data = root->getRootData();
    data.lazyApiClasses.emplace_back(data.apiClasses.size(), std::move(make));
    data.apiClasses.add(nullptr);
    data.apiClassIds.add(name);
}

// The object is stored as the root property "Globals", which scripts can look up by name, and
// directly in the root data. Both are set here so that they refer to the same object.
void MivoJavascriptEngine::setGlobalStorage(juce::DynamicObject* globalObject)
{
    root->setProperty("Globals", juce::var(globalObject));
    root->getRootData().globals = globalObject;
}

void MivoJavascriptEngine::setCallStackInErrors(bool shouldBeEnabled)
{
    root->callStackEnabled = shouldBeEnabled;
}

// A negative numParameters lists functions of any arity. Those in a namespace carry its name, so f
// in Ui is listed as "Ui.f".
juce::StringArray MivoJavascriptEngine::listInlineFunctions(int numParameters) const
{
    juce::StringArray names;
    auto& data = root->getRootData();

    const auto collect = [&](RootObject::JavascriptNamespace& ns, const juce::String& prefix) {
        for (auto* f : ns.inlineFunctionList)
            if (numParameters < 0 || f->getNumParameters() == numParameters)
                names.add(prefix + f->name.toString());
    };

    // The root data acts as a namespace itself, and its functions are listed without a prefix.
    collect(data, {});

    for (auto* ns : data.namespaces)
        collect(*ns, ns->id.toString() + ".");

    return names;
}

// The order of these calls fixes the index that executeCallback() and setCallbackParameter()
// expect: the first callback added is 0.
void MivoJavascriptEngine::addCallback(const juce::Identifier& name, int numParameters, double bufferDurationMs)
{
    root->getRootData().callbacks.add(new RootObject::Callback(name, numParameters, bufferDurationMs));
}

void MivoJavascriptEngine::addBreakpointListener(Breakpoint::Listener* listener)
{
    breakpointListeners.add(listener);
}

void MivoJavascriptEngine::notifyBreakpointHit(int breakpointIndex)
{
    // An entry may yield null, in which case it is skipped and stays in the list.
    for (auto& l : breakpointListeners)
        if (auto* listener = l.get())
            listener->onBreakpointHit(breakpointIndex);
}

namespace
{
// identifier ( "." identifier | "[" literal "]" )*
bool isPlainNameChain(const juce::String& token)
{
    // "foo.bar[2]" passes, while "foo.bar(2)" ends in the last branch and is refused. Empty text
    // fails the first test, and an exception from the tokeniser also counts as a refusal.
    try
    {
        RootObject::ScriptTokeniser t(token, {});

        if (t.currentType != TokenTypes::identifier)
            return false;

        t.skip();

        while (t.currentType != TokenTypes::eof)
        {
            if (t.matchIf(TokenTypes::dot))
            {
                t.match(TokenTypes::identifier);
            }
            else if (t.matchIf(TokenTypes::openBracket))
            {
                t.match(TokenTypes::literal);
                t.match(TokenTypes::closeBracket);
            }
            else
            {
                return false;
            }
        }

        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

// Evaluates the token to show its value, as in "x: 5". Only plain name chains are let through,
// which keeps calls and assignments from running on a mere hover. Any exception gives an empty
// text.
juce::String MivoJavascriptEngine::getHoverText(const juce::String& token)
{
    if (!isPlainNameChain(token))
        return {};

    try
    {
        RootObject::ScriptParser parser(token, {}, root->getRootData());
        auto e = [&parser] {
            const NodeListMemory::Scope lists(*parser.code);
            return parser.parseExpression();
        }();

        // Calls are impossible in a name chain, but a script function value must not run either.
        const auto value = e->getResult(RootObject::Scope(nullptr, root.get(), root.get()));
        const auto text = ScriptValueHelpers::toText(value);
        // A value whose text is the same as the token would add nothing, so no hover text is
        // shown.
        return text != token ? token + ": " + text : juce::String();
    }
    catch (...)
    {
        return {};
    }
}

void MivoJavascriptEngine::addToTimeLimit(int milliseconds)
{
    root->timeLimit += milliseconds;
}

void MivoJavascriptEngine::stop()
{
    root->timeLimit = 0;
}

bool isSynchronousNotification(const juce::var& value)
{
    if (value.isInt() || value.isInt64())
    {
        // The two codes must be tested before the conversion to bool, which would make 912 true
        // like 911. Other numbers fall through to it: 0 gives false and 5 gives true.
        const auto n = static_cast<juce::int64>(value);

        if (n == 911)
            return true;

        if (n == 912)
            return false;
    }

    return static_cast<bool>(value);
}
} // namespace mivo
