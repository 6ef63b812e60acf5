/*
 * Parses the expressions of a script's token stream into a tree of nodes by recursive descent,
 * with the binary operators climbed by level in a loop. parseExpression reads one operator chain
 * and passes assignments, ternaries and "x in" to continueExpression; operands come from
 * parseUnary and parseFactor, which go on to member, call and subscript suffixes. Names are
 * resolved during the parse, through caches that are checked by the sizes of the declaration
 * lists, so those lists may grow between two lookups. A function's body can be passed over as a
 * token range in a DeferredBody; parseDeferred reads it later under the declaration counts and
 * depth noted at that time.
 */
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/parser/ParseReplay.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace mivo
{
using namespace TokenTypes;
using Parser = RootObject::ScriptParser;

namespace
{
// The binary operators by level, loosest first; all but the shifts take the next level as their
// right operand, a shift a whole expression: x >> 4 & 15 is x >> (4 & 15).
enum BinaryLevel
{
    // The number is both the index into binaryOperators and the strength of binding, so a new
    // level goes in at the same place in both. The logical and bitwise operators share level 0, so
    // a || b && c is read left to right as (a || b) && c.
    logicLevel,
    comparatorLevel,
    shiftLevel,
    additionLevel,
    multiplyLevel,
    numBinaryLevels
};

// Token types are constant addresses, so these sets are made before any code runs.
const TokenSet binaryOperators[numBinaryLevels] = {
    { logicalAnd, logicalOr, bitwiseAnd, bitwiseOr, bitwiseXor },
    { equals, notEquals, typeEquals, typeNotEquals, lessThan, lessThanOrEqual, greaterThan, greaterThanOrEqual },
    { leftShift, rightShift, rightShiftUnsigned },
    { plus, minus },
    { times, divide, modulo }
};

// The level of each type by its number, -1 for those of no level (the end, literals and names
// among them, so that the current token's number is looked up without a test).
const auto binaryLevels = [] {
    // The array reaches up to identifierNumber, beyond the types that have a text, so that the
    // number of a name is a valid index too. It is filled with -1 because 0 is a real level.
    std::array<signed char, identifierNumber + 1> levels {};
    levels.fill(-1);

    for (int n = 0; n < numNumbered; ++n)
    {
        for (int l = 0; l < numBinaryLevels; ++l)
            if (binaryOperators[l].contains(texts[n]))
                levels[static_cast<size_t>(n)] = static_cast<signed char>(l);
    }

    return levels;
}();

/** The level of the binary operator of that type number, -1 for any other. */
[[gnu::always_inline]] inline int binaryLevelOfNumber(int n) noexcept
{
    // No range test is made: n has to lie between 0 and identifierNumber.
    return binaryLevels[static_cast<size_t>(n)];
}

// Minus is in this set and among the binary operators as well. Position decides: where an operand
// is due parseOperand takes it as a sign, after an operand continueBinaryLevel takes it as a
// subtraction.
const TokenSet unaryOperators { minus, logicalNot, plusplus, minusminus, typeof_ };

// What may follow a whole expression's operand chain: the rarer forms, parsed out of line.
const TokenSet expressionContinuations { in_, question, assign, plusEquals, minusEquals, timesEquals, divideEquals,
                                         moduloEquals, leftShiftEquals, andEquals, orEquals, xorEquals, rightShiftEquals };
} // namespace

// These are the five tokens that parseSuffixList acts on; a new kind of suffix has to be added in
// both places.
const TokenSet Parser::suffixStarts { dot, openParen, openBracket, plusplus, minusminus };

// Finds the height by asking the node for its children, so it is called once they are in place.
// The walk ends at the first null child: a node that returned null for a gap would hide the
// children after it. A node without children gets height 1.
template <typename NodeType>
std::unique_ptr<NodeType> Parser::checked(std::unique_ptr<NodeType> node)
{
    int h = 0;

    for (int i = 0;; ++i)
    {
        auto* child = node->getChildStatement(i);

        if (child == nullptr)
            break;

        h = juce::jmax(h, child->height);
    }

    return checkedOver(std::move(node), h);
}

// For callers that know the tallest child already; children of heights 2 and 5 give 6. The limit
// also catches what the descent count does not: a long chain such as a + b + c + d is read in a
// loop, without recursion, yet its tree grows by one level with each operator.
template <typename NodeType>
std::unique_ptr<NodeType> Parser::checkedOver(std::unique_ptr<NodeType> node, int childHeight)
{
    node->height = childHeight + 1;

    if (node->height > ExecutionGuard::maxExpressionHeight)
        tokeniser.location.throwError("Script nested too deeply");

    return node;
}

namespace
{
/** The tallest of the nodes in the list, 0 for none. */
template <typename List>
int tallestOf(const List& nodes) noexcept
{
    int h = 0;

    for (const auto& n : nodes)
        h = juce::jmax(h, n->height);

    return h;
}
} // namespace

// Returns a reference into the cache, good until the next lookup, which may grow the table and
// move its slots. A caller that needs two answers at once has to copy the first.
const Parser::StorageLookup& Parser::lookUpStorage(JavascriptNamespace& ns, const juce::Identifier& name)
{
    // Open addressing on the pooled name and the namespace; kept at most half full.
    StorageCacheSlot key;
    // Equal identifiers share one pooled text, so the address alone identifies the name and no
    // characters are compared.
    key.name = name.getCharPointer().getAddress();
    key.ns = &ns;

    // Sized to the names read so far (all of a long script's once the pre-pass has run): a long
    // script looks up fewer pairs of name and namespace than it has names, and the table is kept
    // at most half full.
    if (storageCache.empty())
    {
        size_t numSlots = 256;

        // Doubling keeps the size a power of two, which the mask below needs. A stream of 1000
        // names gets 1024 slots, one of 100 names keeps the 256.
        while (numSlots < tokeniser.stream->getNumNames())
            numSlots *= 2;

        storageCache.resize(numSlots);
    }

    const auto mask = storageCache.size() - 1;

    // Linear probing: a null name marks a free slot. Entries are not removed one by one, so
    // reaching a free slot proves that the pair is not in the table. The half-full limit
    // guarantees that there is one and that the loop ends.
    for (auto i = hashOf(key) & mask;; i = (i + 1) & mask)
    {
        auto& slot = storageCache[i];

        if (slot.name == key.name && slot.ns == &ns)
        {
            // Declarations are only ever added: a lookup stays true while the counts stand.
            if (slot.numConstants != ns.constants.size() || slot.numInlineFunctions != ns.inlineFunctionList.size()
                || slot.numApiClasses != rootData.apiClassIds.size())
                fillStorageLookup(slot, ns, name);

            return slot.lookup;
        }

        if (slot.name == nullptr)
        {
            // With 256 slots the 128th entry still fits (2 * 128 is not above 256) and the 129th
            // makes the table grow. The search then starts again, because the slot found here
            // belongs to the old table; the second pass finds room.
            if (2 * (numCachedLookups + 1) > storageCache.size())
            {
                growStorageCache();
                return lookUpStorage(ns, name);
            }

            ++numCachedLookups;
            // The key goes in first; fillStorageLookup then sets the list sizes and the answer,
            // but leaves name and namespace as they are.
            slot = key;
            fillStorageLookup(slot, ns, name);
            return slot.lookup;
        }
    }
}

// Looks the name up in each kind of storage of this one namespace, with -1 or null for not found,
// and notes the list sizes the answer rests on. API classes belong to the root, so any other
// namespace gets -1 for them.
void Parser::fillStorageLookup(StorageCacheSlot& slot, JavascriptNamespace& ns, const juce::Identifier& name)
{
    auto& index = getDeclarationIndex(ns);
    // The unchecked access below relies on getDeclarationIndex having just matched the index to
    // the list: a place it gives is within the list.
    const int inlineIndex = index.inlineFunctions.find(name);

    slot.numConstants = ns.constants.size();
    slot.numInlineFunctions = ns.inlineFunctionList.size();
    slot.lookup.inlineFunction = inlineIndex >= 0 ? ns.inlineFunctionList.getObjectPointerUnchecked(inlineIndex) : nullptr;
    slot.lookup.constIndex = index.constants.find(name);
    slot.lookup.registerIndex = ns.registerSlots.getRegisterIndex(name);
    slot.numApiClasses = rootData.apiClassIds.size();
    slot.lookup.apiClassIndex = &ns == &rootData ? index.apiClasses.find(name) : -1;

    // A deferred body sees what its function's compilation saw; in a namespace it names only its own.
    if (limits != nullptr && (&ns == &rootData || &ns == currentNamespace))
    {
        // Lists grow at their end, so a place below the noted count existed when the body was
        // passed over. With 3 constants noted, a name found at place 3 was declared later and is
        // hidden, while place 2 stays visible. A -1 passes these tests unchanged.
        const auto& counts = &ns == &rootData ? limits->root : limits->inNamespace;

        if (inlineIndex >= counts.inlineFunctions)
            slot.lookup.inlineFunction = nullptr;

        if (slot.lookup.constIndex >= counts.constants)
            slot.lookup.constIndex = -1;

        if (slot.lookup.registerIndex >= counts.registers)
            slot.lookup.registerIndex = -1;

        if (slot.lookup.apiClassIndex >= limits->numApiClasses)
            slot.lookup.apiClassIndex = -1;
    }
}

// Gives the name index of a namespace, brought up to date with its lists. The last one used is
// tried first, then the others are searched, and a namespace asked for the first time gets a new
// one.
Parser::DeclarationIndex& Parser::getDeclarationIndex(JavascriptNamespace& ns)
{
    DeclarationIndex* index = lastDeclarationIndex != nullptr && lastDeclarationIndex->ns == &ns ? lastDeclarationIndex : nullptr;

    if (index == nullptr)
    {
        for (auto& d : declarationIndices)
            if (d->ns == &ns)
                index = d.get();

        if (index == nullptr)
        {
            // Held by pointer, so that lastDeclarationIndex and references given out earlier stay
            // valid when the vector grows.
            declarationIndices.push_back(std::make_unique<DeclarationIndex>());
            index = declarationIndices.back().get();
            index->ns = &ns;
        }

        lastDeclarationIndex = index;
    }

    // Most asks come while no list has grown since the last.
    if (index->numConstants == ns.constants.size() && index->numInlineFunctions == ns.inlineFunctionList.size()
        && index->numDocComments == ns.docComments.size()
        && (&ns != &rootData || index->numApiClasses == rootData.apiClassIds.size()))
        return *index;

    // Lists only grow: the new entries are added, each name keeping its first place as the
    // lists' own searches find it. A list that shrank is indexed again.
    const auto update = [](NameIndex& names, int& numIndexed, int size, auto nameAt) {
        if (size < numIndexed)
        {
            names.clear();
            numIndexed = 0;
        }

        // With 3 names indexed and 5 in the list, only places 3 and 4 are read. numIndexed ends
        // equal to size, which is what the early return above tests for.
        for (; numIndexed < size; ++numIndexed)
        {
            const auto& name = nameAt(numIndexed);

            if (names.find(name) < 0)
                names.set(name, numIndexed);
        }
    };

    update(index->constants, index->numConstants, ns.constants.size(), [&ns](int i) -> const juce::Identifier& {
        return (ns.constants.begin() + i)->name;
    });
    update(index->inlineFunctions, index->numInlineFunctions, ns.inlineFunctionList.size(),
           [&ns](int i) -> const juce::Identifier& { return ns.inlineFunctionList.getObjectPointerUnchecked(i)->name; });

    update(index->docComments, index->numDocComments, ns.docComments.size(), [&ns](int i) -> const juce::Identifier& {
        return (ns.docComments.begin() + i)->name;
    });

    if (&ns == &rootData)
        update(index->apiClasses, index->numApiClasses, rootData.apiClassIds.size(),
               [this](int i) -> const juce::Identifier& { return rootData.apiClassIds.getReference(i); });

    return *index;
}

// Changing an existing constant leaves its place and the list's size as they were, so cached
// lookups, which hold places and not values, still hold. A new constant makes the list grow, and
// the next lookup notices that.
void Parser::setConstant(JavascriptNamespace& ns, const juce::Identifier& name, const juce::var& value)
{
    setIndexed(ns.constants, getDeclarationIndex(ns).constants.find(name), name, value);
}

void Parser::setDocComment(JavascriptNamespace& ns, const juce::Identifier& name, const juce::String& comment)
{
    const int index = getDeclarationIndex(ns).docComments.find(name);

    // An empty comment does not create an entry, but it does replace an existing one, so a name
    // declared again without a comment loses the old text.
    if (index < 0 && comment.isEmpty())
        return;

    setIndexed(ns.docComments, index, name, comment);
}

void Parser::setIndexed(juce::NamedValueSet& set, int index, const juce::Identifier& name, const juce::var& value)
{
    // What set does, without its search for a name the index knows.
    if (index < 0)
    {
        set.set(name, value);
        return;
    }

    auto* v = set.getVarPointerAt(index);

    // The type counts as well as the value: an integer 1 is replaced by a text "1", although a
    // loose comparison would call them equal.
    if (!v->equalsWithSameType(value))
        *v = value;
}

// Only name and namespace enter the hash, not the counts or the answer, so a slot moved by
// growStorageCache is found again by its key. The multiplication carries differences upwards, so
// the low 32 bits, which are mixed least, are dropped. Callers mask the result to the table's
// size.
size_t Parser::hashOf(const StorageCacheSlot& slot) noexcept
{
    const auto bits = reinterpret_cast<std::uintptr_t>(slot.name) ^ (reinterpret_cast<std::uintptr_t>(slot.ns) >> 3);
    return static_cast<size_t>((bits * 0x9e3779b97f4a7c15ull) >> 32);
}

void Parser::growStorageCache()
{
    // After the swap old holds the filled slots and the member is the empty table of twice the
    // size. The slots are copied with their answers and counts, so nothing has to be looked up
    // again.
    std::vector<StorageCacheSlot> old(storageCache.size() * 2);
    old.swap(storageCache);
    numCachedLookups = 0;

    for (auto& slot : old)
    {
        if (slot.name == nullptr)
            continue;

        const auto mask = storageCache.size() - 1;
        auto i = hashOf(slot) & mask;

        // The keys in the old table are distinct, so the first free slot will do and no names need
        // comparing.
        while (storageCache[i].name != nullptr)
            i = (i + 1) & mask;

        storageCache[i] = slot;
        ++numCachedLookups;
    }
}

// The heights are read before the call, since its arguments move both operands away.
ExpPtr Parser::makeBinary(TokenType op, ExpPtr a, ExpPtr b)
{
    const int childHeight = juce::jmax(a->height, b->height);
    return checkedOver(createBinaryOperator(op, tokeniser.location, std::move(a), std::move(b), code.get()), childHeight);
}

ExpPtr Parser::makeSelfAssignment(TokenType op, ExpPtr target, ExpPtr rhs, bool isPost)
{
    // The target serves twice, as the left operand of the new value and as the place to store it:
    // x += 2 becomes an assignment to x of x + 2, with one node for x. The binary node takes
    // ownership and the assignment gets the raw pointer, which therefore has to be taken before
    // the move.
    auto* targetPointer = target.get();
    auto value = makeBinary(op, std::move(target), std::move(rhs));

    if (isPost)
        return checked(make<PostAssignment>(tokeniser.location, targetPointer, std::move(value)));

    return checked(make<SelfAssignment>(tokeniser.location, targetPointer, std::move(value)));
}

// Reads one whole expression, assignments and ternaries included. Operands, arguments in
// parentheses, list elements and the right side of a shift come back here, and the guard counts
// such nesting.
ExpPtr Parser::parseExpression()
{
    Descent guard(*this, 1);

    // The first token's value, read only for "x in ..." and Console lines.
    const auto noted = tokeniser.getValueMark();
    static const juce::Identifier consoleId("Console");

    auto lhs = parseBinaryLevel(logicLevel);

    if (tokeniser.currentIsAny(expressionContinuations))
        return continueExpression(std::move(lhs), noted);

    // An expression that starts with Console is replaced by an empty node. It has been parsed in
    // full by then, so a syntax error or a wrong argument count inside it is still reported, but
    // its arguments are not part of the tree.
    if (tokeniser.valueAtIs(noted, consoleId))
        return make<Expression>(tokeniser.location);

    return lhs;
}

// Expects the current token to be one of expressionContinuations. The right side is read with
// parseExpression, which makes these forms group from the right: a = b = 1 assigns b = 1 to a.
ExpPtr Parser::continueExpression(ExpPtr lhs, size_t noted)
{
    const auto t = tokeniser.currentType;

    if (t == in_)
    {
        // For "x in list" the node already parsed for x is dropped and its text is taken from the
        // noted token. A first token that is no valid identifier leaves the name null.
        const auto notedText = tokeniser.getValueAt(noted).toString();
        const juce::Identifier notedName = juce::Identifier::isValidIdentifier(notedText) ? juce::Identifier(notedText) : juce::Identifier();

        tokeniser.skip();
        auto rhs = parseExpression();
        // Added after the list expression has been parsed, so the iterator's name is not yet
        // pending inside it. The loop is null at this point, and parseIdentifierFactor does not
        // treat such an entry as an iterator. The caller gets just the expression to iterate over.
        pendingIteratorNames.push_back({ notedName, nullptr });
        return rhs;
    }

    if (t == question)
    {
        // Made before the question mark is skipped, so the node carries that token's location. In
        // a ? b : c ? d : e the last parseExpression takes c ? d : e as the false branch.
        auto e = make<ConditionalOp>(tokeniser.location);
        tokeniser.skip();
        e->condition = std::move(lhs);
        e->trueBranch = parseExpression();
        tokeniser.match(colon);
        e->falseBranch = parseExpression();
        return checked(std::move(e));
    }

    if (t == assign)
    {
        tokeniser.skip();
        auto rhs = parseExpression();
        // Both heights are needed here, as the next statement moves the nodes away.
        const int childHeight = juce::jmax(lhs->height, rhs->height);
        return checkedOver(make<Assignment>(tokeniser.location, std::move(lhs), std::move(rhs)), childHeight);
    }

    static const std::pair<TokenType, TokenType> compoundOperators[] = {
        { plusEquals, plus },           { minusEquals, minus },    { timesEquals, times },
        { divideEquals, divide },       { moduloEquals, modulo },  { leftShiftEquals, leftShift },
        { andEquals, bitwiseAnd },      { orEquals, bitwiseOr },   { xorEquals, bitwiseXor },
        { rightShiftEquals, rightShift }
    };

    // The right side is a whole expression, so x -= 3 + 1 stores x - (3 + 1). This table and
    // expressionContinuations have to list the same compound operators: one missing here would run
    // into the assertion below.
    for (auto& c : compoundOperators)
    {
        if (t == c.first)
        {
            tokeniser.skip();
            auto rhs = parseExpression();
            return makeSelfAssignment(c.second, std::move(lhs), std::move(rhs), false);
        }
    }

    jassertfalse;
    return lhs;
}

[[gnu::always_inline]] inline ExpPtr Parser::parseOperand()
{
    if (tokeniser.currentIsAny(unaryOperators))
        return parseUnary();

    // parseUnary would only descend once more and hand the same token to parseFactor.
    return parseFactor(nullptr, 1);
}

// Reads an operand and the operators of this level or tighter after it. A token that is no binary
// operator has level -1, below any level asked for, and so ends the chain.
[[gnu::always_inline]] inline ExpPtr Parser::parseBinaryLevel(int level)
{
    auto a = parseOperand();

    // Most operands stand alone.
    if (binaryLevelOfNumber(tokeniser.currentNumber) < level)
        return a;

    return continueBinaryLevel(level, std::move(a));
}

// Takes a finished left operand and folds operators onto it. For a - b * c - d at level 0 the
// first minus has level 3, so its right operand is read at level 4 and takes b * c; the second
// minus ends that operand and is applied to (a - b * c) by the next turn of the loop.
ExpPtr Parser::continueBinaryLevel(int level, ExpPtr a)
{
    // The right operand takes every tighter operator (a shift's takes a whole expression), so
    // the operator after it is of this level or a looser one: left to right within a level.
    for (;;)
    {
        const auto t = tokeniser.currentType;
        const int l = binaryLevelOfNumber(tokeniser.currentNumber);

        if (l < level)
            return a;

        tokeniser.skip();
        // Multiplication is the tightest level, so its right operand is read at level 5, which no
        // operator has: a bare operand. A shift takes what parseExpression takes, including a
        // ternary: a << b ? c : d is a << (b ? c : d).
        auto b = l == shiftLevel ? parseExpression() : parseBinaryLevel(l + 1);
        a = makeBinary(t, std::move(a), std::move(b));
    }
}

// Prefix operators have no nodes of their own; they are built from the binary, assignment and call
// nodes. An operand read by parseOperand may start with another prefix operator, so - - x and !!x
// nest.
ExpPtr Parser::parseUnary()
{
    Descent guard(*this, 1);
    const auto t = tokeniser.currentType;

    if (t == minus || t == logicalNot)
    {
        tokeniser.skip();
        // -x is built as 0 - x and !x as 0 == x. Just one operand is read, so -a * b is (0 - a) *
        // b, while suffixes belong to the operand: -a.b negates a.b.
        auto zero = make<LiteralValue>(tokeniser.location, juce::var(0));
        auto operand = parseOperand();
        return makeBinary(t == minus ? minus : equals, std::move(zero), std::move(operand));
    }

    if (t == plusplus || t == minusminus)
    {
        tokeniser.skip();
        // parseFactor includes the suffixes, so ++a.b changes a.b and not a. The result is the
        // same node as for a.b += 1, with the new value.
        auto target = parseFactor();
        return makeSelfAssignment(t == plusplus ? plus : minus, std::move(target),
                                  make<LiteralValue>(tokeniser.location, juce::var(1)), false);
    }

    if (t == typeof_)
    {
        tokeniser.skip();
        auto call = make<FunctionCall>(tokeniser.location);
        call->object = make<UnqualifiedName>(tokeniser.location, juce::Identifier("typeof"));
        // typeof binds as tightly as the other prefix operators: in typeof x == "string" the call
        // gets x alone and its result is compared.
        call->arguments.push_back(parseOperand());
        return checked(std::move(call));
    }

    return parseFactor();
}

// Reads one primary expression with its suffixes. ns is set when the name of another namespace and
// a dot have just been read, and matters for identifiers alone. outerLevels counts descents that
// the caller left out, so that skipping parseUnary does not allow deeper nesting.
ExpPtr Parser::parseFactor(JavascriptNamespace* ns, int outerLevels)
{
    Descent guard(*this, outerLevels + 1);
    const auto t = tokeniser.currentType;

    if (t == identifier)
        return parseIdentifierFactor(ns);

    // The next most common factor.
    if (t == literal)
    {
        auto e = make<LiteralValue>(tokeniser.location, tokeniser.getCurrentLiteral());
        tokeniser.skip();
        return parseSuffixes(std::move(e));
    }

    if (t == openParen)
    {
        tokeniser.skip();
        auto e = parseExpression();
        tokeniser.match(closeParen);
        return parseSuffixes(std::move(e));
    }

    if (t == true_ || t == false_)
    {
        tokeniser.skip();
        // The literals are the integers 1 and 0, not boolean values.
        return parseSuffixes(make<LiteralValue>(tokeniser.location, juce::var(t == true_ ? 1 : 0)));
    }

    if (t == null_)
    {
        tokeniser.skip();
        return parseSuffixes(make<LiteralValue>(tokeniser.location, juce::var()));
    }

    if (t == undefined_)
    {
        tokeniser.skip();
        // undefined is the plain Expression node, the same one that replaces a Console line,
        // whereas null above is a literal holding an empty var.
        return parseSuffixes(make<Expression>(tokeniser.location));
    }

    if (t == openBrace)
    {
        auto e = make<ObjectDeclaration>(tokeniser.location);
        tokeniser.skip();

        // A comma is demanded unless the closing brace follows, so { a: 1, } with a trailing comma
        // is accepted. The array, argument and parameter lists below are read the same way.
        while (tokeniser.currentType != closeBrace)
        {
            // A name key is pooled already; only a text key is looked up.
            juce::Identifier key;

            if (tokeniser.currentType == identifier)
            {
                key = tokeniser.getCurrentIdentifier();
                tokeniser.skip();
            }
            else
            {
                const auto value = tokeniser.getCurrentValue();
                const auto text = ScriptValueHelpers::toText(value);

                // Found by a hash: the pool's own search compares texts along a binary search.
                if (text.isNotEmpty())
                    key = IdentifierTable::get(text);

                // A text literal is accepted as a key. A number or other token is matched against
                // identifier, which it is not, so the parse stops there with an error.
                tokeniser.match(tokeniser.currentType == literal && value.isString() ? literal : identifier);
            }

            tokeniser.match(colon);

            if (key.isNull())
                tokeniser.location.throwError("Found empty key when expecting identifier");

            // Names and initialisers run in parallel: entry i of one belongs to entry i of the
            // other.
            e->names.add(key);
            e->initialisers.push_back(parseExpression());

            if (tokeniser.currentType != closeBrace)
                tokeniser.match(comma);
        }

        tokeniser.match(closeBrace);
        return parseSuffixes(checked(std::move(e)));
    }

    if (t == openBracket)
    {
        auto e = make<ArrayDeclaration>(tokeniser.location);
        tokeniser.skip();
        // The scratch list is a stack shared by nested lists. In [1, [2, 3], 4] the outer array
        // starts at base 0 and the inner one at base 1; the inner one has to take its values off
        // again before 4 is pushed, so moveStacked is told the base.
        const auto base = expressionScratch.size();

        while (tokeniser.currentType != closeBracket)
        {
            expressionScratch.push_back(parseExpression());

            if (tokeniser.currentType != closeBracket)
                tokeniser.match(comma);
        }

        moveStacked(expressionScratch, base, e->values);
        tokeniser.match(closeBracket);
        return parseSuffixes(checked(std::move(e)));
    }

    if (t == function_)
    {
        // Read and cleared at once, so that a function nested in this one's parameters or body
        // does not inherit the permission.
        const bool mayDefer = std::exchange(nextFunctionMayDefer, false);
        const auto l = tokeniser.location;
        tokeniser.skip();
        juce::Identifier name;
        auto fn = parseFunctionDefinition(name, mayDefer);

        if (!name.isNull())
            tokeniser.location.throwError("Inline functions definitions cannot have a name");

        // Exactly the class parseFunctionDefinition makes: no search of its bases.
        auto* fo = castWithExactTypeFirst<FunctionObject>(fn.getObject());

        if (fo != nullptr && !fo->captureExpressions.empty())
            return make<AnonymousFunctionWithCapture>(l, fn);

        // A function literal is returned without looking for suffixes, unlike the other literals.
        return make<LiteralValue>(l, fn);
    }

    if (t == new_)
        tokeniser.location.throwError("new is not supported anymore");

    if (t == isDefined_)
    {
        tokeniser.skip();
        tokeniser.match(openParen);
        auto e = parseExpression();
        tokeniser.match(closeParen);
        return checked(make<IsDefinedTest>(tokeniser.location, std::move(e)));
    }

    tokeniser.location.throwError("Found " + ScriptTokeniser::getTokenName(t) + " when expecting an expression");
}

// Decides what a name means; the first match wins, so the order of the steps is the shadowing
// rule. Loop iterators come first, then parameters and locals of an inline function, namespaces,
// captures, inline functions, constants, registers, API classes, globals, and the callback's
// parameters and locals. What is left becomes an UnqualifiedName, looked up at run time, so an
// unknown name is no error here.
ExpPtr Parser::parseIdentifierFactor(JavascriptNamespace* givenNamespace)
{
    // The name by its place in the stream's names, which holds where a reference may not (reading
    // on grows them): most names are never copied here.
    int nameIndex = tokeniser.getCurrentNameIndex();
    const auto id = [this, &nameIndex]() -> const juce::Identifier& { return tokeniser.stream->getName(nameIndex); };
    auto* ns = givenNamespace;

    // Left null in the root, where the root lookup further down covers it and a second one would
    // be wasted.
    if (ns == nullptr && currentNamespace != &rootData)
        ns = currentNamespace;

    // Inside namespace N, "N.x" means "x".
    if (givenNamespace == nullptr && currentNamespace != &rootData && id() == currentNamespace->id)
    {
        tokeniser.skip();
        tokeniser.match(dot);

        if (tokeniser.currentType != identifier)
            tokeniser.match(identifier);

        // From here id() is the name after the dot. givenNamespace is still null, so that name
        // passes through the same steps as a bare one.
        nameIndex = tokeniser.getCurrentNameIndex();
    }

    for (auto& pending : pendingIteratorNames)
    {
        if (pending.name == id())
        {
            // An entry without a loop is still waiting for one; the search stops and the name is
            // resolved like any other.
            if (pending.loop != nullptr)
            {
                tokeniser.skip();
                auto e = make<LoopStatement::IteratorName>(tokeniser.location, id());
                e->loop = pending.loop;
                return parseSuffixes(std::move(e));
            }

            break;
        }
    }

    bool skipInlineRule = false;

    if (outerInlineFunction != nullptr)
    {
        // This is a function literal inside an inline function, whose parameters and locals may
        // not be used unless the literal captures them. Reporting it here keeps such a name from
        // being resolved to something else of the same name further down.
        bool captured = false;

        if (currentFunction != nullptr)
            for (auto& c : currentFunction->captureExpressions)
                if (c->getVariableName() == id().toString())
                    captured = true;

        if (!captured)
        {
            if (outerInlineFunction->parameterNames.contains(id()))
                tokeniser.location.throwError("Can't reference inline function parameters in nested function body");

            if (localsOf(*outerInlineFunction).contains(id()))
                tokeniser.location.throwError("Can't reference local variables in nested function body");
        }

        skipInlineRule = true;
    }

    if (!skipInlineRule && currentInlineFunction != nullptr)
    {
        // Parameters are tried before locals, so a parameter wins over a local of the same name.
        // The node holds the parameter's place, not its name.
        const int parameterIndex = currentInlineFunction->parameterNames.indexOf(id());

        if (parameterIndex >= 0)
        {
            tokeniser.skip();
            return parseSuffixes(make<InlineFunction::ParameterReference>(tokeniser.location, currentInlineFunction, parameterIndex));
        }

        if (localsOf(*currentInlineFunction).contains(id()))
        {
            tokeniser.skip();
            return parseSuffixes(make<LocalReference>(tokeniser.location, currentInlineFunction, id()));
        }
    }

    if (givenNamespace == nullptr)
    {
        // Not done for a name that follows "N." of another namespace, so a namespace name is not
        // looked for a second time there.
        auto* named = rootData.getNamespace(id());

        // A deferred body knows only the namespaces its function's compilation knew.
        if (named != nullptr && limits != nullptr && rootData.namespaces.indexOf(named) >= limits->numNamespaces)
            named = nullptr;

        if (named != nullptr)
        {
            tokeniser.skip();
            tokeniser.match(dot);

            if (tokeniser.currentType != identifier)
                tokeniser.match(identifier);

            // Comes back to this method with the namespace given, and the current token is the
            // member's name.
            return parseFactor(named);
        }
    }

    if (currentFunction != nullptr)
    {
        for (auto& c : currentFunction->captureExpressions)
        {
            if (c->getVariableName() == id().toString())
            {
                // Asked before makeLazyProperty, while the property still counts as pending. The
                // replay needs to know that this parse was the one to make it.
                if (recording != nullptr && rootData.owner->isPendingLazyProperty(id()))
                    recording->note(Recording::lazyProperty, nullptr, id());

                rootData.owner->makeLazyProperty(id());
                tokeniser.skip();
                return parseSuffixes(make<UnqualifiedName>(tokeniser.location, id()));
            }
        }
    }

    // The name's own namespace first, then the root, for each kind of storage in turn.
    const auto inNamespace = ns != nullptr ? lookUpStorage(*ns, id()) : StorageLookup();
    // Both answers are copies: this second lookup can grow the cache, which would leave a
    // reference to the first one dangling.
    const auto inRoot = lookUpStorage(rootData, id());

    // The kind of storage decides before the namespace does: an inline function f in the root is
    // chosen over a constant f in the current namespace.
    if (inNamespace.inlineFunction != nullptr)
        return parseInlineFunctionCall(inNamespace.inlineFunction);

    if (inRoot.inlineFunction != nullptr)
        return parseInlineFunctionCall(inRoot.inlineFunction);

    if (inNamespace.constIndex >= 0 || inRoot.constIndex >= 0)
    {
        auto* constNs = inNamespace.constIndex >= 0 ? ns : &rootData;
        const int index = inNamespace.constIndex >= 0 ? inNamespace.constIndex : inRoot.constIndex;
        tokeniser.skip();
        // The reference stores the namespace and the place in its list, not the value. That works
        // because constants are added at the end and changed in place.
        return parseSuffixes(make<ConstReference>(tokeniser.location, constNs, index));
    }

    if (inNamespace.registerIndex >= 0 || inRoot.registerIndex >= 0)
    {
        auto& slots = (inNamespace.registerIndex >= 0 ? ns : &rootData)->registerSlots;
        const int index = inNamespace.registerIndex >= 0 ? inNamespace.registerIndex : inRoot.registerIndex;
        tokeniser.skip();
        return parseSuffixes(make<RegisterName>(tokeniser.location, &slots, index, id()));
    }

    // The current token is still the class name; parseApiMember reads it itself.
    if (inRoot.apiClassIndex >= 0)
        return parseApiMember();

    // A deferred body names no global (see mayDeferBody), whatever was declared since.
    if (limits == nullptr && rootData.globals != nullptr && rootData.globals->hasProperty(id()))
    {
        tokeniser.skip();
        return parseSuffixes(make<GlobalReference>(tokeniser.location, rootData.globals.get(), id()));
    }

    if (!currentCallback.isNull())
    {
        // Reached when none of the lists above holds the name, so a constant, register or global
        // of the same name hides the callback's parameter or local.
        if (auto* cb = rootData.findCallback(currentCallback))
        {
            if (auto* slot = cb->findParameterSlot(id()))
            {
                tokeniser.skip();
                return parseSuffixes(make<CallbackParameterReference>(tokeniser.location, slot));
            }

            if (cb->locals.contains(id()))
            {
                tokeniser.skip();
                return parseSuffixes(make<CallbackLocalReference>(tokeniser.location, cb, id()));
            }
        }
    }

    // Looked up among the root's properties when it runs: one still to be made is made now.
    if (recording != nullptr && rootData.owner->isPendingLazyProperty(id()))
        recording->note(Recording::lazyProperty, nullptr, id());

    rootData.owner->makeLazyProperty(id());
    tokeniser.skip();
    return parseSuffixes(make<UnqualifiedName>(tokeniser.location, id()));
}

// Wraps the node in one suffix after another, so a.b(1)[2] becomes a subscript of a call of a
// member. It stops at the first token that is no suffix.
ExpPtr Parser::parseSuffixList(ExpPtr e)
{
    // The name of the member the last suffix selected, -1 when the last was another suffix.
    int member = -1;

    for (;;)
    {
        const auto t = tokeniser.currentType;

        if (t == dot)
        {
            tokeniser.skip();

            // As parseIdentifier, without a copy of the name.
            if (tokeniser.currentType != identifier)
                tokeniser.match(identifier);

            // Kept as an index, because skipping may read on and grow the stream's names, and a
            // reference taken before that could go stale.
            const int child = tokeniser.getCurrentNameIndex();
            tokeniser.skip();
            const int childHeight = e->height;
            e = checkedOver(make<DotOperator>(tokeniser.location, std::move(e), tokeniser.stream->getName(child)), childHeight);
            member = child;
            continue;
        }

        const bool isMethodCall = member >= 0;
        const int method = member;
        // Cleared for each suffix that is not a member, so that only a parenthesis directly after
        // the member counts as a method call. In a.b[0](f) the subscript has reset it, and the
        // call is an ordinary one.
        member = -1;

        if (t == openParen)
        {
            auto call = make<FunctionCall>(tokeniser.location);
            call->object = std::move(e);
            parseCallArguments(call->arguments, isMethodCall && keepsFunctionForInterface(tokeniser.stream->getName(method)));
            // Taken after the arguments have been moved into the call; before that the list would
            // be empty and the height too small.
            const int childHeight = juce::jmax(call->object->height, tallestOf(call->arguments));
            e = checkedOver(std::move(call), childHeight);
        }
        else if (t == openBracket)
        {
            tokeniser.skip();
            auto s = make<ArraySubscript>(tokeniser.location);
            s->object = std::move(e);
            s->index = parseExpression();
            tokeniser.match(closeBracket);
            const int childHeight = juce::jmax(s->object->height, s->index->height);
            e = checkedOver(std::move(s), childHeight);
        }
        else if (t == plusplus || t == minusminus)
        {
            tokeniser.skip();
            // Returns at once, so a postfix ++ or -- is the last suffix read here. The final true
            // selects the node for the postfix form.
            return makeSelfAssignment(t == plusplus ? plus : minus, std::move(e),
                                      make<LiteralValue>(tokeniser.location, juce::var(1)), true);
        }
        else
        {
            return e;
        }
    }
}

// Tells parseSuffixList for which calls a function literal may be left unparsed. The method's name
// alone decides, whatever object it is called on.
bool Parser::keepsFunctionForInterface(const juce::Identifier& method) noexcept
{
    // One guarded static for the four names: the parser asks at every method call.
    static const juce::Identifier names[] = { "setPaintRoutine", "registerFunction", "setMouseCallback", "setTimerCallback" };
    return method == names[0] || method == names[1] || method == names[2] || method == names[3];
}

void Parser::parseCallArguments(NodeList<ExpPtr>& arguments, bool mayDeferFunctions)
{
    tokeniser.match(openParen);
    // The same stack as for array elements: in f(1, g(2), 3) the arguments of g lie above the 1
    // and have to be gone before the 3 is pushed.
    const auto base = expressionScratch.size();

    while (tokeniser.currentType != closeParen)
    {
        // Only a function literal that is the argument's first token.
        nextFunctionMayDefer = mayDeferFunctions && tokeniser.currentType == function_;
        expressionScratch.push_back(parseExpression());
        nextFunctionMayDefer = false;

        if (tokeniser.currentType != closeParen)
            tokeniser.match(comma);
    }

    moveStacked(expressionScratch, base, arguments);
    tokeniser.match(closeParen);
}

ExpPtr Parser::parseApiMember()
{
    const auto classId = parseIdentifier();
    const int classIndex = rootData.apiClassIds.indexOf(classId);

    // The empty slot has to be noticed before getApiClass, which is asked for the class next and
    // may fill it.
    if (recording != nullptr && juce::isPositiveAndBelow(classIndex, rootData.apiClasses.size()) && rootData.apiClasses[classIndex] == nullptr)
        recording->note(Recording::apiClass, nullptr, {}, classIndex);

    auto* apiClass = rootData.getApiClass(classIndex);
    jassert(apiClass != nullptr);

    tokeniser.match(dot);
    const auto member = parseIdentifier();
    const int constantIndex = apiClass->getConstantIndex(member);

    // A constant's value is put into the node during the parse, so nothing is looked up when the
    // script runs. A member that is no constant is taken for a function.
    if (constantIndex >= 0)
        return parseSuffixes(make<ApiConstant>(tokeniser.location, apiClass->getConstantByIndex(constantIndex)));

    return parseApiCall(*apiClass, member);
}

// The class tells the number of arguments in advance, so a wrong count is an error of the parse
// and not of the call. For a function of two arguments, a third stops the loop before it is read,
// while a single one is found after the loop.
ExpPtr Parser::parseApiCall(ApiClass& apiClass, const juce::Identifier& member)
{
    int functionIndex = -1, numArgs = -1;
    apiClass.findFunction(member, functionIndex, numArgs);

    // Only an error names the call.
    const auto displayName = [&apiClass, &member] { return apiClass.getInstanceName().toString() + "." + member.toString(); };

    if (functionIndex < 0)
        tokeniser.location.throwError("Function / constant not found: " + displayName());

    auto call = make<ApiCall>(tokeniser.location, &apiClass, functionIndex, numArgs, member);
    tokeniser.match(openParen);

    int numRead = 0;

    while (tokeniser.currentType != closeParen)
    {
        // Tested before the argument is stored, which keeps the index below numArgs.
        if (numRead >= numArgs)
            tokeniser.location.throwError("Too many arguments in API call " + displayName() + "(). Expected: " + juce::String(numArgs));

        call->arguments[numRead++] = parseExpression();

        if (tokeniser.currentType != closeParen)
            tokeniser.match(comma);
    }

    if (numRead != numArgs)
        tokeniser.location.throwError("Call to " + displayName() + "(): argument number mismatch : " + juce::String(numRead)
                                      + " (Expected : " + juce::String(numArgs) + ")");

    tokeniser.match(closeParen);
    return parseSuffixes(checked(std::move(call)));
}

// The current token is the function's name. With a parenthesis after it this gives a call node;
// without one the function object itself is the value, and the call node made first is dropped.
ExpPtr Parser::parseInlineFunctionCall(InlineFunction::Object* f)
{
    auto call = make<InlineFunction::FunctionCall>(tokeniser.location, f, true);
    tokeniser.skip();

    // A call from a body parsed at its first call is the only reference that may leave the
    // callee's body to its own first call: both run where drawing and the mouse run.
    if (parsesNamedBodies || tokeniser.currentType != openParen)
        parseNamedInlineBody(*f);

    noteNamedInlineFunction(*f);

    if (recording != nullptr)
        recording->namings.emplace_back(f, recording->currentBody);

    if (tokeniser.currentType != openParen)
        return make<LiteralValue>(tokeniser.location, juce::var(f));

    parseCallArguments(call->arguments);

    // The callee's parameters are known from its declaration, so the count is checked here even if
    // its body has not been parsed yet.
    if (static_cast<int>(call->arguments.size()) != f->getNumParameters())
        tokeniser.location.throwError("Inline function call " + f->name.toString() + ": parameter amount mismatch: "
                                      + juce::String(static_cast<int>(call->arguments.size())) + " (Expected: "
                                      + juce::String(f->getNumParameters()) + ")");

    const int childHeight = tallestOf(call->arguments);
    return parseSuffixes(checkedOver(std::move(call), childHeight));
}

// Reads what follows the function keyword: an optional name, captures, parameters and body.
// functionName is left as it was when there is none, which is how parseFactor tells an anonymous
// function.
juce::var Parser::parseFunctionDefinition(juce::Identifier& functionName, bool mayDefer)
{
    const auto start = tokeniser.location.location;

    if (tokeniser.currentType == identifier)
        functionName = parseIdentifier();

    auto* fo = new FunctionObject();
    // The var takes shared ownership straight away, so an error in the parameters or the body
    // releases the object.
    juce::var fn(fo);

    fo->location = tokeniser.location;
    fo->rootNamespace = &rootData;
    fo->definitionName = tokeniser.location.getCallbackName();
    fo->definitionCharIndex = static_cast<int>(start.getAddress() - tokeniser.location.getProgram().getCharPointer().getAddress());

    parseFunctionParametersAndBody(*fo, mayDefer);

    fo->setFunctionCode(tokeniser.location.text, fo->definitionCharIndex, tokeniser.getOffset());
    fo->setSignature(functionName.toString());
    fo->comment = tokeniser.lastComment;
    // Cleared once taken, so that a later function without a comment of its own does not get this
    // one's.
    tokeniser.lastComment = {};
    return fn;
}

void Parser::parseFunctionParametersAndBody(FunctionObject& fo, bool mayDefer)
{
    // Before any node goes into the function: its nodes live in this compilation's memory.
    fo.code = code;

    if (tokeniser.matchIf(openBracket))
    {
        while (tokeniser.currentType != closeBracket)
        {
            // Captures are parsed before the function becomes the current one, so their names are
            // resolved where the function literal stands. That is how a literal inside an inline
            // function can capture its parameters and locals.
            auto e = parseExpression();

            if (e->getVariableName().isEmpty())
                tokeniser.location.throwError("Can't capture anonymous expressions");

            fo.captureExpressions.push_back(std::move(e));

            if (tokeniser.currentType != closeBracket)
                tokeniser.match(comma);
        }

        tokeniser.match(closeBracket);
    }

    tokeniser.match(openParen);

    while (tokeniser.currentType != closeParen)
    {
        const auto paramName = tokeniser.getCurrentIdentifier();
        tokeniser.match(identifier);
        fo.parameters.add(paramName);

        if (tokeniser.currentType != closeParen)
            tokeniser.match(comma);
    }

    tokeniser.match(closeParen);

    auto* previousFunction = currentFunction;
    auto* previousOuter = outerInlineFunction;
    auto* previousInline = currentInlineFunction;

    // parseIdentifierFactor reads these three. An inline function being parsed becomes the outer
    // one, so its parameters and locals are refused in this body unless captured. The guard
    // restores them on the early returns and on an error as well.
    currentFunction = &fo;
    outerInlineFunction = currentInlineFunction;
    currentInlineFunction = nullptr;

    auto restore = juce::ScopeGuard{[&] {
        currentFunction = previousFunction;
        outerInlineFunction = previousOuter;
        currentInlineFunction = previousInline;
    }};

    // A function with captures has its body parsed here, even where deferral is allowed.
    if (!mayDefer || !fo.captureExpressions.empty())
    {
        tokeniser.match(openBrace);
        fo.body = parseStatementList();
        tokeniser.match(closeBrace);
        return;
    }

    BodyCheck check;

    // A null result leaves the parser at the opening brace with check filled in, and the body is
    // read below.
    if ((fo.deferredBody = deferBody(nullptr, check)) != nullptr)
        return;

    // While this is above zero noteNamedInlineFunction ignores the names it meets, since a later
    // parse may pass over this body and not meet them at all.
    ++numDeferrableBodiesParsed;
    const juce::ScopeGuard parsed { [this] { --numDeferrableBodiesParsed; } };

    if (recording == nullptr)
    {
        fo.body = parseCheckedBody(check);
        return;
    }

    // A later parse passes over the body when this one records it as deferrable.
    const bool deferrable = check.isToBeRecorded && check.deferral == ScriptTokenStream::Deferral::deferrable;
    const int outer = recording->enterBody(&fo, false, deferrable, check.open, currentNamespace, parseState.depth, getCurrentLimits());
    const int entry = recording->currentBody;
    fo.body = parseCheckedBody(check);
    // The entry is found again by its index, because bodies recorded inside this one may have made
    // the list grow and move.
    recording->bodies[static_cast<size_t>(entry)].close = static_cast<juce::uint32>(check.close);
    recording->currentBody = outer;
}

// Ends in one of three ways. Null with isToBeRecorded set means a first parse in this environment,
// which reads the body and stores the result. Null without it means the body has to be read this
// time. Otherwise the body has been passed over and the parser stands after its closing brace.
// ownFunction is null for a function literal.
std::unique_ptr<RootObject::DeferredBody> Parser::deferBody(const InlineFunction::Object* ownFunction, BodyCheck& check)
{
    // Set before the early return, because the recording of a body uses it even when deferral is
    // out of the question.
    check.open = tokeniser.getIndex();

    // A stream still being read may hold an error further on, which the parse must meet where
    // it stands; and an include's text may change between compilations.
    if (tokeniser.currentType != openBrace || !tokeniser.stream->isReadWithoutError() || !rootData.preparsedIncludes.isEmpty()
        || rootData.owner == nullptr)
        return nullptr;

    // The same tokens can be parsed again with other declarations around them, so what is known of
    // a body is stored under the environment as well as its place.
    check.key = getEnvironmentKey();
    using Deferral = ScriptTokenStream::Deferral;
    juce::uint32 close = 0;
    auto deferral = Deferral::unknown;
    const auto deferralOf = [this, &check, ownFunction] {
        return mayDeferBody(check.open, ownFunction) ? Deferral::deferrable : Deferral::notDeferrable;
    };

    // The first parse in this environment reads the body, and tells whether a later one may defer
    // a function literal's. An inline function's is looked at by the first later parse that finds
    // it named by deferrable bodies alone: most are named by the text's own code.
    if (!tokeniser.stream->findCheckedBody(check.key, static_cast<juce::uint32>(check.open), close, deferral))
    {
        check.isToBeRecorded = true;
        check.deferral = ownFunction == nullptr ? deferralOf() : Deferral::unknown;
        return nullptr;
    }

    // A record tells what a parse that read every body built.
    if (recording != nullptr)
        recording->failed = true;

    if (deferral == Deferral::notDeferrable || (ownFunction != nullptr && tokeniser.stream->isNamedInlineFunction(ownFunction->name)))
        return nullptr;

    if (deferral == Deferral::unknown)
    {
        // Unknown is what the first parse stores for an inline function. The answer is stored
        // under the same key, so the scan of its tokens is not repeated by later parses in this
        // environment.
        deferral = deferralOf();
        tokeniser.stream->addCheckedBody(check.key, static_cast<juce::uint32>(check.open), close, deferral);

        if (deferral != Deferral::deferrable)
            return nullptr;
    }

    auto deferred = std::make_unique<DeferredBody>();
    deferred->stream = tokeniser.stream;
    deferred->openBrace = static_cast<juce::uint32>(check.open);
    deferred->closeBrace = close;
    deferred->root = &rootData;
    deferred->ownNamespace = currentNamespace;
    // The counts and the depth are what the body would have been parsed with here; parseDeferred
    // applies them again, so declarations made in the meantime stay invisible to it.
    deferred->limits = getCurrentLimits();
    deferred->parseDepth = parseState.depth;

    // Jumps to the closing brace by its index and matches it, which leaves the parser where a full
    // read would have.
    tokeniser.skipTo(close);
    tokeniser.match(closeBrace);
    return deferred;
}

std::unique_ptr<RootObject::BlockStatement> Parser::parseCheckedBody(BodyCheck& check)
{
    tokeniser.match(openBrace);
    auto body = parseStatementList();
    const auto close = tokeniser.getIndex();
    check.close = close;
    tokeniser.match(closeBrace);

    // Stored after the closing brace has been matched. A body with an error throws before this, so
    // it is not recorded and cannot be deferred later on the strength of it.
    if (check.isToBeRecorded)
        tokeniser.stream->addCheckedBody(check.key, static_cast<juce::uint32>(check.open), static_cast<juce::uint32>(close),
                                         check.deferral);

    return body;
}

// Tells the stream which inline functions the text's own code names, so that deferBody can read
// those at once. Names met in deferrable bodies and in deferred parses do not count, nor does
// anything once the stream has its names recorded.
void Parser::noteNamedInlineFunction(const InlineFunction::Object& f)
{
    if (numDeferrableBodiesParsed > 0 || limits != nullptr || tokeniser.stream->areNamesRecorded())
        return;

    // The function named, with the inline function whose body names it, or null outside of one.
    // The same function named from two bodies therefore gives two entries.
    const std::pair<const InlineFunction::Object*, const InlineFunction::Object*> entry { &f, currentInlineFunction };

    if (std::find(namedInlineFunctions.begin(), namedInlineFunctions.end(), entry) != namedInlineFunctions.end())
        return;

    namedInlineFunctions.push_back(entry);
    tokeniser.stream->addNamedInlineFunction(f.name, currentInlineFunction != nullptr ? &currentInlineFunction->name : nullptr);
}

// Scans the tokens from the opening brace to its match, without parsing, and says whether the body
// would mean the same if it were parsed later. It errs towards no: a name is tested wherever it
// stands, so a member x.foo refuses deferral if foo is also a global. With at the question is put
// for an earlier state of the parse.
bool Parser::mayDeferBody(size_t open, const InlineFunction::Object* ownFunction, const StateAt* at)
{
    auto& stream = *tokeniser.stream;

    // An inline function's locals are its own: they mean the same wherever its body is parsed.
    static const TokenSet declarations { const_, reg_, global_, namespace_, include_, inline_, local_, extern_, function_ };
    // The two sets differ in local_ alone. Since function_ is in both, a body that contains
    // another function literal is not deferred.
    static const TokenSet inlineDeclarations { const_, reg_, global_, namespace_, include_, inline_, extern_, function_ };
    const auto& rejected = ownFunction != nullptr ? inlineDeclarations : declarations;
    auto* callback = currentCallback.isNull() ? nullptr : rootData.findCallback(currentCallback);
    auto* outerInline = outerInlineFunction;

    // What a name means outside any function is the same for the whole parse (the pre-pass has
    // declared the namespaces) but for globals the text declares: kept per name while those stand.
    const int numGlobals = at != nullptr ? at->numGlobals : rootData.globals != nullptr ? rootData.globals->getProperties().size() : 0;

    // An answer for an earlier place is not kept for the places after it.
    if (numGlobals != namesCheckedWithGlobals || at != nullptr)
    {
        checkedNames.clear();
        namesCheckedWithGlobals = at != nullptr ? -1 : numGlobals;
    }

    // Names the stream has gained since the last call start as unchecked; the others keep their
    // answers.
    checkedNames.resize(stream.getNumNames(), unchecked);
    const bool hasPendingIterators = at == nullptr && !pendingIteratorNames.empty();
    const bool hasLocalNames = outerInline != nullptr || callback != nullptr || hasPendingIterators || ownFunction != nullptr;

    const auto dependsOnParserState = [&](int nameIndex) {
        const auto& name = stream.getName(nameIndex);
        auto& state = checkedNames[static_cast<size_t>(nameIndex)];

        if (state == unchecked)
        {
            // A body parsed at its first call makes nothing: no root property or API class
            // still to be made, which threads running meanwhile would see appear.
            bool depends = false;

            if (at == nullptr)
            {
                const int apiClassIndex = rootData.lazyApiClasses.empty() ? -1 : rootData.apiClassIds.indexOf(name);
                depends = (numGlobals > 0 && rootData.globals->hasProperty(name)) || rootData.getNamespace(name) != nullptr
                          || rootData.owner->isPendingLazyProperty(name)
                          || (apiClassIndex >= 0 && rootData.apiClasses[apiClassIndex] == nullptr);
            }
            else
            {
                // The globals only grow, in order: those of the earlier place come first.
                const int globalIndex = numGlobals > 0 ? rootData.globals->getProperties().indexOf(name) : -1;
                const int apiClassIndex = rootData.apiClassIds.indexOf(name);
                depends = (globalIndex >= 0 && globalIndex < numGlobals) || rootData.getNamespace(name) != nullptr
                          || at->wasPending(name) || (apiClassIndex >= 0 && at->wasApiClassPending(apiClassIndex));
            }

            state = depends ? dependsOnState : independent;
        }

        if (state == dependsOnState)
            return true;

        // The kept answer covers just the meanings that hold for the whole parse. Iterators, the
        // outer inline function and the callback depend on where the body stands, so they are
        // asked about afresh each time.
        if (!hasLocalNames)
            return false;

        if (hasPendingIterators)
            for (const auto& pending : pendingIteratorNames)
                if (pending.name == name)
                    return true;

        if (outerInline != nullptr && (outerInline->parameterNames.contains(name) || localsOf(*outerInline).contains(name)))
            return true;

        // A parse that reaches its own function again waits for nothing (see DeferredBody::parseOnce).
        if (ownFunction != nullptr && name == ownFunction->name)
            return true;

        return callback != nullptr && (callback->findParameterSlot(name) != nullptr || callback->locals.contains(name));
    };

    // A var of a const's or register's name raises a redeclaration error in this environment.
    const auto isStorageName = [this](const juce::Identifier& name) {
        return getDeclarationIndex(rootData).constants.find(name) >= 0 || rootData.registerSlots.getRegisterIndex(name) >= 0;
    };

    // declares is true when the next token is a name being declared. In { var a = f(b, c), d; }
    // the var stands at depth 1: the comma inside the parentheses is at depth 2 and declares
    // nothing, the one after them is back at depth 1. So a and d are tested as declared names, b
    // and c are not.
    int braces = 0, depth = 0, varListDepth = -1;
    bool declares = false;

    for (auto i = open;; ++i)
    {
        const auto& t = stream.get(i);
        const int n = t.number;

        // The end of the text came before the matching brace.
        if (n == eofNumber)
            return false;

        if (n == identifierNumber)
        {
            if (dependsOnParserState(t.payload) || (declares && isStorageName(stream.getName(t))))
                return false;

            declares = false;
            continue;
        }

        declares = false;

        // The set knows the numbered types alone, so larger numbers, such as those of literals,
        // are kept from it.
        if (n < numNumbered && rejected.containsNumber(n))
            return false;

        switch (n)
        {
            case var_Number:
                varListDepth = depth;
                declares = true;
                break;
            case commaNumber:
                declares = depth == varListDepth;
                break;
            case semicolonNumber:
                if (depth == varListDepth)
                    varListDepth = -1;
                break;
            case openParenNumber:
            case openBracketNumber:
                ++depth;
                break;
            case closeParenNumber:
            case closeBracketNumber:
                --depth;
                break;
            case openBraceNumber:
                ++depth;
                ++braces;
                break;
            case closeBraceNumber:
                --depth;

                // The scan starts on the opening brace, which brings the count to 1, so it returns
                // to 0 at the matching one. An empty body ends at the second token.
                if (--braces == 0)
                    return true;

                break;
            default:
                break;
        }
    }
}

// Folds the names a body could be resolved against into one number, under which the stream stores
// what it knows of a body. The result depends on the order of the names as well as on the names.
// It is built in two parts, the tables and the rest, so that a change in the rest does not hash
// the tables again.
juce::uint64 Parser::getEnvironmentKey()
{
    // The pooled names' addresses stand for the names in this process, as the stream does.
    juce::uint64 key = 14695981039346656037ull;

    const auto add = [&key](juce::uint64 v) {
        key ^= v;
        key *= 1099511628211ull;
    };

    const auto addName = [&add](const juce::Identifier& name) {
        add(static_cast<juce::uint64>(reinterpret_cast<std::uintptr_t>(name.getCharPointer().getAddress())));
    };

    // The same as the last key while nothing it is made of has changed count.
    const int numGlobals = rootData.globals != nullptr ? rootData.globals->getProperties().size() : 0;
    const int numPending = rootData.owner->getNumPendingLazyProperties();

    // The names in the tables, hashed again only when they grew: declarations are only added.
    const auto limitsNow = getCurrentLimits();
    const int sizes[] = { limitsNow.numNamespaces, limitsNow.numApiClasses, limitsNow.root.constants, limitsNow.root.inlineFunctions,
                          limitsNow.root.registers, limitsNow.inNamespace.constants, limitsNow.inNamespace.inlineFunctions,
                          limitsNow.inNamespace.registers };

    if (!std::equal(std::begin(sizes), std::end(sizes), std::begin(tablesKeySizes)) || tablesKeyNamespace != currentNamespace)
    {
        for (const auto& id : rootData.apiClassIds)
            addName(id);

        // In the root both entries are the root, and its names are simply added twice.
        for (auto* ns : { static_cast<JavascriptNamespace*>(&rootData), currentNamespace })
        {
            for (const auto& c : ns->constants)
                addName(c.name);

            for (auto* f : ns->inlineFunctionList)
                addName(f->name);

            for (int i = 0; i < ns->registerSlots.getNumUsedRegisters(); ++i)
                addName(ns->registerSlots.getRegisterId(i));
        }

        for (auto* ns : rootData.namespaces)
            addName(ns->id);

        // The names alone do not show where one list ends: constants a and b give the same
        // sequence as constant a and inline function b. The sizes tell them apart.
        for (int v : sizes)
            add(static_cast<juce::uint64>(v));

        tablesKey = key;
        std::copy(std::begin(sizes), std::end(sizes), std::begin(tablesKeySizes));
        tablesKeyNamespace = currentNamespace;
    }

    else if (numGlobals == lastKeyGlobals && numPending == lastKeyPending && currentCallback == lastKeyCallback)
    {
        // Reached when the tables are unchanged, which matters because lastKey was built on
        // tablesKey.
        return lastKey;
    }

    key = tablesKey;
    addName(currentCallback);

    if (rootData.globals != nullptr)
        for (const auto& nv : rootData.globals->getProperties())
            addName(nv.name);

    // Separates the two lists, so that a name that is the last global does not give the same key
    // as the same name as the first pending property.
    add(0);

    for (int i = 0; i < numPending; ++i)
        addName(rootData.owner->getPendingLazyPropertyName(i));

    lastKey = key;
    lastKeyGlobals = numGlobals;
    lastKeyPending = numPending;
    lastKeyCallback = currentCallback;
    return key;
}

// Counts are enough to describe a moment in the parse, as lists grow at their end: what was there
// then are the first entries now. In the root both sets of counts are the root's.
RootObject::DeclarationLimits Parser::getCurrentLimits() const
{
    DeclarationLimits l;
    l.numNamespaces = rootData.namespaces.size();
    l.numApiClasses = rootData.apiClassIds.size();

    const auto countsOf = [](const JavascriptNamespace& ns) {
        DeclarationLimits::Counts c;
        c.constants = ns.constants.size();
        c.inlineFunctions = ns.inlineFunctionList.size();
        c.registers = ns.registerSlots.getNumUsedRegisters();
        return c;
    };

    l.root = countsOf(rootData);
    l.inNamespace = countsOf(*currentNamespace);
    return l;
}

// Parses a body that was passed over, with a new parser on the same token stream, set up as the
// first one was at the opening brace. prepare sets what differs between function literals and
// inline functions. The nodes live in the memory handed out through code, so the caller has to
// keep that for as long as it keeps the block.
template <typename Prepare>
std::unique_ptr<RootObject::BlockStatement> Parser::parseDeferred(DeferredBody& deferred, const SourceLocation& where,
                                                                  CompiledCode::Ptr& code, Prepare&& prepare)
{
    auto* data = dynamic_cast<RootObject::MivoSpecialData*>(deferred.root.get());
    auto* ns = deferred.ownNamespace.get();

    if (data == nullptr || ns == nullptr)
        where.throwError("The function's script was compiled again: its body is gone");

    auto& stream = *deferred.stream;
    const auto bodyBytes = stream.get(deferred.closeBrace).offset - stream.get(deferred.openBrace).offset;
    Parser parser(deferred.stream, *data, new RootObject::CompiledCode(bodyBytes));
    const NodeListMemory::Scope lists(*parser.code);

    // Set before the first token is read: the lookup cache stores answers already cut down to the
    // limits, so limits set later would not reach names looked up before.
    parser.currentNamespace = ns;
    parser.limits = &deferred.limits;
    prepare(parser);

    // As deep as the body stood in its text, wherever the parse runs from.
    const auto outerDepth = std::exchange(parser.parseState.depth, deferred.parseDepth);
    const juce::ScopeGuard restoreDepth { [&parser, outerDepth] { parser.parseState.depth = outerDepth; } };

    parser.tokeniser.restartAt(deferred.openBrace);
    parser.tokeniser.match(openBrace);
    auto block = parser.parseStatementList();
    parser.tokeniser.match(closeBrace);

    // The passes every compiled body has been through.
    for (auto& pass : data->rewritePasses)
        pass->run(block);

    // Handed out last, so an error in the parse or in a pass leaves the caller's pointer as it
    // was.
    code = parser.code;
    return block;
}

// The memory goes to the deferred body's own code pointer, and the function gets its body after
// the parse has succeeded. With parsesNamedBodies off, inline functions that this body calls can
// stay unparsed until they are called themselves.
void Parser::parseDeferredBody(FunctionObject& fo)
{
    auto block = parseDeferred(*fo.deferredBody, fo.location, fo.deferredBody->code, [&fo](Parser& p) {
        p.currentFunction = &fo;
        p.parsesNamedBodies = false;
    });

    fo.body = std::move(block);
}

// With forcing set, the inline functions named in the body are parsed as well, through
// parseNamedInlineBody. Both results are held locally first, so an error leaves the function
// unchanged.
void Parser::parseDeferredBody(InlineFunction::Object& f, bool forcing)
{
    CompiledCode::Ptr code;
    auto block = parseDeferred(*f.deferredBody, f.location, code, [&f, forcing](Parser& p) {
        p.currentInlineFunction = &f;
        p.parsesNamedBodies = forcing;
    });

    // The memory first: the body lives in it.
    f.code = code;
    f.body = std::move(block);
}

// Does nothing for a function whose body was read where it stood or has been parsed since. Because
// it passes forcing on, one call works its way down through the inline functions that the body
// names. The flag is a quick test before parseOnce, which is entered only while it is not set.
void Parser::parseNamedInlineBody(InlineFunction::Object& f)
{
    if (f.deferredBody != nullptr && !f.deferredBody->isParsed.load(std::memory_order_acquire))
        f.deferredBody->parseOnce([&f] { parseDeferredBody(f, true); });
}
} // namespace mivo
