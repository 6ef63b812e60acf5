/*
 * Keeps an object's constants and native functions and carries out the calls scripts make to them.
 * A name is looked up once, giving a constant index or a slot plus argument count, and the three
 * call methods all end in callSlot with these numbers. Constants and tables belong either to the
 * object or to its class; once shared, further additions are ignored. A class shares its functions
 * by trying useSharedTables, adding its functions, then calling publishTables, in that order. The
 * object's lock and the state of the shared tables are atomic because several threads may reach
 * them at once.
 */
#include "scripting/interpreter/core/ApiClass.h"

#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "toolkit/identifiers/LiteralIdentifiers.h"
#include "toolkit/text/TextBytes.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace mivo
{
namespace
{
// One empty set stands in for every object that has added no functions, so the functions pointer
// is never null and lookups need no test for it.
const ApiClass::FunctionTables& noFunctions()
{
    static const ApiClass::FunctionTables none;
    return none;
}

// An entry is taken when it has either form of name. One stored under a null identifier still
// counts as free, and the next addition overwrites it.
bool isNamed(const ApiClass::Constant& c) noexcept
{
    return ! c.name.isNull() || c.text != nullptr;
}

/** The constant's name as an identifier, made only now for a name kept as text. */
juce::Identifier nameOf(const ApiClass::Constant& c)
{
    return c.name.isNull() && c.text != nullptr ? juce::Identifier(c.text) : c.name;
}

ApiClass::Constant* firstFree(ApiClass::Constant* constants, int numConstants) noexcept
{
    for (int i = 0; i < numConstants; ++i)
        if (! isNamed(constants[i]))
            return constants + i;

    return nullptr;
}
} // namespace

// A negative count becomes 0. numConstants must stay declared before ownConstants, whose size is
// read from it; constants is set in the body because ownConstants is initialised after it.
ApiClass::ApiClass(int numConstantsToUse)
    : functions(&noFunctions()), numConstants(juce::jmax(0, numConstantsToUse)),
      constants(nullptr), ownConstants(numConstants > 0 ? new Constant[(size_t) numConstants] : nullptr)
{
    constants = ownConstants.get();
}

// The const_cast only lets one pointer serve both own and shared tables. constantsShared keeps the
// add methods from writing through it.
ApiClass::ApiClass(const Constant* sharedConstants, int numShared, const FunctionTables& sharedFunctions) noexcept
    : functions(&sharedFunctions), functionsShared(true), numConstants(juce::jmax(0, numShared)),
      constants(const_cast<Constant*>(sharedConstants)), constantsShared(true)
{
}

// The lock is a raw pointer inside an atomic, so it is deleted by hand. No thread may still hold
// it when the object goes.
ApiClass::~ApiClass()
{
    referencedObjects.clear();
    delete apiLock.load();
}

juce::ReadWriteLock& ApiClass::getApiLock()
{
    auto* lock = apiLock.load(std::memory_order_acquire);

    if (lock == nullptr)
    {
        auto fresh = std::make_unique<juce::ReadWriteLock>();

        // When two threads get here together, one installs its lock. The other's exchange fails
        // and loads the installed pointer into lock, and its own unused one is freed by fresh, so
        // both return the same lock.
        if (apiLock.compare_exchange_strong(lock, fresh.get(), std::memory_order_acq_rel))
            lock = fresh.release();
    }

    return *lock;
}

void ApiClass::addConstant(const juce::String& name, const juce::var& value)
{
    addNamedConstant(juce::Identifier(name), value);
}

void ApiClass::addConstant(const char* name, const juce::var& value)
{
    addNamedConstant(LiteralIdentifiers::get(name), value);
}

// Constants added earlier are dropped with ownConstants, and indexes refer to the shared table
// from here on.
void ApiClass::shareConstants(const Constant* table, int numShared) noexcept
{
    ownConstants.reset();
    constants = const_cast<Constant*>(table);
    numConstants = juce::jmax(0, numShared);
    constantsShared = true;
}

void ApiClass::addNamedConstant(const juce::Identifier& name, const juce::var& value)
{
    if (constantsShared)
        return;

    // Entries fill in order, so the index follows the order of the calls. Names are not compared:
    // a name added twice takes two entries, and getConstantIndex answers the first.
    if (auto* c = firstFree(constants, numConstants))
    {
        c->name = name;
        c->value = value;
    }
}

void ApiClass::addLiteralConstant(const char* literal, const juce::var& value)
{
    // An empty literal is refused because its non-null text would make the entry count as taken.
    // Only the pointer is stored, so the text must outlive the object.
    if (constantsShared || literal == nullptr || *literal == 0)
        return;

    if (auto* c = firstFree(constants, numConstants))
    {
        c->text = literal;
        c->value = value;
    }
}

// Moves the object from the common empty set to one of its own on the first addition. The callers
// test functionsShared first; without that, an addition would detach the object from its class's
// tables.
ApiClass::FunctionTables& ApiClass::getOwnFunctions()
{
    if (ownFunctions == nullptr)
    {
        ownFunctions = std::make_unique<FunctionTables>();
        functions = ownFunctions.get();
    }

    return *ownFunctions;
}

// The slot is the position within the table for that argument count, so the first function added
// with one argument and the first with two are both slot 0. A call therefore needs both numbers.
void ApiClass::addFunction0(const juce::Identifier& id, Function0 f) { if (!functionsShared) getOwnFunctions().add0(id, f); }
void ApiClass::addFunction1(const juce::Identifier& id, Function1 f) { if (!functionsShared) getOwnFunctions().add1(id, f); }
void ApiClass::addFunction2(const juce::Identifier& id, Function2 f) { if (!functionsShared) getOwnFunctions().add2(id, f); }
void ApiClass::addFunction3(const juce::Identifier& id, Function3 f) { if (!functionsShared) getOwnFunctions().add3(id, f); }
void ApiClass::addFunction4(const juce::Identifier& id, Function4 f) { if (!functionsShared) getOwnFunctions().add4(id, f); }
void ApiClass::addFunction5(const juce::Identifier& id, Function5 f) { if (!functionsShared) getOwnFunctions().add5(id, f); }

void ApiClass::FunctionTables::renewSerial() noexcept
{
    static std::atomic<juce::uint64> lastSerial { 0 };
    // One counter serves all tables of the process and is raised before use: the first number is
    // 1, and 0 remains for tables without additions. Being atomic, it gives objects built on
    // different threads different numbers.
    serial = ++lastSerial;
}

void ApiClass::addFunction0(const char* name, Function0 f) { if (!functionsShared) getOwnFunctions().add0(name, f); }
void ApiClass::addFunction1(const char* name, Function1 f) { if (!functionsShared) getOwnFunctions().add1(name, f); }
void ApiClass::addFunction2(const char* name, Function2 f) { if (!functionsShared) getOwnFunctions().add2(name, f); }
void ApiClass::addFunction3(const char* name, Function3 f) { if (!functionsShared) getOwnFunctions().add3(name, f); }
void ApiClass::addFunction4(const char* name, Function4 f) { if (!functionsShared) getOwnFunctions().add4(name, f); }
void ApiClass::addFunction5(const char* name, Function5 f) { if (!functionsShared) getOwnFunctions().add5(name, f); }

// Tables still being filled count as not ready, and the object then registers its own functions.
// The acquire in isReady pairs with the release in publishTables, so tables seen as ready are seen
// complete.
bool ApiClass::useSharedTables(const SharedTables& shared) noexcept
{
    if (! shared.isReady())
        return false;

    shareFunctions(shared.tables);
    return true;
}

void ApiClass::publishTables(SharedTables& shared)
{
    // An object that added nothing leaves the state empty, so a later one can still provide the
    // tables.
    if (functionsShared || ownFunctions == nullptr)
        return;

    // Objects made on two threads at once: the first one's tables win, the other keeps its own.
    int expected = SharedTables::empty;

    if (! shared.state.compare_exchange_strong(expected, SharedTables::filling, std::memory_order_acq_rel))
        return;

    // The order matters: names are indexed after the tables have arrived, and ready is stored
    // last, as other threads may read the tables from that moment. This object's own set has been
    // moved from, so it must switch to the shared one. The serial moves along, which keeps slots
    // cached under it valid.
    shared.tables = std::move(*ownFunctions);
    shared.tables.indexNames();
    shared.state.store(SharedTables::ready, std::memory_order_release);
    shareFunctions(shared.tables);
}

const char* ApiClass::FunctionTables::getText(int table, int slot) const noexcept
{
    switch (table)
    {
        case 0: return t0.text(slot);
        case 1: return t1.text(slot);
        case 2: return t2.text(slot);
        case 3: return t3.text(slot);
        case 4: return t4.text(slot);
        default: return t5.text(slot);
    }
}

namespace
{
// The first text may be null, as for an empty slot; the second must not be.
bool sameText(const char* a, const char* b) noexcept
{
    // The first characters tell most names apart without a call.
    return a == b || (a != nullptr && *a == *b && std::strcmp(a, b) == 0);
}

} // namespace

void ApiClass::FunctionTables::indexNames()
{
    const auto numNames = (size_t) (t0.entries.size() + t1.entries.size() + t2.entries.size() + t3.entries.size()
                                    + t4.entries.size() + t5.entries.size());

    // Open addressing, at most two thirds full (not a power of two: the table lives as long as
    // the class, and a rounded size would take up to twice the room); built in one walk where
    // sorting the names took a comparison of texts for most pairs it met.
    const auto numSlots = numNames + numNames / 2 + 1;
    // The extra slot leaves at least one free, even without names (0 + 0 + 1), and a free slot is
    // what ends the search in find. Ten names get 10 + 5 + 1 = 16 slots.
    byName.assign(numSlots, NamedSlot { nullptr, 0, -1, -1 });

    // A name in several slots or tables is found where the walk over the slots meets it first:
    // the lowest slot, then the fewest arguments.
    const auto addNames = [this, numSlots](const auto& t, int table) {
        for (int slot = 0; slot < t.entries.size(); ++slot)
        {
            const auto* text = t.entries.getReference(slot).text;

            if (text == nullptr)
                continue;

            const auto hash = shortTextHash(text);
            auto i = (size_t) hash % numSlots;

            // Steps on from the hashed slot, wrapping at the end, until it meets a free slot or
            // the same name. The hash is compared first to spare most text comparisons.
            for (; byName[i].text != nullptr; i = i + 1 == numSlots ? 0 : i + 1)
                if (byName[i].hash == hash && std::strcmp(byName[i].text, text) == 0)
                    break;

            auto& entry = byName[i];

            // The tables are added by argument count, so a later one may hold the name in a lower
            // slot: found with one argument in slot 3 and with two in slot 1, the entry becomes
            // slot 1, table 2.
            if (entry.text == nullptr || slot < entry.slot || (slot == entry.slot && table < entry.table))
                entry = { text, hash, (juce::int16) slot, (juce::int16) table };
        }
    };

    addNames(t0, 0);
    addNames(t1, 1);
    addNames(t2, 2);
    addNames(t3, 3);
    addNames(t4, 4);
    addNames(t5, 5);
}

void ApiClass::FunctionTables::find(const juce::Identifier& id, int& index, int& numArgs) const
{
    index = -1;
    numArgs = -1;

    if (id.isNull())
        return;

    const auto* key = id.getCharPointer().getAddress();

    // indexNames leaves at least one slot, so indexed tables always take this path, even without
    // names. A name missing from the index is absent, and the walk below is skipped.
    if (! byName.empty())
    {
        const auto hash = shortTextHash(key);
        const auto numSlots = byName.size();

        for (auto i = (size_t) hash % numSlots; byName[i].text != nullptr; i = i + 1 == numSlots ? 0 : i + 1)
        {
            if (byName[i].hash == hash && std::strcmp(byName[i].text, key) == 0)
            {
                index = byName[i].slot;
                numArgs = byName[i].table;
                return;
            }
        }

        return;
    }

    const int numSlots = juce::jmax(t0.entries.size(), t1.entries.size(), t2.entries.size(),
                                    juce::jmax(t3.entries.size(), t4.entries.size(), t5.entries.size()));

    // Slots outside, tables inside: this gives the same preference as the index, so a name
    // resolves alike before and after the tables are shared. Changing one order means changing
    // both.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (int table = 0; table <= maxArguments; ++table)
        {
            if (sameText(getText(table, slot), key))
            {
                index = slot;
                numArgs = table;
                return;
            }
        }
    }
}

void ApiClass::findFunction(const juce::Identifier& id, int& index, int& numArgs) const
{
    functions->find(id, index, numArgs);
}

// The callable decides how parameters are handed over: copied, moved or read through a pointer. It
// runs only for a function that exists, so a call to an unused slot moves nothing out of the
// caller's values. The caller must supply at least numArgs values; this is not checked here.
template <typename ArgumentAt>
juce::var ApiClass::callSlot(int index, int numArgs, ArgumentAt a)
{
    if (!juce::isPositiveAndBelow(index, maxFunctions))
        return {};

    switch (numArgs)
    {
        case 0: return functions->t0.function(index) != nullptr ? functions->t0.function(index)(this) : juce::var();
        case 1: return functions->t1.function(index) != nullptr ? functions->t1.function(index)(this, a(0)) : juce::var();
        case 2: return functions->t2.function(index) != nullptr ? functions->t2.function(index)(this, a(0), a(1)) : juce::var();
        case 3: return functions->t3.function(index) != nullptr ? functions->t3.function(index)(this, a(0), a(1), a(2)) : juce::var();
        case 4: return functions->t4.function(index) != nullptr ? functions->t4.function(index)(this, a(0), a(1), a(2), a(3)) : juce::var();
        case 5: return functions->t5.function(index) != nullptr ? functions->t5.function(index)(this, a(0), a(1), a(2), a(3), a(4)) : juce::var();
        default: return {};
    }
}

juce::var ApiClass::callFunction(int index, const juce::var* args, int numArgs)
{
    return callSlot(index, numArgs, [args](int i) -> const juce::var& { return args[i]; });
}

juce::var ApiClass::callFunctionTakingArguments(int index, juce::var* args, int numArgs)
{
    // By-value parameters are move-constructed from the values: no copies through their types.
    return callSlot(index, numArgs, [args](int i) -> juce::var&& { return std::move(args[i]); });
}

// Takes an array of pointers, none of which may be null for the arguments the slot reads.
juce::var ApiClass::callFunctionWithValuesAt(int index, const juce::var* const* args, int numArgs)
{
    return callSlot(index, numArgs, [args](int i) -> const juce::var& { return *args[i]; });
}

int ApiClass::getConstantIndex(const juce::Identifier& id) const
{
    if (id.isNull())
        return -1;

    const auto* key = id.getCharPointer().getAddress();

    for (int i = 0; i < numConstants; ++i)
    {
        const auto& c = constants[i];

        // The first bytes tell most texts apart without a call.
        if (c.name.isNull() ? (c.text != nullptr && c.text[0] == key[0] && std::strcmp(c.text, key) == 0) : c.name == id)
            return i;
    }

    return -1;
}

juce::Identifier ApiClass::getConstantName(int index) const
{
    return juce::isPositiveAndBelow(index, numConstants) ? nameOf(constants[index]) : juce::Identifier();
}

// Compares by text with the list given to setConstantFoldableNames. Without such a list every
// function answers false.
bool ApiClass::isConstantFoldable(const juce::Identifier& functionName) const noexcept
{
    if (functionName.isNull())
        return false;

    const auto* key = functionName.getCharPointer().getAddress();

    for (int i = 0; i < numConstantFoldable; ++i)
        if (std::strcmp(constantFoldableTexts[i], key) == 0)
            return true;

    return false;
}

juce::var ApiClass::getConstantByIndex(int index) const
{
    return juce::isPositiveAndBelow(index, numConstants) ? constants[index].value : juce::var();
}

void ApiClass::addReferencedObject(const juce::var& functionValue)
{
    // Values without an object, or whose object is of another kind, are ignored. The list holds
    // weak references, so remembering an object does not keep it alive.
    auto* d = dynamic_cast<DebugableObjectBase*>(functionValue.getObject());

    if (d == nullptr)
        return;

    for (auto& r : referencedObjects)
        if (r.get() == d)
            return;

    referencedObjects.add(d);
}

juce::var ApiClass::getReferencedObjects() const
{
    juce::Array<juce::var> list;

    // Objects deleted since they were added read as null and are left out. The returned values
    // hold counted references and keep the others alive.
    for (auto& r : referencedObjects)
        if (auto* o = dynamic_cast<juce::ReferenceCountedObject*>(r.get()))
            list.add(juce::var(o));

    return list;
}

// Only too few arguments are reported; extra ones pass.
bool ApiClass::checkArgumentCount(const juce::String& callName, int given, int expected)
{
    if (given >= expected)
        return true;

    reportScriptError("Call to " + callName + " - Too few arguments: " + juce::String(given) + ", (Expected: "
                      + juce::String(expected) + ")");
    return false;
}

int ApiClass::findUndefinedArgument(const juce::Array<juce::var>& args)
{
    for (int i = 0; i < args.size(); ++i)
    {
        if (args.getReference(i).isUndefined())
        {
            reportScriptError("Argument " + juce::String(i) + " is undefined!");
            return i;
        }
    }

    return -1;
}

void ApiClass::collectFunctionNames(juce::Array<juce::Identifier>& names) const
{
    names.ensureStorageAllocated(456);

    // Identifiers only here, for the editor: the tables keep literal names as text.
    for (int slot = 0; slot < maxFunctions; ++slot)
        for (int table = 0; table <= maxArguments; ++table)
            if (auto* text = functions->getText(table, slot))
                names.add(juce::Identifier(text));

    // The order is case-sensitive, so "Zoom" comes before "abs". A name present in several tables
    // is listed once for each.
    std::sort(names.begin(), names.end(), [](const juce::Identifier& a, const juce::Identifier& b) {
        return a.toString().compare(b.toString()) < 0;
    });
}

// Makes a new entry on each call, with the value's text as it is at that moment. An index out of
// range answers null.
DebugInformationBase* ApiClass::getChild(int index)
{
    if (! juce::isPositiveAndBelow(index, numConstants))
        return nullptr;

    auto* info = new SettableDebugInfo();
    info->insertText = "%PARENT%." + nameOf(constants[index]).toString();
    info->value = ScriptValueHelpers::toText(constants[index].value);
    info->shownInWatchTable = false;
    info->offeredForAutocomplete = false;
    return info;
}

// Skips entries not yet filled, which getNumConstants and getNumChildren do count, so this list
// can be shorter than those numbers.
void ApiClass::collectPropertyNames(juce::Array<juce::Identifier>& names) const
{
    for (int i = 0; i < numConstants; ++i)
        if (isNamed(constants[i]))
            names.add(nameOf(constants[i]));
}
} // namespace mivo
