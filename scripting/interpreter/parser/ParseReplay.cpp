/*
 * Records what one parse of a long script text built as a flat list of integers plus side lists of
 * names, values and deferred bodies, and builds the same tree from that list for a later
 * compilation of the text. parseWholeText picks between a plain parse, a parse with a recording
 * and a replay; finishRecording then has RecordWriter turn the recording into a record and
 * publishes it on the token stream. RecordWriter and Replay walk the same fields in the same order
 * with no lengths or tags between them, so a change to one needs its mirror in the other. Objects
 * outside the tree are written as positions in the root's tables, and getReplayKey decides whether
 * those tables match. Unrecordable ends a writing and Mismatch ends a replay; neither leaves this
 * code, and a parse takes the place of a replay that stopped.
 */
#include "scripting/interpreter/parser/ParseReplay.h"

#include <cstring>
#include <typeinfo>

namespace mivo
{
using Parser = RootObject::ScriptParser;
using RO = RootObject;

namespace recordedParse
{
/** The node types a record builds; every other type makes a text unrecordable. */
enum Kind : juce::int32
{
    // Zero stands for a missing child: the writer puts it alone, with no position or height after
    // it. The numbers go into records and also serve as bit positions in statementKinds.
    noNode,
    plainStatementNode,
    plainExpressionNode,
    blockNode,
    ifStatementNode,
    switchStatementNode,
    loopNode,
    iteratorNameNode,
    returnStatementNode,
    breakStatementNode,
    continueStatementNode,
    lockStatementNode,
    varStatementNode,
    globalVarStatementNode,
    constVarStatementNode,
    registerVarStatementNode,
    localVarStatementNode,
    callbackLocalStatementNode,
    literalNode,
    unqualifiedNameNode,
    constReferenceNode,
    registerNameNode,
    globalReferenceNode,
    localReferenceNode,
    callbackParameterReferenceNode,
    callbackLocalReferenceNode,
    arraySubscriptNode,
    dotOperatorNode,
    assignmentNode,
    selfAssignmentNode,
    postAssignmentNode,
    conditionalNode,
    isDefinedTestNode,
    objectDeclarationNode,
    arrayDeclarationNode,
    apiConstantNode,
    apiCallNode,
    binaryOperatorNode,
    functionCallNode,
    inlineCallNode,
    parameterReferenceNode,
    functionWithCaptureNode,
    // Doubles as KindTable's answer for a type that can't be recorded, so it has to stay last.
    numKinds
};

// How a literal's value stands in the record.
enum LiteralKind : juce::int32
{
    // Written ahead of a literal's content. Replay tests for this one directly before it falls
    // back to literalValue().
    plainValue,
    functionValue,
    inlineFunctionValue
};

/** The kind of a node by its exact type; the type's identity is looked up once per type. */
class KindTable
{
public:
    Kind of(const RO::Statement& s)
    {
        // typeid on the reference gives the dynamic type, so a class derived from a listed one is
        // not taken for its base.
        const auto* type = &typeid(s);

        // Open addressing on the type's address: a long text asks once per node.
        for (auto i = (reinterpret_cast<std::uintptr_t>(type) >> 4) & (numSlots - 1);; i = (i + 1) & (numSlots - 1))
        {
            // The shift drops the lowest address bits, which tend to be alike between types. For
            // an address of 0x1230 it leaves 0x123, and the mask of 127 makes that slot 35; if
            // another type sits there, 36 is tried next, and after 127 comes 0.
            auto& slot = slots[i];

            if (slot.type == type)
                return slot.kind;

            // Entries are never removed, so the first empty slot on the way proves that the type
            // hasn't been asked for yet.
            if (slot.type == nullptr)
            {
                slot.type = type;
                // The first node of a type settles the answer for that type, a numKinds answer
                // included, so find() runs once for it.
                slot.kind = find(*type, s);
                return slot.kind;
            }
        }
    }

private:
    // More than twice as many as there are node types.
    static constexpr size_t numSlots = 128;

    // A null type marks a free slot. The search in of() ends at a match or a free slot, so the
    // table must never fill up.
    struct Slot
    {
        const std::type_info* type = nullptr;
        Kind kind = noNode;
    };

    Slot slots[numSlots];

    static Kind find(const std::type_info& t, const RO::Statement& s)
    {
        using IF = RO::InlineFunction;

        // Built on each call, which is cheap enough because of() keeps the answer per type. A new
        // node type needs an entry here, a case in RecordWriter::node and one in
        // Replay::buildOwned.
        const std::pair<const std::type_info*, Kind> types[] = {
            { &typeid(RO::Statement), plainStatementNode },
            { &typeid(RO::Expression), plainExpressionNode },
            { &typeid(RO::BlockStatement), blockNode },
            { &typeid(RO::IfStatement), ifStatementNode },
            { &typeid(RO::SwitchStatement), switchStatementNode },
            { &typeid(RO::LoopStatement), loopNode },
            { &typeid(RO::LoopStatement::IteratorName), iteratorNameNode },
            { &typeid(RO::ReturnStatement), returnStatementNode },
            { &typeid(RO::BreakStatement), breakStatementNode },
            { &typeid(RO::ContinueStatement), continueStatementNode },
            { &typeid(RO::LockStatement), lockStatementNode },
            { &typeid(RO::VarStatement), varStatementNode },
            { &typeid(RO::GlobalVarStatement), globalVarStatementNode },
            { &typeid(RO::ConstVarStatement), constVarStatementNode },
            { &typeid(RO::RegisterVarStatement), registerVarStatementNode },
            { &typeid(RO::LocalVarStatement), localVarStatementNode },
            { &typeid(RO::CallbackLocalStatement), callbackLocalStatementNode },
            { &typeid(RO::LiteralValue), literalNode },
            { &typeid(RO::UnqualifiedName), unqualifiedNameNode },
            { &typeid(RO::ConstReference), constReferenceNode },
            { &typeid(RO::RegisterName), registerNameNode },
            { &typeid(RO::GlobalReference), globalReferenceNode },
            { &typeid(RO::LocalReference), localReferenceNode },
            { &typeid(RO::CallbackParameterReference), callbackParameterReferenceNode },
            { &typeid(RO::CallbackLocalReference), callbackLocalReferenceNode },
            { &typeid(RO::ArraySubscript), arraySubscriptNode },
            { &typeid(RO::DotOperator), dotOperatorNode },
            { &typeid(RO::Assignment), assignmentNode },
            { &typeid(RO::SelfAssignment), selfAssignmentNode },
            { &typeid(RO::PostAssignment), postAssignmentNode },
            { &typeid(RO::ConditionalOp), conditionalNode },
            { &typeid(RO::IsDefinedTest), isDefinedTestNode },
            { &typeid(RO::ObjectDeclaration), objectDeclarationNode },
            { &typeid(RO::ArrayDeclaration), arrayDeclarationNode },
            { &typeid(RO::ApiConstant), apiConstantNode },
            { &typeid(RO::ApiCall), apiCallNode },
            { &typeid(RO::FunctionCall), functionCallNode },
            { &typeid(IF::FunctionCall), inlineCallNode },
            { &typeid(IF::ParameterReference), parameterReferenceNode },
            { &typeid(RO::AnonymousFunctionWithCapture), functionWithCaptureNode },
        };

        // Compares the type_info objects themselves, not their addresses, so two descriptions of
        // one type still match. In of() they would merely take two slots.
        for (auto& e : types)
            if (*e.first == t)
                return e.second;

        // The operators' classes are createBinaryOperator's own, which builds them again by token.
        if (auto* op = dynamic_cast<const RO::BinaryOperatorBase*>(&s); op != nullptr && TokenTypes::numberOf(op->operation) >= 0)
            return binaryOperatorNode;

        // Not an error yet: RecordWriter::node turns this into Unrecordable when such a node is
        // really part of the tree.
        return numKinds;
    }
};

// The kinds that are no expressions, as bits: asked once per expression a replay builds.
constexpr juce::uint64 statementKinds = (1ull << plainStatementNode) | (1ull << blockNode) | (1ull << ifStatementNode)
                                        | (1ull << switchStatementNode) | (1ull << loopNode) | (1ull << returnStatementNode)
                                        | (1ull << breakStatementNode) | (1ull << continueStatementNode) | (1ull << lockStatementNode)
                                        | (1ull << globalVarStatementNode) | (1ull << constVarStatementNode)
                                        | (1ull << registerVarStatementNode) | (1ull << callbackLocalStatementNode);

// Each kind needs its own bit in a 64 bit mask, and a shift by 64 or more is undefined.
static_assert(numKinds < 64);

// Tells whether a node just built may be cast to Expression. varStatementNode,
// localVarStatementNode and iteratorNameNode have no bit in statementKinds, so they count as
// expressions here. A new kind that is no expression must be added to the mask, or
// buildExpressionOwned will cast it wrongly.
inline bool isExpressionKind(juce::int32 k) noexcept
{
    // The range tests come first since the shift is undefined for a negative count.
    // plainStatementNode is 1 and its bit is set, which gives false; plainExpressionNode is 2 and
    // its bit is clear, which gives true.
    return k > noNode && k < numKinds && ((statementKinds >> k) & 1) == 0;
}

// Thrown by RecordWriter when the tree holds something a replay couldn't build again.
// finishRecording catches it and publishes a failed record in its place.
struct Unrecordable
{
};

// Thrown by Replay when a number in the record doesn't fit the list or table it points into.
// parseWholeText catches it and parses the text.
struct Mismatch
{
};

constexpr juce::uint64 keyStart = 14695981039346656037ull;

// Mixes one number into the key. The result depends on the order of the calls, which is wanted:
// the same names in another order would shift the indexes a record holds.
void addToKey(juce::uint64& key, juce::uint64 v) noexcept
{
    key ^= v;
    // Wraps modulo 2 to the 64. The factor is odd, so two different keys stay different through
    // the multiplication.
    key *= 1099511628211ull;
}

// juce pools the text of identifiers, so equal names share one address and the address can stand
// for the name. This makes a key meaningful within the running process and nowhere else.
void addNameToKey(juce::uint64& key, const juce::Identifier& name) noexcept
{
    addToKey(key, static_cast<juce::uint64>(reinterpret_cast<std::uintptr_t>(name.getCharPointer().getAddress())));
}
} // namespace recordedParse

using namespace recordedParse;

Parser::~ScriptParser() = default;

// Sums up the state a parse starts from. Records refer to namespaces, constants, registers, inline
// functions, callbacks and API classes by position, so the names in these tables and their order
// go in. It has to be taken before the parse adds anything to the tables, both when recording and
// when looking for a match.
juce::uint64 Parser::getReplayKey()
{
    auto key = getEnvironmentKey();

    const auto addNamespace = [&key](const JavascriptNamespace& ns) {
        addNameToKey(key, ns.id);

        for (const auto& c : ns.constants)
            addNameToKey(key, c.name);

        // The small numbers between the lists mark where one ends. Without them, a name that moved
        // from the end of the constants to the start of the next list would leave the key as it
        // was.
        addToKey(key, 1);

        for (auto* f : ns.inlineFunctionList)
        {
            addNameToKey(key, f->name);

            for (const auto& p : f->parameterNames)
                addNameToKey(key, p);

            // Follows the parameter names and so closes their list too. An inline function that
            // already has a body, parsed or deferred, differs from one that is just declared.
            addToKey(key, f->body != nullptr || f->deferredBody != nullptr ? 3 : 2);
        }

        for (int i = 0; i < ns.registerSlots.getNumUsedRegisters(); ++i)
            addNameToKey(key, ns.registerSlots.getRegisterId(i));

        addToKey(key, 4);
    };

    // The root is a namespace itself and goes first, then the named ones in table order, the order
    // namespaceIndex counts in.
    addNamespace(rootData);

    for (auto* ns : rootData.namespaces)
        addNamespace(*ns);

    for (auto* cb : rootData.callbacks)
    {
        addNameToKey(key, cb->getName());
        // The parameter count matters for reading as well: the writer puts a callback's parameter
        // names without a count, and the replay takes the count from its own callback.
        addToKey(key, static_cast<juce::uint64>(cb->getNumParameters()));

        for (const auto& l : cb->locals)
            addNameToKey(key, l.name);
    }

    addToKey(key, 5);

    // One number per class, so the size of the table goes in along with which of its entries exist
    // already. An entry still null gives 6.
    for (int i = 0; i < rootData.apiClasses.size(); ++i)
        addToKey(key, rootData.apiClasses.getObjectPointerUnchecked(i) != nullptr ? 7 : 6);

    // Names alone go in; the values of the properties don't affect the key.
    for (const auto& p : rootData.owner->getProperties())
        addNameToKey(key, p.name);

    // Whether there are globals decides if a globalVariable effect does anything and if a
    // globalReferenceNode can be built.
    addToKey(key, rootData.globals != nullptr ? 9 : 8);
    addToKey(key, static_cast<juce::uint64>(rootData.includeEntries.size()));

    // Without an outer owner the type is -1. The added 16 makes that 15, so the cast starts from a
    // positive number.
    const int deviceType = rootData.owner->owner != nullptr ? rootData.owner->owner->getDeviceType() : -1;
    addToKey(key, static_cast<juce::uint64>(deviceType + 16));
    return key;
}

//==============================================================================
/** Writes what a recording parse built into a record. */
class Parser::RecordWriter
{
public:
    RecordWriter(Parser& p, ParseRecord& r) : parser(p), rec(p.recording.get()), record(r)
    {
        // Positions are written as distances from this address, so it has to be the very text that
        // the nodes' locations point into.
        program = parser.tokeniser.stream->program.toRawUTF8();
        text = parser.tokeniser.stream->sourceText.get();
    }

    // Writes four sections: the effects on the tables, the inline functions, the callbacks and
    // last the top-level block. The first three start with a count. If this throws, the record is
    // left half written, and finishRecording discards it.
    void write(const BlockStatement& top)
    {
        // About what the product's interface script takes, per byte of text.
        const auto textBytes = std::strlen(program);
        // These set capacity and no limit. A text of 80000 bytes reserves 30000 numbers, 2500
        // names and 1666 values.
        record.ops.reserve(textBytes * 3 / 8);
        record.names.reserve(textBytes / 32);
        record.values.reserve(textBytes / 48);

        // Lets functionObject and the naming check get from a function's address to its entry in
        // bodies.
        for (size_t i = 0; i < rec->bodies.size(); ++i)
            bodyIndex[rec->bodies[i].owner] = static_cast<int>(i);

        // A later parse passes over a function literal's body it may defer, and an inline
        // function's that nothing in the text's own code names.
        deferred.resize(rec->bodies.size());
        // Two separate facts: deferred means that this body itself is passed over, skipped means
        // that it or a body around it is.
        skipped.resize(rec->bodies.size());

        // One pass is enough because a parent is expected to have a lower index than the bodies
        // within it, so its skipped entry is already final when they ask for it.
        for (size_t i = 0; i < rec->bodies.size(); ++i)
        {
            const auto& b = rec->bodies[i];
            // Stays null for an ordinary function, for which deferrable alone decides. An inline
            // function must also go unnamed in the stream and, if it asks later, pass
            // mayDeferLater.
            auto* f = b.isInline ? static_cast<const InlineFunction::Object*>(b.owner) : nullptr;
            deferred[i] = b.deferrable && (f == nullptr || (!parser.tokeniser.stream->isNamedInlineFunction(f->name) && (!b.asksLater || mayDeferLater(b, *f))));
            // Take body 0 as deferred and body 1 inside it as not deferrable: deferred becomes
            // true, false, but skipped becomes true, true, as nobody reads body 1 while body 0 is
            // passed over.
            skipped[i] = deferred[i] || (b.parent >= 0 && skipped[static_cast<size_t>(b.parent)]);
        }

        // A later parse reads a passed-over inline body as soon as code it reads names the
        // function: not recorded.
        for (const auto& [f, body] : rec->namings)
        {
            // A naming pairs an inline function with the body that names it.
            const auto at = bodyIndex.find(f);

            // A naming inside a skipped body does no harm, as that code isn't read either. One in
            // top-level code has a negative body index, which isSkipped answers with false, so it
            // counts.
            if (at != bodyIndex.end() && deferred[static_cast<size_t>(at->second)] && !isSkipped(body))
                throw Unrecordable();
        }

        // The count stands before the list, so the effects are gone through twice with the same
        // test. Effects of a skipped body are left out because a replay doesn't read that body and
        // must not change the tables on its behalf.
        int numEffects = 0;

        for (const auto& e : rec->effects)
            numEffects += isSkipped(e.body) ? 0 : 1;

        put(numEffects);

        for (const auto& e : rec->effects)
        {
            if (isSkipped(e.body))
                continue;

            // From here on, each case must put its fields in the order in which Replay::run takes
            // them for the same kind.
            put(e.kind);

            switch (e.kind)
            {
                case Recording::lazyProperty:
                case Recording::globalVariable: name(e.name); break;
                case Recording::constant:
                    put(namespaceIndex(static_cast<const JavascriptNamespace*>(e.target)));
                    name(e.name);
                    value(e.comment);
                    break;
                case Recording::inlineLocal:
                    inlineFunction(static_cast<const InlineFunction::Object*>(e.target));
                    name(e.name);
                    break;
                case Recording::callbackLocal:
                    put(callbackIndex(static_cast<const Callback*>(e.target)));
                    name(e.name);
                    break;
                case Recording::apiClass: put(e.index); break;
            }
        }

        // Shared by the inline functions and the callbacks below. A replay gives an object one
        // body, so an object that the text defines twice can't be recorded.
        std::vector<const void*> seen;

        put(static_cast<int>(rec->inlineFunctions.size()));

        for (const auto& [f, body] : rec->inlineFunctions)
        {
            // Also refuses an inline function defined inside a skipped body: a replay would give
            // it a body although the code around it was passed over.
            if (std::find(seen.begin(), seen.end(), f) != seen.end() || isSkipped(rec->bodies[static_cast<size_t>(body)].parent))
                throw Unrecordable();

            seen.push_back(f);
            inlineFunction(f);
            value(f->comment);

            if (deferred[static_cast<size_t>(body)])
            {
                deferral(body);
            }
            else
            {
                // Says that the body's nodes follow at once. Zero or more would be an index into
                // the record's deferrals.
                put(-1);
                node(f->body.get());
            }
        }

        put(static_cast<int>(rec->callbacks.size()));

        for (auto* cb : rec->callbacks)
        {
            if (std::find(seen.begin(), seen.end(), cb) != seen.end())
                throw Unrecordable();

            seen.push_back(cb);
            put(callbackIndex(cb));

            // No count is put here, since the key already holds the number of parameters of each
            // callback.
            for (int i = 0; i < cb->getNumParameters(); ++i)
                name(cb->parameterNames[i]);

            node(cb->body.get());
        }

        node(&top);
    }

private:
    Parser& parser;
    Recording* rec;
    ParseRecord& record;
    const char* program = nullptr;
    // A node's location must point into this very text object, see offset().
    SourceText* text = nullptr;
    KindTable kinds;
    std::unordered_map<const void*, int> bodyIndex;
    std::vector<bool> deferred, skipped;
    // Loops in the order they were written. An iterator name refers to its loop by position in
    // this list, and Replay fills its own list in the same order.
    std::vector<const LoopStatement*> loops;
    // Inline function to namespace index and position within that namespace, filled by the first
    // call of inlineFunction().
    std::unordered_map<const InlineFunction::Object*, std::pair<int, int>> inlineFunctions;

    // A negative index stands for code outside any function body, which is never skipped.
    bool isSkipped(int body) const { return body >= 0 && skipped[static_cast<size_t>(body)]; }

    /** Whether the inline body may be deferred, asked of the state where it stood. */
    bool mayDeferLater(const Recording::Body& b, const InlineFunction::Object& f)
    {
        // Looks at no more than the first b.numEffects effects, so the answer is the one that held
        // where the body stood and not the one at the end of the parse.
        const auto madeBefore = [this, &b](Recording::EffectKind kind, const juce::Identifier& name, int index) {
            for (size_t i = 0; i < b.numEffects; ++i)
            {
                const auto& e = rec->effects[i];

                // API classes are told apart by index, the other kinds by name; callers pass a
                // dummy for the one that isn't used.
                if (e.kind == kind && (kind == Recording::apiClass ? e.index == index : e.name == name))
                    return true;
            }

            return false;
        };

        // The tables have moved on since the body was read, so their earlier state is worked out
        // again from what was pending at the start and the effects since.
        StateAt at;
        at.numGlobals = b.numGlobals;
        at.wasPending = [this, &madeBefore](const juce::Identifier& name) {
            return std::find(rec->pendingAtStart.begin(), rec->pendingAtStart.end(), name) != rec->pendingAtStart.end()
                   && !madeBefore(Recording::lazyProperty, name, 0);
        };
        // Pending means pending at the start and not made up to the body. If effect 5 made the
        // class, a body with numEffects 4 still sees it as pending, but one with numEffects 6
        // doesn't.
        at.wasApiClassPending = [this, &madeBefore](int index) {
            return std::find(rec->apiClassesPendingAtStart.begin(), rec->apiClassesPendingAtStart.end(), index)
                       != rec->apiClassesPendingAtStart.end()
                   && !madeBefore(Recording::apiClass, {}, index);
        };

        // The two functions refer to locals of this method and to the body, so they may be called
        // during this call and not be kept.
        return parser.mayDeferBody(b.open, &f, &at);
    }

    void put(juce::int32 v) { record.ops.push_back(v); }

    // Puts the index the name is about to get, then adds it. Repeated names aren't merged: each
    // use takes its own entry, which saves a lookup at the cost of a longer list.
    void name(const juce::Identifier& n)
    {
        put(static_cast<juce::int32>(record.names.size()));
        record.names.push_back(n);
    }

    // Works like name(). Callers have to keep out values that refer to live objects, as a record
    // is used by more than one compilation.
    void value(const juce::var& v)
    {
        put(static_cast<juce::int32>(record.values.size()));
        record.values.push_back(v);
    }

    // Writes a position as the number of bytes from the start of the text: a node at byte 120
    // gives 120, which Replay adds to its own program pointer.
    void offset(const SourceLocation& l)
    {
        // A location in some other text can't be expressed as a distance from program, and a node
        // without a position has nothing to write.
        if (l.text != text || l.location.getAddress() == nullptr)
            throw Unrecordable();

        put(static_cast<juce::int32>(l.location.getAddress() - program));
    }

    // The root isn't in its own list of namespaces, so it gets -1, a number no list position can
    // have.
    int namespaceIndex(const JavascriptNamespace* ns) const
    {
        if (ns == &parser.rootData)
            return -1;

        const int i = parser.rootData.namespaces.indexOf(ns);

        if (i < 0)
            throw Unrecordable();

        return i;
    }

    int callbackIndex(const Callback* cb) const
    {
        const int i = parser.rootData.callbacks.indexOf(cb);

        if (i < 0)
            throw Unrecordable();

        return i;
    }

    // Writes two numbers, the namespace and the position in its list. Both sides must see the same
    // lists, which is why the key covers the names of the inline functions.
    void inlineFunction(const InlineFunction::Object* f)
    {
        // Filled on first use, so that a text without inline functions pays nothing. The lists
        // don't change while the writer runs, so the positions stay right.
        if (inlineFunctions.empty())
        {
            const auto add = [this](const JavascriptNamespace& ns, int nsIndex) {
                for (int i = 0; i < ns.inlineFunctionList.size(); ++i)
                    inlineFunctions.emplace(ns.inlineFunctionList.getObjectPointerUnchecked(i), std::make_pair(nsIndex, i));
            };

            add(parser.rootData, -1);

            for (int i = 0; i < parser.rootData.namespaces.size(); ++i)
                add(*parser.rootData.namespaces.getObjectPointerUnchecked(i), i);
        }

        const auto at = inlineFunctions.find(f);

        if (at == inlineFunctions.end())
            throw Unrecordable();

        put(at->second.first);
        put(at->second.second);
    }

    // Writes the index of a new deferral, which is zero or more and so can't be mixed up with the
    // -1 for a body whose nodes follow.
    void deferral(int body)
    {
        const auto& b = rec->bodies[static_cast<size_t>(body)];
        ParseRecord::Deferral d;
        d.open = b.open;
        d.close = b.close;
        d.namespaceIndex = namespaceIndex(b.ns);
        // Stored relative to the depth at which the recording parse began, because a replay may
        // begin at another depth.
        d.depthOffset = b.depth - rec->baseDepth;
        d.limits = b.limits;
        put(static_cast<juce::int32>(record.deferrals.size()));
        record.deferrals.push_back(d);
    }

    // A count and then the nodes; a null entry still takes its place as a noNode.
    template <typename List>
    void nodes(const List& list)
    {
        put(static_cast<juce::int32>(list.size()));

        for (const auto& n : list)
            node(n.get());
    }

    void functionObject(const FunctionObject& fo)
    {
        // Replay puts its own root and its own compilation into each function it builds, so a
        // function that belongs to others can't be recorded.
        if (fo.rootNamespace.get() != &parser.rootData || fo.code != parser.code)
            throw Unrecordable();

        offset(fo.location);
        value(fo.definitionName);
        // The end of the code and the signature are read later by Replay than they are used, but
        // the order in the record is the one written here.
        put(fo.definitionCharIndex);
        put(fo.getCodeEnd());
        value(fo.signatureName);
        value(fo.comment);
        nodes(fo.captureExpressions);
        put(fo.parameters.size());

        for (const auto& p : fo.parameters)
            name(p);

        const auto at = bodyIndex.find(&fo);

        // The recording parse may have read this body in full. It is still written as a deferral
        // when a later parse could pass over it, which spares the replay its nodes.
        if (at != bodyIndex.end() && deferred[static_cast<size_t>(at->second)])
        {
            deferral(at->second);
            return;
        }

        // The body has to be written out but wasn't parsed, so there are no nodes to write.
        if (fo.body == nullptr || fo.deferredBody != nullptr)
            throw Unrecordable();

        put(-1);
        node(fo.body.get());
    }

    // A literal is a plain value, a function of this text or a reference to an inline function. An
    // object of another kind is refused, because a copy of the value would still refer to the one
    // live object.
    void literalValue(const juce::var& v)
    {
        if (auto* o = v.getObject())
        {
            // The type must match exactly: Replay creates a plain FunctionObject, which would lose
            // whatever a derived class adds.
            if (auto* fo = dynamic_cast<const FunctionObject*>(o); fo != nullptr && typeid(*fo) == typeid(FunctionObject))
            {
                put(functionValue);
                functionObject(*fo);
                return;
            }

            // The function itself is written in its own section, so its place in the tables is
            // enough here.
            if (auto* f = dynamic_cast<const InlineFunction::Object*>(o))
            {
                put(inlineFunctionValue);
                inlineFunction(f);
                return;
            }

            throw Unrecordable();
        }

        // A copied juce array value refers to the same array, so one compilation could change what
        // the others read.
        if (v.isArray() || v.isMethod() || v.isBinaryData())
            throw Unrecordable();

        put(plainValue);
        value(v);
    }

    // Writes a node before its children: kind, position, height and then the fields of its type. A
    // return without a value at byte 10 with height 1 gives 8, 10, 1, 0, the last being the
    // missing value.
    void node(const Statement* s)
    {
        if (s == nullptr)
        {
            put(noNode);
            return;
        }

        const auto kind = kinds.of(*s);

        if (kind == numKinds)
            throw Unrecordable();

        put(kind);
        offset(s->location);
        put(s->height);

        // The cases must match those of Replay::buildOwned field by field. Nothing marks the end
        // of a node, so one number too many or too few shifts everything after it.
        switch (kind)
        {
            case plainStatementNode:
            case plainExpressionNode:
            case breakStatementNode:
            case continueStatementNode:
                break;

            case blockNode:
            {
                auto& b = static_cast<const BlockStatement&>(*s);
                nodes(b.statements);
                nodes(b.lockStatements);
                break;
            }

            case ifStatementNode:
            {
                auto& i = static_cast<const IfStatement&>(*s);
                node(i.condition.get());
                node(i.trueBranch.get());
                node(i.falseBranch.get());
                break;
            }

            case switchStatementNode:
            {
                auto& sw = static_cast<const SwitchStatement&>(*s);
                node(sw.condition.get());
                put(static_cast<juce::int32>(sw.cases.size()));

                for (const auto& c : sw.cases)
                {
                    // A case has no kind of its own because it stands nowhere but in a switch;
                    // position and height are put directly.
                    offset(c->location);
                    put(c->height);
                    nodes(c->conditions);
                    node(c->body.get());
                }

                node(sw.defaultCase.get());
                break;
            }

            case loopNode:
            {
                auto& l = static_cast<const LoopStatement&>(*s);
                // Must come before the children are written, since an iterator name inside them
                // looks for this loop in the list.
                loops.push_back(&l);
                // Both flags share one number: 0 is a plain loop, 1 a do loop and 2 a for-in loop.
                put((l.isDoLoop ? 1 : 0) | (l.isForIn ? 2 : 0));
                node(l.initialiser.get());
                node(l.iterator.get());
                node(l.condition.get());
                node(l.iterable.get());
                node(l.body.get());
                break;
            }

            case iteratorNameNode:
            {
                auto& n = static_cast<const LoopStatement::IteratorName&>(*s);
                name(n.name);
                const auto at = std::find(loops.begin(), loops.end(), n.loop.get());

                // The loop pointer has to lead to a loop that has already been written, or Replay
                // would have no object to point to.
                if (n.loop == nullptr || at == loops.end())
                    throw Unrecordable();

                put(static_cast<juce::int32>(at - loops.begin()));
                break;
            }

            case returnStatementNode: node(static_cast<const ReturnStatement&>(*s).returnValue.get()); break;

            case lockStatementNode:
            {
                auto& l = static_cast<const LockStatement&>(*s);
                put(l.isReadLock ? 1 : 0);
                node(l.lockedObject.get());
                break;
            }

            case varStatementNode:
            {
                auto& v = static_cast<const VarStatement&>(*s);
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case globalVarStatementNode:
            {
                auto& v = static_cast<const GlobalVarStatement&>(*s);
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case constVarStatementNode:
            {
                auto& v = static_cast<const ConstVarStatement&>(*s);
                // The statement holds a pointer to its namespace, which means nothing in another
                // compilation; the index does.
                put(namespaceIndex(v.ns));
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case registerVarStatementNode:
            {
                auto& v = static_cast<const RegisterVarStatement&>(*s);
                put(registerNamespace(v.registers));
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case localVarStatementNode:
            {
                auto& v = static_cast<const LocalVarStatement&>(*s);
                inlineFunction(v.inlineFunction);
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case callbackLocalStatementNode:
            {
                auto& v = static_cast<const CallbackLocalStatement&>(*s);
                put(callbackIndex(v.callback));
                name(v.name);
                node(v.initialiser.get());
                break;
            }

            case literalNode: literalValue(static_cast<const LiteralValue&>(*s).value); break;

            case unqualifiedNameNode:
            {
                auto& n = static_cast<const UnqualifiedName&>(*s);
                name(n.name);
                put(n.allowUnqualifiedDefinition ? 1 : 0);
                break;
            }

            case constReferenceNode:
            {
                auto& c = static_cast<const ConstReference&>(*s);
                put(namespaceIndex(c.ns.get()));
                put(c.index);
                break;
            }

            case registerNameNode:
            {
                auto& r = static_cast<const RegisterName&>(*s);
                put(registerNamespace(r.registers));
                put(r.index);
                name(r.name);
                break;
            }

            case globalReferenceNode:
            {
                auto& g = static_cast<const GlobalReference&>(*s);

                // Replay always uses the globals of its own root, so a reference to others would
                // silently change its target.
                if (g.globals.get() != parser.rootData.globals.get())
                    throw Unrecordable();

                name(g.name);
                break;
            }

            case localReferenceNode:
            {
                auto& l = static_cast<const LocalReference&>(*s);
                inlineFunction(l.inlineFunction);
                name(l.name);
                break;
            }

            case callbackParameterReferenceNode:
            {
                auto* data = static_cast<const CallbackParameterReference&>(*s).data;
                // The node holds a bare pointer to a parameter's value. The search finds the
                // callback whose value array it points into and joins callback and parameter index
                // in one number.
                int found = -1;

                for (int i = 0; i < parser.rootData.callbacks.size() && found < 0; ++i)
                    for (int p = 0; p < Callback::maxParameters; ++p)
                        if (parser.rootData.callbacks.getObjectPointerUnchecked(i)->parameterValues + p == data)
                            found = i * Callback::maxParameters + p;

                if (found < 0)
                    throw Unrecordable();

                put(found);
                break;
            }

            case callbackLocalReferenceNode:
            {
                auto& c = static_cast<const CallbackLocalReference&>(*s);
                put(callbackIndex(c.callback));
                name(c.name);
                break;
            }

            case arraySubscriptNode:
            {
                auto& a = static_cast<const ArraySubscript&>(*s);
                node(a.object.get());
                node(a.index.get());
                break;
            }

            case dotOperatorNode:
            {
                auto& d = static_cast<const DotOperator&>(*s);
                name(d.child);
                node(d.parent.get());
                break;
            }

            case assignmentNode:
            {
                auto& a = static_cast<const Assignment&>(*s);
                node(a.target.get());
                node(a.newValue.get());
                break;
            }

            case selfAssignmentNode:
            case postAssignmentNode:
            {
                auto& a = static_cast<const SelfAssignment&>(*s);
                // The target of a self assignment is no child of its own but the left side of the
                // operator that computes the new value. So the operator alone is written, and
                // Replay takes the target from it again.
                auto* op = dynamic_cast<const BinaryOperatorBase*>(a.newValue.get());

                if (op == nullptr || op->lhs.get() != a.target)
                    throw Unrecordable();

                node(a.newValue.get());
                break;
            }

            case conditionalNode:
            {
                auto& c = static_cast<const ConditionalOp&>(*s);
                node(c.condition.get());
                node(c.trueBranch.get());
                node(c.falseBranch.get());
                break;
            }

            case isDefinedTestNode: node(static_cast<const IsDefinedTest&>(*s).expression.get()); break;

            case objectDeclarationNode:
            {
                auto& o = static_cast<const ObjectDeclaration&>(*s);

                // Names and values belong together by position, and the replay checks the same
                // thing after reading them.
                if (o.names.size() != static_cast<int>(o.initialisers.size()))
                    throw Unrecordable();

                put(o.names.size());

                for (const auto& n : o.names)
                    name(n);

                nodes(o.initialisers);
                break;
            }

            case arrayDeclarationNode: nodes(static_cast<const ArrayDeclaration&>(*s).values); break;

            case apiConstantNode:
            {
                const auto& v = static_cast<const ApiConstant&>(*s).value;

                if (v.isObject() || v.isArray() || v.isMethod() || v.isBinaryData())
                    throw Unrecordable();

                value(v);
                break;
            }

            case apiCallNode:
            {
                auto& a = static_cast<const ApiCall&>(*s);
                const int classIndex = parser.rootData.apiClasses.indexOf(a.apiClass.get());

                // The argument count is also the number of nodes that follow, so it is checked
                // against the node's fixed array first.
                if (classIndex < 0 || a.numArgs < 0 || a.numArgs > ApiClass::maxArguments)
                    throw Unrecordable();

                put(classIndex);
                put(a.functionIndex);
                put(a.numArgs);
                name(a.name);

                for (int i = 0; i < a.numArgs; ++i)
                    node(a.arguments[i].get());

                break;
            }

            case binaryOperatorNode:
            {
                auto& b = static_cast<const BinaryOperatorBase&>(*s);
                // Operators share one kind; the number of their token is what tells them apart for
                // createBinaryOperator.
                put(TokenTypes::numberOf(b.operation));
                node(b.lhs.get());
                node(b.rhs.get());
                break;
            }

            case functionCallNode:
            {
                auto& c = static_cast<const FunctionCall&>(*s);
                node(c.object.get());
                nodes(c.arguments);
                break;
            }

            case inlineCallNode:
            {
                auto& c = static_cast<const InlineFunction::FunctionCall&>(*s);

                // Replay has a single way to build an inline call, so a call without keepAlive
                // isn't recorded.
                if (c.keepAlive == nullptr)
                    throw Unrecordable();

                inlineFunction(c.f);
                nodes(c.arguments);
                break;
            }

            case parameterReferenceNode:
            {
                auto& p = static_cast<const InlineFunction::ParameterReference&>(*s);
                inlineFunction(p.f);
                put(p.index);
                break;
            }

            case functionWithCaptureNode:
            {
                auto* fo = dynamic_cast<const FunctionObject*>(static_cast<const AnonymousFunctionWithCapture&>(*s).function.getObject());

                if (fo == nullptr)
                    throw Unrecordable();

                functionObject(*fo);
                break;
            }

            // Catches a kind that was added to the enum and to KindTable but has no case here;
            // otherwise its fields would be missing without notice.
            default: throw Unrecordable();
        }
    }

    // A node keeps the address of a register set and not of its namespace, so the namespace is
    // found by comparing addresses. As in namespaceIndex, -1 is the root.
    int registerNamespace(const VarRegister* registers) const
    {
        if (registers == &parser.rootData.registerSlots)
            return -1;

        for (int i = 0; i < parser.rootData.namespaces.size(); ++i)
            if (&parser.rootData.namespaces.getObjectPointerUnchecked(i)->registerSlots == registers)
                return i;

        throw Unrecordable();
    }
};

//==============================================================================
/** Builds what a record holds into a parser's compilation. */
class Parser::Replay
{
public:
    Replay(Parser& p, const ParseRecord& r) : parser(p), record(r)
    {
        program = parser.tokeniser.stream->program.toRawUTF8();
        text = parser.tokeniser.stream->sourceText.get();
        // Reading goes through plain pointers into the record's list, so the record must stay
        // alive and unchanged while the replay runs.
        pos = record.ops.data();
        end = pos + record.ops.size();
        parser.code->expectNoSize();
    }

    // Reads the sections in the order write() put them. The effects have to come first: they add
    // the constants, locals and classes that the nodes further on refer to by index.
    std::unique_ptr<BlockStatement> run()
    {
        auto& rd = parser.rootData;

        // The loops over counts in this class run n times for a positive n and not at all for zero
        // or a negative number.
        for (int n = get(); --n >= 0;)
        {
            switch (get())
            {
                case Recording::lazyProperty: rd.owner->makeLazyProperty(name()); break;

                case Recording::globalVariable:
                {
                    const auto& id = name();

                    // A global that exists already keeps its value, which another script may have
                    // set.
                    if (rd.globals != nullptr && !rd.globals->hasProperty(id))
                        rd.globals->setProperty(id, juce::var::undefined());

                    break;
                }

                case Recording::constant:
                {
                    // Stands in until the statement that defines the constant runs. Constants are
                    // set in the recorded order, since a ConstReference holds a position in this
                    // list.
                    static const juce::var uninitialised("uninitialised");
                    auto& ns = namespaceAt(get());
                    const auto& id = name();
                    parser.setConstant(ns, id, uninitialised);
                    parser.setDocComment(ns, id, value().toString());
                    break;
                }

                case Recording::inlineLocal:
                {
                    auto& f = inlineFunction();
                    parser.localsOf(f).set(name(), juce::var());
                    break;
                }

                case Recording::callbackLocal:
                {
                    auto& cb = callbackAt(get());
                    cb.locals.set(name(), juce::var());
                    break;
                }

                // Called for what it does to the table; the returned class isn't needed here.
                case Recording::apiClass: rd.getApiClass(get()); break;

                default: mismatch();
            }
        }

        for (int n = get(); --n >= 0;)
        {
            auto& f = inlineFunction();
            f.comment = value().toString();
            // Zero or more picks a deferral; a negative number means that the body's nodes come
            // next.
            const int d = get();

            if (d >= 0)
            {
                f.deferredBody = deferredBody(d);
            }
            else
            {
                // A function must not keep a deferred body next to a built one, so an earlier one
                // goes first.
                f.deferredBody.reset();
                f.body = buildBlock();
                f.code = parser.code;
            }
        }

        for (int n = get(); --n >= 0;)
        {
            auto& cb = callbackAt(get());

            // The count comes from the live callback. It equals the recorded one because the key
            // includes it.
            for (int i = 0; i < cb.getNumParameters(); ++i)
            {
                cb.parameterNames[i] = name();
                cb.parameterValues[i] = juce::var::undefined();
            }

            cb.setBody(buildBlock(), parser.code);
        }

        // The top-level statements run once and go with the run; the bodies they define stay.
        topLevelCode = new CompiledCode(CompiledCode::ShortLived());
        std::unique_ptr<BlockStatement> top;

        {
            // Lasts to the closing brace. Functions met on the way switch back to the
            // compilation's memory for their own parts.
            const ArenaScope topLevel(*this, *topLevelCode);
            top = buildBlock();
        }

        // A replay that fits ends exactly on the last number. Leftover numbers mean that the two
        // sides read and wrote different fields.
        if (top == nullptr || pos != end)
            mismatch();

        return top;
    }

    /** The memory of the top-level statements run built (see ScriptParser::topLevelCode). */
    CompiledCode::Ptr topLevelCode;

private:
    Parser& parser;
    const ParseRecord& record;
    const juce::int32* pos = nullptr;
    const juce::int32* end = nullptr;
    const char* program = nullptr;
    SourceText* text = nullptr;
    // Grows over the whole run and is never cleared, just like the writer's list, so the positions
    // agree. The loops belong to the tree.
    std::vector<LoopStatement*> loops;

    // Where the nodes and lists being built go: the compilation's memory, or the top-level one.
    CompiledCode* arena = parser.code.get();

    /** Builds into code while it lives, lists too. */
    class ArenaScope
    {
    public:
        // The members are set before the body runs, so previous holds the old arena by the time it
        // is replaced.
        ArenaScope(Replay& r, CompiledCode& code) : replay(r), previous(r.arena), lists(code) { r.arena = &code; }
        // Gives back the arena it found, not a fixed one, which lets scopes nest: top level, then
        // a function within it, then top level again.
        ~ArenaScope() { replay.arena = previous; }

    private:
        Replay& replay;
        CompiledCode* const previous;
        const NodeListMemory::Scope lists;
        JUCE_DECLARE_NON_COPYABLE(ArenaScope)
    };

    // Kept out of line so that the small inlined readers stay small. Being marked as not
    // returning, it can also end a switch in a function that has to return a value.
    [[noreturn, gnu::noinline]] static void mismatch() { throw Mismatch(); }

    // The one place that reads a single number with a check against the end; buildOwned checks for
    // two at a time.
    [[gnu::always_inline]] juce::int32 get()
    {
        if (pos == end)
            mismatch();

        return *pos++;
    }

    template <typename T>
    [[gnu::always_inline]] const T& at(const std::vector<T>& list, juce::int32 index)
    {
        // Refuses negative indexes as well as those past the end, so the cast below can't wrap.
        if (!juce::isPositiveAndBelow(index, static_cast<int>(list.size())))
            mismatch();

        return list[static_cast<size_t>(index)];
    }

    // The reference points into the record's own list, with no copy made here.
    [[gnu::always_inline]] const juce::Identifier& name() { return at(record.names, get()); }
    [[gnu::always_inline]] const juce::var& value() { return at(record.values, get()); }

    // The counterpart of RecordWriter::offset, for cases and functions. Nodes take their position
    // in buildOwned together with the height.
    SourceLocation location()
    {
        SourceLocation l;
        l.text = text;
        l.location = juce::String::CharPointerType(program + get());
        return l;
    }

    JavascriptNamespace& namespaceAt(juce::int32 index)
    {
        if (index < 0)
            return parser.rootData;

        if (index >= parser.rootData.namespaces.size())
            mismatch();

        return *parser.rootData.namespaces.getObjectPointerUnchecked(index);
    }

    Callback& callbackAt(juce::int32 index)
    {
        if (!juce::isPositiveAndBelow(index, parser.rootData.callbacks.size()))
            mismatch();

        return *parser.rootData.callbacks.getObjectPointerUnchecked(index);
    }

    // Takes namespace and position in separate steps, in the order in which the writer put them.
    InlineFunction::Object& inlineFunction()
    {
        auto& ns = namespaceAt(get());
        const int index = get();

        if (!juce::isPositiveAndBelow(index, ns.inlineFunctionList.size()))
            mismatch();

        return *ns.inlineFunctionList.getObjectPointerUnchecked(index);
    }

    // Prepares what is needed to parse the body later. It keeps addresses of the root and of a
    // namespace, which therefore have to outlive the deferred body.
    std::unique_ptr<DeferredBody> deferredBody(juce::int32 index)
    {
        const auto& d = at(record.deferrals, index);
        auto deferred = std::make_unique<DeferredBody>();
        deferred->stream = parser.tokeniser.stream;
        deferred->openBrace = d.open;
        deferred->closeBrace = d.close;
        deferred->root = &parser.rootData;
        deferred->ownNamespace = &namespaceAt(d.namespaceIndex);
        deferred->limits = d.limits;
        // A body recorded at depth 5 by a parse that began at 2 has an offset of 3; a replay that
        // begins at 4 gives it 7.
        deferred->parseDepth = parser.parseState.depth + d.depthOffset;
        return deferred;
    }

    // Null is a valid result and is left to the caller to judge.
    std::unique_ptr<BlockStatement> buildBlock()
    {
        auto s = build();

        // lastKind describes the block itself and not its last child, as buildOwned sets it after
        // the children. The check has to come before the cast, which would accept anything.
        if (s != nullptr && lastKind != blockNode)
            mismatch();

        return std::unique_ptr<BlockStatement>(static_cast<BlockStatement*>(s.release()));
    }

    /** The next node, owned by the caller from here on. */
    StatementPtr build() { return StatementPtr(buildOwned()); }

    ExpPtr buildExpression() { return ExpPtr(buildExpressionOwned()); }

    /** The next node as an expression, owned by the caller from here on: most expressions land
        in their parent's slot at once. */
    Expression* buildExpressionOwned()
    {
        auto* s = buildOwned();

        if (s != nullptr && !isExpressionKind(lastKind))
        {
            // Takes ownership of the node so that it is freed when the exception passes through.
            const StatementPtr notAnExpression(s);
            mismatch();
        }

        return static_cast<Expression*>(s);
    }

    template <typename List>
    void buildExpressions(List& list)
    {
        const int n = get();
        // A negative count would turn into an enormous size in the cast. After this, the loop
        // doesn't have to grow the list.
        list.reserve(static_cast<size_t>(juce::jmax(0, n)));

        for (int i = 0; i < n; ++i)
            list.emplace_back(buildExpressionOwned());
    }

    juce::var functionObject()
    {
        // A function outlives the run that made it: its captures and body go with the compilation.
        const ArenaScope compilation(*this, *parser.code);
        auto* fo = new FunctionObject();
        // From here on the function is owned by the reference count, so a mismatch further down
        // frees it.
        juce::var fn(fo);

        fo->location = location();
        fo->rootNamespace = &parser.rootData;
        fo->definitionName = value().toString();
        fo->definitionCharIndex = get();
        // This and the next two are read now because they stand here in the record, and are
        // applied once the body is in place.
        const int codeEnd = get();
        const auto signature = value().toString();
        const auto comment = value().toString();
        fo->code = parser.code;

        for (int n = get(); --n >= 0;)
            fo->captureExpressions.push_back(buildExpression());

        for (int n = get(); --n >= 0;)
            fo->parameters.add(name());

        if (const int d = get(); d >= 0)
            fo->deferredBody = deferredBody(d);
        else
            fo->body = buildBlock();

        fo->setFunctionCode(text, fo->definitionCharIndex, codeEnd);
        fo->setSignature(signature);
        fo->comment = comment;
        return fn;
    }

    juce::var literalValue()
    {
        switch (get())
        {
            case plainValue: return value();
            case functionValue: return functionObject();
            // Refers to the inline function in the tables; nothing is copied.
            case inlineFunctionValue: return juce::var(&inlineFunction());
            default: mismatch();
        }
    }

    VarRegister& registersAt(juce::int32 index) { return namespaceAt(index).registerSlots; }

    // The kind of the node built last.
    juce::int32 lastKind = noNode;

    // Creates a node in whichever memory is current, so the enclosing ArenaScope decides how long
    // it lives. Nodes of this class should be made through here; the operators get the arena
    // handed over instead.
    template <typename NodeType, typename... Args>
    std::unique_ptr<NodeType> make(Args&&... args)
    {
        static_assert(alignof(NodeType) <= 8, "a node's memory tells where it came from by its address");
        return std::unique_ptr<NodeType>(new (*arena) NodeType(std::forward<Args>(args)...));
    }

    // Builds one node with its children by calling itself, and returns it without an owner, so the
    // caller must store it at once. Until then result or the typed pointer in a case owns it, and
    // a mismatch deeper down frees what was built so far.
    Statement* buildOwned()
    {
        const auto kind = get();

        if (kind == noNode)
        {
            // Has to be reset here too, or a caller would judge the missing node by the kind of
            // the one before it.
            lastKind = noNode;
            return nullptr;
        }

        // The node's position and height, under one check.
        if (end - pos < 2)
            mismatch();

        SourceLocation l;
        l.text = text;
        l.location = juce::String::CharPointerType(program + pos[0]);
        const int height = pos[1];
        pos += 2;
        StatementPtr result;

        switch (kind)
        {
            case plainStatementNode: result = make<Statement>(l); break;
            case plainExpressionNode: result = make<Expression>(l); break;
            case breakStatementNode: result = make<BreakStatement>(l); break;
            case continueStatementNode: result = make<ContinueStatement>(l); break;

            case blockNode:
            {
                auto b = make<BlockStatement>(l);
                const int n = get();
                b->statements.reserve(static_cast<size_t>(juce::jmax(0, n)));

                for (int i = 0; i < n; ++i)
                    b->statements.emplace_back(buildOwned());

                for (int n2 = get(); --n2 >= 0;)
                {
                    auto s = build();

                    // A missing node fails this test as well, as its kind is noNode, so the cast
                    // below always gets a lock statement.
                    if (lastKind != lockStatementNode)
                        mismatch();

                    b->lockStatements.emplace_back(static_cast<LockStatement*>(s.release()));
                }

                result = std::move(b);
                break;
            }

            case ifStatementNode:
            {
                auto i = make<IfStatement>(l);
                i->condition.reset(buildExpressionOwned());
                i->trueBranch.reset(buildOwned());
                i->falseBranch.reset(buildOwned());
                result = std::move(i);
                break;
            }

            case switchStatementNode:
            {
                auto sw = make<SwitchStatement>(l);
                sw->condition.reset(buildExpressionOwned());

                for (int n = get(); --n >= 0;)
                {
                    // The position is read by the argument and the height by the next line, which
                    // is the order they were written in.
                    auto c = make<CaseStatement>(location());
                    c->height = get();
                    buildExpressions(c->conditions);
                    c->body = buildBlock();
                    sw->cases.push_back(std::move(c));
                }

                sw->defaultCase.reset(buildOwned());
                result = std::move(sw);
                break;
            }

            case loopNode:
            {
                auto lp = make<LoopStatement>(l);
                // Done before the children are built, because an iterator name among them asks for
                // this loop by its position.
                loops.push_back(lp.get());
                const int flags = get();
                lp->isDoLoop = (flags & 1) != 0;
                lp->isForIn = (flags & 2) != 0;
                lp->initialiser.reset(buildOwned());
                lp->iterator.reset(buildOwned());
                lp->condition.reset(buildExpressionOwned());
                lp->iterable.reset(buildExpressionOwned());
                lp->body.reset(buildOwned());
                result = std::move(lp);
                break;
            }

            case iteratorNameNode:
            {
                auto n = make<LoopStatement::IteratorName>(l, name());
                // The pointer is a plain reference back to a loop in the same tree, whose order of
                // construction makes it available by now.
                n->loop = at(loops, get());
                result = std::move(n);
                break;
            }

            case returnStatementNode:
            {
                auto r = make<ReturnStatement>(l);
                r->returnValue.reset(buildExpressionOwned());
                result = std::move(r);
                break;
            }

            case lockStatementNode:
            {
                auto lk = make<LockStatement>(l);
                lk->isReadLock = get() != 0;
                lk->lockedObject.reset(buildExpressionOwned());
                result = std::move(lk);
                break;
            }

            case varStatementNode:
            {
                auto v = make<VarStatement>(l);
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case globalVarStatementNode:
            {
                auto v = make<GlobalVarStatement>(l);
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case constVarStatementNode:
            {
                auto v = make<ConstVarStatement>(l);
                v->ns = &namespaceAt(get());
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case registerVarStatementNode:
            {
                auto v = make<RegisterVarStatement>(l);
                v->registers = &registersAt(get());
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case localVarStatementNode:
            {
                auto v = make<LocalVarStatement>(l);
                v->inlineFunction = &inlineFunction();
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case callbackLocalStatementNode:
            {
                auto v = make<CallbackLocalStatement>(l);
                v->callback = &callbackAt(get());
                v->name = name();
                v->initialiser.reset(buildExpressionOwned());
                result = std::move(v);
                break;
            }

            case literalNode:
                // A plain value is taken from the record where it stands, without a copy in between.
                if (pos != end && *pos == plainValue)
                {
                    // Steps over the marker, so that value() reads the index that follows it.
                    ++pos;
                    result = make<LiteralValue>(l, value());
                }
                else
                {
                    result = make<LiteralValue>(l, literalValue());
                }

                break;

            case unqualifiedNameNode:
            {
                auto n = make<UnqualifiedName>(l, name());
                n->allowUnqualifiedDefinition = get() != 0;
                result = std::move(n);
                break;
            }

            case constReferenceNode:
            {
                auto* ns = &namespaceAt(get());
                const int index = get();

                // Holds once the constant effects at the start of the record have filled the
                // namespace.
                if (!juce::isPositiveAndBelow(index, ns->constants.size()))
                    mismatch();

                result = make<ConstReference>(l, ns, index);
                break;
            }

            case registerNameNode:
            {
                auto& registers = registersAt(get());
                const int index = get();

                if (!juce::isPositiveAndBelow(index, registers.getNumUsedRegisters()))
                    mismatch();

                result = make<RegisterName>(l, &registers, index, name());
                break;
            }

            case globalReferenceNode:
            {
                if (parser.rootData.globals == nullptr)
                    mismatch();

                result = make<GlobalReference>(l, parser.rootData.globals.get(), name());
                break;
            }

            case localReferenceNode:
            {
                // Read in a statement of its own: C++ doesn't fix the order in which arguments are
                // evaluated, and two reads in one call could swap their numbers. The other cases
                // keep to this too.
                auto& f = inlineFunction();
                result = make<LocalReference>(l, &f, name());
                break;
            }

            case callbackParameterReferenceNode:
            {
                const int slot = get();
                auto& cb = callbackAt(slot / Callback::maxParameters);
                // Splits the joined number again. With M values per callback, 3 * M + 1 divides to
                // callback 3 and leaves parameter 1.
                result = make<CallbackParameterReference>(l, cb.parameterValues + slot % Callback::maxParameters);
                break;
            }

            case callbackLocalReferenceNode:
            {
                auto& cb = callbackAt(get());
                result = make<CallbackLocalReference>(l, &cb, name());
                break;
            }

            case arraySubscriptNode:
            {
                auto a = make<ArraySubscript>(l);
                a->object.reset(buildExpressionOwned());
                a->index.reset(buildExpressionOwned());
                result = std::move(a);
                break;
            }

            case dotOperatorNode:
            {
                // The name was written ahead of the parent, so it is taken before
                // buildExpression() runs as an argument.
                const auto& child = name();
                result = make<DotOperator>(l, buildExpression(), child);
                break;
            }

            case assignmentNode:
            {
                auto target = buildExpression();
                result = make<Assignment>(l, std::move(target), buildExpression());
                break;
            }

            case selfAssignmentNode:
            case postAssignmentNode:
            {
                auto value = buildExpression();

                // Checks the cast in the next step, and a missing value fails it too.
                if (lastKind != binaryOperatorNode)
                    mismatch();

                // Fetched before value is moved from. The move hands over ownership but leaves the
                // nodes where they are, so the pointer stays good for as long as the assignment
                // owns the operator.
                auto* target = static_cast<BinaryOperatorBase*>(value.get())->lhs.get();

                if (kind == postAssignmentNode)
                    result = make<PostAssignment>(l, target, std::move(value));
                else
                    result = make<SelfAssignment>(l, target, std::move(value));

                break;
            }

            case conditionalNode:
            {
                auto c = make<ConditionalOp>(l);
                c->condition.reset(buildExpressionOwned());
                c->trueBranch.reset(buildExpressionOwned());
                c->falseBranch.reset(buildExpressionOwned());
                result = std::move(c);
                break;
            }

            case isDefinedTestNode: result = make<IsDefinedTest>(l, buildExpression()); break;

            case objectDeclarationNode:
            {
                auto o = make<ObjectDeclaration>(l);
                const int n = get();
                o->names.ensureStorageAllocated(n);

                for (int i = 0; i < n; ++i)
                    o->names.add(name());

                buildExpressions(o->initialisers);

                // The names and the values each came with a count of their own, and the
                // declaration pairs them by position.
                if (static_cast<int>(o->initialisers.size()) != n)
                    mismatch();

                result = std::move(o);
                break;
            }

            case arrayDeclarationNode:
            {
                auto a = make<ArrayDeclaration>(l);
                buildExpressions(a->values);
                result = std::move(a);
                break;
            }

            case apiConstantNode: result = make<ApiConstant>(l, value()); break;

            case apiCallNode:
            {
                auto* apiClass = parser.rootData.getApiClass(get());
                const int functionIndex = get();
                const int numArgs = get();

                if (apiClass == nullptr || !juce::isPositiveAndNotGreaterThan(numArgs, ApiClass::maxArguments))
                    mismatch();

                auto call = make<ApiCall>(l, apiClass, functionIndex, numArgs, name());

                for (int i = 0; i < numArgs; ++i)
                    call->arguments[i].reset(buildExpressionOwned());

                result = std::move(call);
                break;
            }

            case binaryOperatorNode:
            {
                const int op = get();

                // Checked before the number is used to index byNumber.
                if (!juce::isPositiveAndBelow(op, TokenTypes::numNumbered))
                    mismatch();

                // Two statements fix the order: the left side was written first.
                auto lhs = buildExpression();
                auto rhs = buildExpression();
                result = createBinaryOperator(TokenTypes::byNumber[op], l, std::move(lhs), std::move(rhs), arena);
                break;
            }

            case functionCallNode:
            {
                auto c = make<FunctionCall>(l);
                c->object.reset(buildExpressionOwned());
                buildExpressions(c->arguments);
                result = std::move(c);
                break;
            }

            case inlineCallNode:
            {
                auto& f = inlineFunction();
                auto c = make<InlineFunction::FunctionCall>(l, &f, true);
                buildExpressions(c->arguments);
                result = std::move(c);
                break;
            }

            case parameterReferenceNode:
            {
                auto& f = inlineFunction();
                const int index = get();

                // Asks the live function for its number of parameters; the key covers their names.
                if (!juce::isPositiveAndBelow(index, f.getNumParameters()))
                    mismatch();

                result = make<InlineFunction::ParameterReference>(l, &f, index);
                break;
            }

            case functionWithCaptureNode: result = make<AnonymousFunctionWithCapture>(l, functionObject()); break;

            default: mismatch();
        }

        // Taken from the record, so the height needn't be worked out from the children again.
        result->height = height;
        // Set as the last step because building the children has overwritten it. Callers rely on
        // it describing the node they just got.
        lastKind = kind;
        return result.release();
    }
};

//==============================================================================
std::unique_ptr<RootObject::BlockStatement> Parser::parseWholeText()
{
    // Reset on entry and set to true in one place, after a replay ran to its end.
    replayed = false;
    auto& stream = *tokeniser.stream;

    // Only a long text that every compilation shares, read without an error and without
    // includes, in a parse of the whole text at its start.
    if (!stream.isSharedByTexts() || !stream.isReadWithoutError() || !rootData.preparsedIncludes.isEmpty()
        || rootData.owner == nullptr || limits != nullptr || currentNamespace != &rootData || tokeniser.getIndex() != 0)
        return parseStatementList();

    // There are three outcomes: no record yet starts a recording, a failed one or one with another
    // key leads to a plain parse without a new recording, and a fitting one is replayed.
    const auto record = stream.findParseRecord();

    if (record == nullptr)
    {
        recording = std::make_unique<Recording>();
        recording->effects.reserve(std::strlen(stream.program.toRawUTF8()) / 128);
        // Taken now, before parseStatementList adds to the tables, so that it describes the same
        // moment as the key a later parse compares it with.
        recording->key = getReplayKey();
        recording->baseDepth = parseState.depth;

        // Together with the pending API classes below, this is the starting state from which
        // mayDeferLater works out what was pending at a given body.
        for (int i = 0; i < rootData.owner->getNumPendingLazyProperties(); ++i)
            recording->pendingAtStart.push_back(rootData.owner->getPendingLazyPropertyName(i));

        for (int i = 0; i < rootData.apiClasses.size(); ++i)
            if (rootData.apiClasses.getObjectPointerUnchecked(i) == nullptr)
                recording->apiClassesPendingAtStart.push_back(i);
        // The recording stays open after this returns; finishRecording closes it with the block
        // that was parsed.
        return parseStatementList();
    }

    if (!record->failed && record->key == getReplayKey())
    {
        try
        {
            Replay replay(*this, *record);
            auto top = replay.run();
            // The statements in top live in this memory, so the parser takes it over before the
            // replay object goes away.
            topLevelCode = std::move(replay.topLevelCode);
            replayed = true;
            return top;
        }
        catch (const Mismatch&)
        {
            // A record that does not fit the tables it was checked against: parsed instead.
            jassertfalse;
        }
    }

    return parseStatementList();
}

// To be called with the block of the parse that recorded. Does nothing when no recording is open,
// as after a replay.
void Parser::finishRecording(const BlockStatement& block)
{
    if (recording == nullptr)
        return;

    auto record = std::make_shared<ParseRecord>();
    // The key of the starting state, kept since then; computing it here would describe the tables
    // after the parse.
    record->key = recording->key;

    try
    {
        if (recording->failed)
            throw Unrecordable();

        RecordWriter(*this, *record).write(block);
    }
    catch (const Unrecordable&)
    {
        // Starts afresh instead of marking the old one, which may be half filled. The failed
        // record is published as well: later parses find it and don't spend time on recording the
        // text again.
        record = std::make_shared<ParseRecord>();
        record->failed = true;
    }

    tokeniser.stream->publishParseRecord(std::move(record));
    // Frees the notes of the parse. The published record doesn't refer to them.
    recording.reset();
}
} // namespace mivo
