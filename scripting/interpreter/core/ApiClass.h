#pragma once

#include "toolkit/debug/DebugInformation.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mivo
{
/** The native side of a script-visible object: named constants and six tables of native
    functions, one per argument count from 0 to 5. The interpreter resolves a member to a
    constant or a slot once and afterwards calls by slot. Tables are filled in the
    constructor and never change afterwards, so they are read without a lock.
*/
class ApiClass : public juce::ReferenceCountedObject,
                 public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ApiClass>;

    static constexpr int maxFunctions = 60;
    static constexpr int maxArguments = 5;

    using Function0 = juce::var (*)(ApiClass*);
    using Function1 = juce::var (*)(ApiClass*, juce::var);
    using Function2 = juce::var (*)(ApiClass*, juce::var, juce::var);
    using Function3 = juce::var (*)(ApiClass*, juce::var, juce::var, juce::var);
    using Function4 = juce::var (*)(ApiClass*, juce::var, juce::var, juce::var, juce::var);
    using Function5 = juce::var (*)(ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var);

    /** A named value. Shared tables may name a constant by its text alone (a literal that lives as
        long as the table): the pool then gets no identifier for names no script asks for. */
    struct Constant
    {
        juce::Identifier name;
        juce::var value;
        const char* text = nullptr;
    };

    /** The six function tables of a class. Objects that scripts make by the hundred (sounds of
        a selection) share one set built once, see shareFunctions(). */
    struct FunctionTables
    {
        /** Only the slots in use take memory: objects that scripts make by the hundred (sounds of a
            selection) stay small, and the table never holds more than maxFunctions entries. */
        template <typename F>
        struct Table
        {
            /** A name given as an identifier keeps it; one given as a literal keeps only the text,
                so that tables never fill the string pool with names no script asks for. */
            struct Entry
            {
                juce::Identifier name;
                const char* text = nullptr;
                F function = nullptr;
            };

            // An empty name takes its slot (the names after it keep theirs) and is never found.
            void add(const juce::Identifier& id, F f)
            {
                if (f != nullptr && entries.size() < maxFunctions)
                    entries.add({ id, id.isNull() ? nullptr : id.getCharPointer().getAddress(), f });
            }

            void add(const char* name, F f)
            {
                if (f != nullptr && entries.size() < maxFunctions)
                    entries.add({ {}, name != nullptr && *name != 0 ? name : nullptr, f });
            }

            /** The name's text, null for an empty slot or an empty name. */
            const char* text(int slot) const noexcept
            {
                return juce::isPositiveAndBelow(slot, entries.size()) ? entries.getReference(slot).text : nullptr;
            }

            F function(int slot) const noexcept
            {
                return juce::isPositiveAndBelow(slot, entries.size()) ? entries.getReference(slot).function : nullptr;
            }

            juce::Array<Entry> entries;
        };

        Table<Function0> t0;
        Table<Function1> t1;
        Table<Function2> t2;
        Table<Function3> t3;
        Table<Function4> t4;
        Table<Function5> t5;

        void add0(const juce::Identifier& id, Function0 f) { t0.add(id, f); changed(); }
        void add1(const juce::Identifier& id, Function1 f) { t1.add(id, f); changed(); }
        void add2(const juce::Identifier& id, Function2 f) { t2.add(id, f); changed(); }
        void add3(const juce::Identifier& id, Function3 f) { t3.add(id, f); changed(); }
        void add4(const juce::Identifier& id, Function4 f) { t4.add(id, f); changed(); }
        void add5(const juce::Identifier& id, Function5 f) { t5.add(id, f); changed(); }

        /** The same for names given as literals (texts that live as long as the tables). */
        void add0(const char* name, Function0 f) { t0.add(name, f); changed(); }
        void add1(const char* name, Function1 f) { t1.add(name, f); changed(); }
        void add2(const char* name, Function2 f) { t2.add(name, f); changed(); }
        void add3(const char* name, Function3 f) { t3.add(name, f); changed(); }
        void add4(const char* name, Function4 f) { t4.add(name, f); changed(); }
        void add5(const char* name, Function5 f) { t5.add(name, f); changed(); }

        /** The name's text in a table and slot, null for an empty one. */
        const char* getText(int table, int slot) const noexcept;

        /** Slot and argument count of a function, lowest slot first, then fewest arguments; (-1, -1) when absent. */
        void find(const juce::Identifier& id, int& index, int& numArgs) const;

        /** Indexes the names for lookups that hash instead of walking every slot. For tables that
            no longer change (shared ones); an addition drops the index again. */
        void indexNames();

        /** Names these contents: every addition takes a number no table had before, so tables
            with equal serials hold the same functions (a copy keeps its original's until it
            changes). 0 for tables nothing was added to. Call sites key their slot cache on it. */
        juce::uint64 getSerial() const noexcept { return serial; }

    private:
        void renewSerial() noexcept;
        void changed() noexcept { renewSerial(); byName.clear(); }

        struct NamedSlot
        {
            const char* text;
            juce::uint32 hash;
            juce::int16 slot, table;
        };

        juce::uint64 serial = 0;
        std::vector<NamedSlot> byName;
    };

    /** The function tables of a class whose objects all register the same functions in their
        constructor: the first object's tables become the class's, and every later object uses them
        without registering anything. One per class, kept for the process (see sharedTablesOf). */
    class SharedTables
    {
    public:
        SharedTables() = default;
        bool isReady() const noexcept { return state.load(std::memory_order_acquire) == ready; }

    private:
        friend class ApiClass;
        enum State { empty, filling, ready };

        FunctionTables tables;
        std::atomic<int> state { empty };

        JUCE_DECLARE_NON_COPYABLE(SharedTables)
    };

    /** The shared tables of a class. */
    template <class Owner>
    static SharedTables& sharedTablesOf() noexcept
    {
        static SharedTables tables;
        return tables;
    }

    /** Shares the class's tables while it lives, when they are ready (the object's addFunction
        calls are then ignored); otherwise hands the tables the object filled to the class when it
        goes. Put it at the start of the constructor of a class without subclasses that add functions. */
    class ScopedSharedTables
    {
    public:
        ScopedSharedTables(ApiClass& o, SharedTables& s) noexcept : object(o), shared(s) { object.useSharedTables(shared); }
        ~ScopedSharedTables() { object.publishTables(shared); }

    private:
        ApiClass& object;
        SharedTables& shared;
        JUCE_DECLARE_NON_COPYABLE(ScopedSharedTables)
    };

    explicit ApiClass(int numConstants);
    ~ApiClass() override;

    /** An object that uses a shared constant table and shared function tables from the start
        (see shareConstants and shareFunctions): nothing of its own is set up only to be dropped. */
    ApiClass(const Constant* sharedConstants, int numShared, const FunctionTables& sharedFunctions) noexcept;

    /** Stores the constant in the first free entry; nothing when all are taken. */
    void addConstant(const juce::String& name, const juce::var& value);

    /** The same for a name given as a literal: its identifier is made once for all objects. */
    void addConstant(const char* name, const juce::var& value);

    /** The same with an identifier made once: objects made by the hundred skip the string pool. */
    void addNamedConstant(const juce::Identifier& name, const juce::var& value);

    /** The same for a literal (a text that lives as long as the program): only the text is kept,
        and no identifier is made unless someone asks for the constant's name. */
    void addLiteralConstant(const char* literal, const juce::var& value);

    void addFunction0(const juce::Identifier& id, Function0 f);
    void addFunction1(const juce::Identifier& id, Function1 f);
    void addFunction2(const juce::Identifier& id, Function2 f);
    void addFunction3(const juce::Identifier& id, Function3 f);
    void addFunction4(const juce::Identifier& id, Function4 f);
    void addFunction5(const juce::Identifier& id, Function5 f);

    /** The same for a name given as a literal: its identifier is made once for all objects, and
        not at all for an object that uses a shared table. */
    void addFunction0(const char* name, Function0 f);
    void addFunction1(const char* name, Function1 f);
    void addFunction2(const char* name, Function2 f);
    void addFunction3(const char* name, Function3 f);
    void addFunction4(const char* name, Function4 f);
    void addFunction5(const char* name, Function5 f);

    /** Slot and argument count of a function, lowest slot first, then fewest arguments; (-1, -1) when absent. */
    void findFunction(const juce::Identifier& id, int& index, int& numArgs) const;

    /** The serial of the function tables in use (see FunctionTables::getSerial). */
    juce::uint64 getFunctionTableSerial() const noexcept { return functions->getSerial(); }

    /** Calls a slot; out-of-range slots or counts answer void. Texts thrown by the function pass through. */
    juce::var callFunction(int index, const juce::var* args, int numArgs);

    /** The same, moving the values into the call instead of copying them: they are left void.
        For callers whose values are temporaries made for this call. */
    juce::var callFunctionTakingArguments(int index, juce::var* args, int numArgs);

    /** The same with the values where they live: each parameter is copied straight from its
        place. For callers that read their arguments in place. */
    juce::var callFunctionWithValuesAt(int index, const juce::var* const* args, int numArgs);

    int getConstantIndex(const juce::Identifier& id) const;
    juce::Identifier getConstantName(int index) const;
    juce::var getConstantByIndex(int index) const;
    int getNumConstants() const noexcept { return numConstants; }

    /** True for the functions whose result depends on their arguments alone. */
    bool isConstantFoldable(const juce::Identifier& functionName) const noexcept;

    /** Remembers, once, the script object behind a function handed to this object. */
    void addReferencedObject(const juce::var& functionValue);
    juce::var getReferencedObjects() const;

    /** The lock that the script's readLock and writeLock statements take for this object, made
        on first use: objects no script locks (most of them) carry no mutex and event. */
    juce::ReadWriteLock& getApiLock();

    /** True when given is at least expected; otherwise reports "Call to x - Too few arguments: ...". */
    static bool checkArgumentCount(const juce::String& callName, int given, int expected);

    /** Index of the first undefined argument (reported), -1 when none. */
    static int findUndefinedArgument(const juce::Array<juce::var>& args);

    // DebugableObjectBase
    juce::String getNameText() const override { return getObjectName().toString(); }
    bool isShownInWatchTable() const override { return false; }
    int getNumChildren() const override { return numConstants; }

    /** The constant as an entry: "%PARENT%." + its name, its text as value, neither watched nor offered. */
    DebugInformationBase* getChild(int index) override;
    void collectFunctionNames(juce::Array<juce::Identifier>& names) const override;
    void collectPropertyNames(juce::Array<juce::Identifier>& names) const override;
    juce::var getPropertyValue(int index) const override { return getConstantByIndex(index); }

protected:
    /** Uses a table of constants that every object of the class shares (it must outlive them, and
        is never written through this object: further addConstant calls are ignored). */
    void shareConstants(const Constant* table, int numShared) noexcept;

    /** Uses function tables that every object of the class shares (they must outlive them);
        further addFunction calls are ignored. */
    void shareFunctions(const FunctionTables& shared) noexcept
    {
        functions = &shared;
        functionsShared = true;
        ownFunctions.reset();
    }

    /** Uses the class's tables when they are ready (true; later addFunction calls are ignored). */
    bool useSharedTables(const SharedTables& shared) noexcept;

    /** Makes the tables this object filled the class's, when the class has none yet. */
    void publishTables(SharedTables& shared);

    /** Names the functions whose result depends on their arguments alone, by texts that outlive
        the object (literals): the names need not be identifiers to be compared. */
    void setConstantFoldableNames(const char* const* texts, int numTexts) noexcept
    {
        constantFoldableTexts = texts;
        numConstantFoldable = texts != nullptr ? juce::jmax(0, numTexts) : 0;
    }

private:
    const char* const* constantFoldableTexts = nullptr;
    int numConstantFoldable = 0;


    /** Calls a slot with the parameters a(0) .. a(numArgs - 1). */
    template <typename ArgumentAt>
    juce::var callSlot(int index, int numArgs, ArgumentAt a);

    std::atomic<juce::ReadWriteLock*> apiLock { nullptr };
    juce::Array<juce::WeakReference<DebugableObjectBase>> referencedObjects;

    /** The tables this object fills, made by its first addFunction call. */
    FunctionTables& getOwnFunctions();

    std::unique_ptr<FunctionTables> ownFunctions;
    const FunctionTables* functions;
    bool functionsShared = false;

    // Room for a few constants inside the object, constructed only as far as the class asks:
    // objects that scripts make by the hundred have none of their own.
    // Exactly as many as asked for, apart from the object: most objects (every interface
    // component) have none, and a room kept in each would stay empty.
    int numConstants;
    Constant* constants;
    std::unique_ptr<Constant[]> ownConstants;
    bool constantsShared = false;

    JUCE_DECLARE_NON_COPYABLE(ApiClass)
};
} // namespace mivo
