/*
 * Builds the tree of statement objects for a script: parseStatement picks a parsing method from
 * the current token, and parseStatementList repeats it up to a closing brace or the end of the
 * text. Reading has side effects, since names, locals, inline functions, callbacks and include
 * entries are registered on shared objects such as rootData while the text is read, so the order
 * of statements matters. Members such as currentNamespace, currentInlineFunction and
 * currentCallback carry the context and are set around the body they apply to. When a recording is
 * present, many of these effects are noted in it as well. An include runs a second parser over its
 * own text against the same rootData and code.
 */
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/parser/ParseReplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace mivo
{
using namespace TokenTypes;
using Parser = RootObject::ScriptParser;
using StorageKind = RootObject::MivoSpecialData::StorageKind;

// Without a shared code object, a new one is made, sized by the UTF-8 byte length of the program;
// parseInclude passes its own, so an included text goes into the code of the text that includes
// it. stackLimit is computed from the parseState member, so parseState must stay declared before
// it in the class.
Parser::ScriptParser(const juce::String& program, const juce::String& externalFile, MivoSpecialData& data,
                     CompiledCode* sharedCode)
    : code(sharedCode != nullptr ? sharedCode : new CompiledCode(std::strlen(program.toRawUTF8()))),
      tokeniser(program, externalFile),
      rootData(data),
      parseState(ExecutionGuard::getParseStateForThisThread()),
      currentNamespace(&data),
      stackLimit(stackLimitOf(parseState))
{
    code->keepText(tokeniser.stream->sourceText.get());
}

// Reads from an existing token stream and parses into bodyCode. Unlike the constructor above there
// is no fallback: bodyCode is used at once and must not be null.
Parser::ScriptParser(std::shared_ptr<ScriptTokenStream> stream, MivoSpecialData& data, CompiledCode* bodyCode)
    : code(bodyCode),
      tokeniser(std::move(stream)),
      rootData(data),
      parseState(ExecutionGuard::getParseStateForThisThread()),
      currentNamespace(&data),
      stackLimit(stackLimitOf(parseState))
{
    code->keepText(tokeniser.stream->sourceText.get());
}

// The state must be that of the calling thread, because the lookup below works on the current
// thread and its result is then read back through this reference.
std::uintptr_t Parser::stackLimitOf(const ExecutionGuard::ParseState& state)
{
    // Only the address of this local matters: it is a point on the stack in use now.
    char here = 0;

    if (!state.stackLimitKnown)
        ExecutionGuard::findStackLimitForThisThread(&here);

    return reinterpret_cast<std::uintptr_t>(state.stackLimit);
}

std::unique_ptr<RootObject::BlockStatement> Parser::parseStatementList()
{
    // Nested lists share statementScratch as one stack. Each list remembers the size at entry and
    // takes only what was pushed after it: if an outer list has 3 statements waiting, an inner
    // list starts at base 3, pushes two and moves those off, and the outer three stay.
    auto block = make<BlockStatement>(tokeniser.location);
    const auto base = statementScratch.size();

    // The closing brace is not consumed here. Callers match it themselves, which is also how a
    // brace missing at the end of the text gets reported.
    while (tokeniser.currentType != closeBrace && tokeniser.currentType != eof)
    {
        // Only a statement that starts with a lock keyword is a lock: no test of each statement's type.
        const bool isLock = tokeniser.currentType == readLock_ || tokeniser.currentType == writeLock_;
        auto s = parseStatement();

        if (isLock)
        {
            // The cast holds because parseStatement hands both lock keywords to parseLock, which
            // makes a LockStatement. Locks go to a list of their own and do not count towards the
            // block's height.
            block->lockStatements.emplace_back(static_cast<LockStatement*>(s.release()));
        }
        else
        {
            // A block is at least one higher than its tallest statement: children of heights 1 and
            // 4 give at least 5.
            block->height = juce::jmax(block->height, s->height + 1);
            statementScratch.push_back(std::move(s));
        }
    }

    moveStacked(statementScratch, base, block->statements);
    return block;
}

juce::Identifier Parser::parseIdentifier()
{
    // The name is read before match, because match moves on to the next token. For another kind of
    // token, match raises the error and the empty identifier is not returned.
    juce::Identifier i;

    if (tokeniser.currentType == identifier)
        i = tokeniser.getCurrentIdentifier();

    tokeniser.match(identifier);
    return i;
}

StatementPtr Parser::matchEndOfStatement(StatementPtr s)
{
    // The end of the text also ends a statement, so the last line of a script may omit its
    // semicolon. A closing brace does not: "{ a = 1 }" fails here.
    if (tokeniser.currentType != eof)
        tokeniser.match(semicolon);

    return s;
}

StatementPtr Parser::parseStatement()
{
    // Nested statements come back through this method, so one guard is alive for each level of
    // nesting while the recursion lasts.
    Descent guard(*this, 1);
    // Kept as a copy because skip changes currentType, and the branches below still need to know
    // which token began the statement.
    const auto t = tokeniser.currentType;

    // Most statements start with a name.
    if (t == identifier || t == literal)
        return matchEndOfStatement(parseExpression());

    // The keyword is skipped before its method is called, so those methods start at the token
    // after it. An opening brace is the exception, as parseBlock matches it itself.
    switch (numberOf(t))
    {
        case include_Number: tokeniser.skip(); return parseInclude();
        case inline_Number: tokeniser.skip(); return parseInlineFunction();
        case openBraceNumber: return parseBlock();
        case const_Number: tokeniser.skip(); return parseConstVar();
        case var_Number: tokeniser.skip(); return parseVar();
        case reg_Number: tokeniser.skip(); return parseRegisterVar();
        case global_Number: tokeniser.skip(); return parseGlobalVar();
        case local_Number: tokeniser.skip(); return parseLocalVar();
        case namespace_Number: tokeniser.skip(); return parseNamespace();
        case if_Number: tokeniser.skip(); return parseIf();
        case while_Number: tokeniser.skip(); return parseDoOrWhileLoop(false);
        case do_Number: tokeniser.skip(); return parseDoOrWhileLoop(true);
        case for_Number: tokeniser.skip(); return parseForLoop();
        case return_Number: tokeniser.skip(); return parseReturn();
        case switch_Number: tokeniser.skip(); return parseSwitch();

        case break_Number:
            tokeniser.skip();
            // The semicolon is left in place, so the list reads it next as an empty statement of
            // its own; continue works the same way.
            return make<BreakStatement>(tokeniser.location);

        case continue_Number:
            tokeniser.skip();
            return make<ContinueStatement>(tokeniser.location);

        case function_Number: tokeniser.skip(); return parseFunctionStatement();

        case semicolonNumber:
            tokeniser.skip();
            return make<Statement>(tokeniser.location);

        case plusplusNumber:
        case minusminusNumber:
        {
            tokeniser.skip();
            auto target = parseFactor();
            // A prefix "++x" is built as a self-assignment that adds the literal 1, and "--x" as
            // one that subtracts it.
            return makeSelfAssignment(t == plusplus ? plus : minus, std::move(target),
                                      make<LiteralValue>(tokeniser.location, juce::var(1)), false);
        }

        case readLock_Number:
        case writeLock_Number:
            tokeniser.skip();
            return parseLock(t == readLock_);

        case openParenNumber:
        case openBracketNumber:
            return matchEndOfStatement(parseFactor());

        case minusNumber:
            return matchEndOfStatement(parseExpression());

        default:
            break;
    }

    tokeniser.location.throwError("Found " + ScriptTokeniser::getTokenName(t) + " when expecting a statement");
}

StatementPtr Parser::parseBlock()
{
    tokeniser.match(openBrace);
    auto b = parseStatementList();
    tokeniser.match(closeBrace);
    return b;
}

// Wraps the first declaration and the rest in a block when a comma follows. The rest is read by
// parseVar, which comes back here, so "var a, b, c" becomes a block of a and a block of b and c.
// The innermost parseVar then takes the semicolon, whatever matchSemicolon says for the first
// declaration.
StatementPtr Parser::continueDeclarationList(StatementPtr first, bool matchSemicolon)
{
    if (tokeniser.matchIf(comma))
    {
        auto block = make<BlockStatement>(tokeniser.location);
        block->statements.push_back(std::move(first));
        block->statements.push_back(parseVar());
        return block;
    }

    // parseConstVar passes false, so its semicolon is optional and, if there, is read as an empty
    // statement afterwards.
    if (matchSemicolon)
        tokeniser.match(semicolon);

    return first;
}

ExpPtr Parser::parseOptionalInitialiser()
{
    // A missing initialiser becomes a plain Expression, not null, so callers can read its height
    // without a test.
    return tokeniser.matchIf(assign) ? parseExpression() : make<Expression>(tokeniser.location);
}

// Refuses a name that already exists as another kind. Declaring it again as the same kind passes:
// "var a" twice is fine, "reg a" after "const a" is not. The first hit in the order constant,
// register, global, variable decides. The error is thrown as a juce::String, not as an Error, so
// whoever catches parse errors needs a handler for both, as parseInclude has.
void Parser::checkRedeclaration(StorageKind kind, const juce::Identifier& name)
{
    if (kind == StorageKind::localVariable || kind == StorageKind::undeclared || name.isNull())
        return;

    // The order of MivoSpecialData::getExistingStorageKind.
    auto existing = StorageKind::undeclared;

    // A deferred body checks against what its function's compilation saw (see DeclarationLimits).
    const int numConstants = limits != nullptr ? limits->root.constants : std::numeric_limits<int>::max();
    // The limits are counts, compared with the index of a declaration. With a limit of 3
    // constants, one at index 5 came later and is ignored; without limits the largest int lets
    // every index count. Globals are consulted only when there are no limits.
    const int numRegisters = limits != nullptr ? limits->root.registers : std::numeric_limits<int>::max();
    const int constIndex = getDeclarationIndex(rootData).constants.find(name);
    const int registerIndex = rootData.registerSlots.getRegisterIndex(name);

    if (constIndex >= 0 && constIndex < numConstants)
        existing = StorageKind::constVariable;
    else if (registerIndex >= 0 && registerIndex < numRegisters)
        existing = StorageKind::registerVariable;
    else if (limits == nullptr && rootData.globals != nullptr && rootData.globals->hasProperty(name))
        existing = StorageKind::globalVariable;
    else if (rootData.owner != nullptr && rootData.owner->hasProperty(name))
        existing = StorageKind::variable;

    if (existing != StorageKind::undeclared && existing != kind)
        throw juce::String("Identifier " + name.toString() + " is already defined as " + MivoSpecialData::getStorageKindName(existing));
}

StatementPtr Parser::parseVar()
{
    if (currentInlineFunction != nullptr)
        tokeniser.location.throwError("Can't declare var statement in inline function");

    auto s = make<VarStatement>(tokeniser.location);
    s->name = parseIdentifier();
    // Checked before the initialiser is parsed, so a clash is reported ahead of errors in the
    // initialiser.
    checkRedeclaration(StorageKind::variable, s->name);
    s->initialiser = parseOptionalInitialiser();
    s->height = s->initialiser->height + 1;
    return continueDeclarationList(std::move(s), true);
}

StatementPtr Parser::parseConstVar()
{
    // Both "const x" and "const var x" are accepted.
    tokeniser.matchIf(var_);

    if (currentFunction != nullptr || currentInlineFunction != nullptr || outerInlineFunction != nullptr)
        tokeniser.location.throwError("Can't declare const var statement inside function body");

    auto s = make<ConstVarStatement>(tokeniser.location);
    s->ns = currentNamespace;
    s->name = parseIdentifier();
    checkRedeclaration(StorageKind::constVariable, s->name);
    s->initialiser = parseOptionalInitialiser();
    s->height = s->initialiser->height + 1;

    static const juce::var uninitialised("uninitialised");

    if (recording != nullptr)
        recording->note(Recording::constant, currentNamespace, s->name, 0, tokeniser.lastComment);

    // The constant is entered while parsing, with a placeholder value, so statements further down
    // already find the name. This happens after its initialiser was parsed, so the initialiser
    // does not yet see this declaration.
    setConstant(*currentNamespace, s->name, uninitialised);
    setDocComment(*currentNamespace, s->name, tokeniser.lastComment);
    // Cleared only after the recording and setDocComment have read it; without the reset, the next
    // declaration could take over this comment.
    tokeniser.lastComment = {};

    return continueDeclarationList(std::move(s), false);
}

StatementPtr Parser::parseRegisterVar()
{
    auto s = make<RegisterVarStatement>(tokeniser.location);
    // The statement holds a pointer into the namespace object, which must therefore outlive it.
    s->registers = &currentNamespace->registerSlots;
    s->name = parseIdentifier();
    checkRedeclaration(StorageKind::registerVariable, s->name);
    s->initialiser = parseOptionalInitialiser();
    s->height = s->initialiser->height + 1;
    return continueDeclarationList(std::move(s), true);
}

StatementPtr Parser::parseGlobalVar()
{
    auto s = make<GlobalVarStatement>(tokeniser.location);
    s->name = parseIdentifier();

    if (recording != nullptr)
        recording->note(Recording::globalVariable, nullptr, s->name);

    // The property is created during parsing, before the initialiser is read, so the name exists
    // for the code that follows. A global that exists already keeps its value, so parsing a script
    // again does not wipe it.
    if (rootData.globals != nullptr && !rootData.globals->hasProperty(s->name))
        rootData.globals->setProperty(s->name, juce::var::undefined());

    s->initialiser = parseOptionalInitialiser();
    s->height = s->initialiser->height + 1;
    return continueDeclarationList(std::move(s), true);
}

StatementPtr Parser::parseLocalVar()
{
    StatementPtr result;
    const auto l = tokeniser.location;

    // An inline function takes precedence over a callback. Outside both, a local has no place to
    // live and is an error.
    if (currentInlineFunction != nullptr)
    {
        auto s = make<LocalVarStatement>(l);
        s->inlineFunction = currentInlineFunction;
        s->name = parseIdentifier();

        if (recording != nullptr)
            recording->note(Recording::inlineLocal, currentInlineFunction, s->name);

        // Entered before the initialiser is parsed, unlike a constant, so the initialiser already
        // sees the name as a local.
        localsOf(*currentInlineFunction).set(s->name, juce::var());
        s->initialiser = parseOptionalInitialiser();
        s->height = s->initialiser->height + 1;
        result = std::move(s);
    }
    else if (!currentCallback.isNull())
    {
        auto s = make<CallbackLocalStatement>(l);
        s->callback = rootData.findCallback(currentCallback);

        if (s->callback == nullptr)
            tokeniser.location.throwError("Cannot define local variables outside of inline functions or callbacks.");

        s->name = parseIdentifier();

        if (recording != nullptr)
            recording->note(Recording::callbackLocal, s->callback, s->name);

        // Locals are kept in the callback object itself, and the statement points to that object,
        // so the name is registered there before its initialiser is read.
        s->callback->locals.set(s->name, juce::var());
        s->initialiser = parseOptionalInitialiser();
        s->height = s->initialiser->height + 1;
        result = std::move(s);
    }
    else
    {
        tokeniser.location.throwError("Cannot define local variables outside of inline functions or callbacks.");
    }

    return continueDeclarationList(std::move(result), true);
}

StatementPtr Parser::parseNamespace()
{
    static const juce::StringArray illegalIds { "Settings", "Engine", "Message", "Server",
                                                "FileSystem", "Synth", "Sampler", "Console" };

    const auto id = parseIdentifier();

    // The comparison is case-sensitive: "Console" is refused, "console" is not.
    if (illegalIds.contains(id.toString()))
        tokeniser.location.throwError("Illegal namespace ID");

    // The namespace is looked up, not created, so it has to be registered in rootData before its
    // body is parsed. Statements inside then declare into it through currentNamespace.
    auto* ns = rootData.getNamespace(id);

    if (ns == nullptr || ns == &rootData)
        tokeniser.location.throwError("Error at parsing namespace");

    currentNamespace = ns;
    tokeniser.match(openBrace);
    auto block = parseStatementList();
    tokeniser.match(closeBrace);
    currentNamespace = &rootData;
    return block;
}

StatementPtr Parser::parseInlineFunction()
{
    if (currentInlineFunction != nullptr)
        tokeniser.location.throwError("No nested inline functions allowed.");

    tokeniser.match(function_);
    const auto name = parseIdentifier();
    tokeniser.match(openParen);

    // The parameters are passed over unread, because the function object is found by name below
    // and must have been registered earlier. At the end of the text the loop stops and the match
    // reports the missing parenthesis.
    while (tokeniser.currentType != closeParen && tokeniser.currentType != eof)
        tokeniser.skip();

    tokeniser.match(closeParen);

    auto* f = currentNamespace->findInlineFunction(name);

    if (f == nullptr)
        tokeniser.location.throwError("Error at inline function parsing");

    f->comment = tokeniser.lastComment;
    tokeniser.lastComment = {};

    currentInlineFunction = f;
    // Runs on exceptions too, so code parsed later is not taken for part of this function. Null is
    // the right value to go back to, since nested inline functions are refused above.
    auto restore = juce::ScopeGuard{[this] { currentInlineFunction = nullptr; }};

    BodyCheck check;

    // A result here means the body is kept for later and not parsed now. The recording is then
    // marked as failed, as it gets no entry for this body. Otherwise check is used again below to
    // decide on recording and to parse the body.
    if (auto deferred = deferBody(f, check))
    {
        f->deferredBody = std::move(deferred);

        if (recording != nullptr)
            recording->failed = true;
    }
    else if (recording != nullptr)
    {
        // A later parse passes over a body nothing in the text's own code names (see
        // ScriptTokenStream::isNamedInlineFunction) when it may: known when the text is done, and
        // asked then (for the few bodies not named) of the state here.
        const bool asksLater = currentCallback.isNull() && outerInlineFunction == nullptr && currentFunction == nullptr
                               && pendingIteratorNames.empty();
        // At the top level, with no callback, function or open for-in name around it, the decision
        // is left for later. Elsewhere mayDeferBody has to answer now, while that context is still
        // in place.
        const bool deferrable = check.isToBeRecorded && (asksLater || mayDeferBody(check.open, f));
        const int outer = recording->enterBody(f, true, deferrable, check.open, currentNamespace, parseState.depth, getCurrentLimits());
        const int entry = recording->currentBody;

        if (deferrable && asksLater)
        {
            auto& b = recording->bodies.back();
            b.asksLater = true;
            // These counts fix how much had been declared at this point, and must be taken before
            // the body is parsed and adds effects of its own.
            b.numGlobals = rootData.globals != nullptr ? rootData.globals->getProperties().size() : 0;
            b.numEffects = recording->effects.size();
        }

        recording->inlineFunctions.emplace_back(f, entry);
        // Drops a deferred body that f may still carry, so only the newly parsed one remains.
        f->deferredBody.reset();
        f->body = parseCheckedBody(check);
        f->code = code;
        // The closing position is known only after parsing. The entry is fetched again by index,
        // because entries added meanwhile could move the elements and leave a reference dangling.
        // Restoring currentBody afterwards assigns later effects to the enclosing body again.
        recording->bodies[static_cast<size_t>(entry)].close = static_cast<juce::uint32>(check.close);
        recording->currentBody = outer;
    }
    else
    {
        f->deferredBody.reset();
        f->body = parseCheckedBody(check);
        f->code = code;
    }

    tokeniser.matchIf(semicolon);

    // The result of the parse lives in f, so an empty statement takes the declaration's place in
    // the list.
    return make<Statement>(tokeniser.location);
}

StatementPtr Parser::parseFunctionStatement()
{
    // A name known as a callback is read as that callback's definition; other names become
    // ordinary functions.
    if (tokeniser.currentType == identifier && rootData.findCallback(tokeniser.getCurrentIdentifier()) != nullptr)
        return parseCallback();

    const auto l = tokeniser.location;
    juce::Identifier name;
    auto fn = parseFunctionDefinition(name);

    if (name.isNull())
        tokeniser.location.throwError("Functions defined at statement-level must have a name");

    // Asked before makeLazyProperty, which may change the answer.
    if (recording != nullptr && rootData.owner->isPendingLazyProperty(name))
        recording->note(Recording::lazyProperty, nullptr, name);

    rootData.owner->makeLazyProperty(name);
    // "function f() {}" becomes the assignment of a function value to f. The flag lets this
    // assignment define f although it was not declared before.
    auto target = make<UnqualifiedName>(l, name);
    target->allowUnqualifiedDefinition = true;
    return make<Assignment>(l, std::move(target), make<LiteralValue>(l, fn));
}

StatementPtr Parser::parseCallback()
{
    auto* cb = rootData.findCallback(parseIdentifier());
    jassert(cb != nullptr);

    tokeniser.match(openParen);

    // The callback fixes the number of parameters and the script picks their names: with two
    // parameters, exactly two identifiers with one comma between them are accepted. Old values are
    // reset to undefined.
    for (int i = 0; i < cb->getNumParameters(); ++i)
    {
        cb->parameterNames[i] = tokeniser.currentType == identifier ? tokeniser.getCurrentIdentifier()
                                                                      : juce::Identifier();
        tokeniser.match(identifier);
        cb->parameterValues[i] = juce::var::undefined();

        if (i != cb->getNumParameters() - 1)
            tokeniser.match(comma);
    }

    tokeniser.match(closeParen);

    // Set for the body only, because parseLocalVar uses this name to find the callback that holds
    // the locals. The guard clears it even when the body fails to parse.
    currentCallback = cb->getName();
    auto restore = juce::ScopeGuard{[this] { currentCallback = {}; }};

    tokeniser.match(openBrace);
    cb->setBody(parseStatementList(), code);
    tokeniser.match(closeBrace);

    // Reached only if the whole body parsed, so the recording lists no half-read callback.
    if (recording != nullptr)
        recording->callbacks.push_back(cb);

    return make<Statement>(tokeniser.location);
}

StatementPtr Parser::parseIf()
{
    auto s = make<IfStatement>(tokeniser.location);
    tokeniser.match(openParen);
    s->condition = parseExpression();
    tokeniser.match(closeParen);
    s->trueBranch = parseStatement();
    // Without an else, an empty statement fills the branch, so falseBranch is not null. An "else
    // if" needs no special case, as parseStatement reads the inner if.
    s->falseBranch = tokeniser.matchIf(else_) ? parseStatement() : make<Statement>(tokeniser.location);
    return s;
}

StatementPtr Parser::parseDoOrWhileLoop(bool isDoLoop)
{
    auto s = make<LoopStatement>(tokeniser.location);
    // Both loop kinds share LoopStatement with the for loop, so the parts they lack are filled
    // with empty statements.
    s->initialiser = make<Statement>(tokeniser.location);
    s->iterator = make<Statement>(tokeniser.location);
    s->isDoLoop = isDoLoop;

    if (isDoLoop)
    {
        // A do loop reads its body before the condition and requires braces, while a while loop
        // accepts a single statement.
        s->body = parseBlock();
        tokeniser.match(while_);
    }

    tokeniser.match(openParen);
    s->condition = parseExpression();
    tokeniser.match(closeParen);

    if (!isDoLoop)
        s->body = parseStatement();

    return s;
}

// Reads both the three-part loop and the for-in loop. The head is parsed as an expression first,
// and only the token after it tells them apart: a closing parenthesis without "var" means for-in.
StatementPtr Parser::parseForLoop()
{
    auto s = make<LoopStatement>(tokeniser.location);
    tokeniser.match(openParen);

    const bool hasVar = tokeniser.matchIf(var_);

    if (hasVar && currentInlineFunction != nullptr)
        tokeniser.location.throwError("Can't use var initialiser inside inline function");

    auto head = parseExpression();
    StatementPtr initialiser;

    auto* assignment = dynamic_cast<Assignment*>(head.get());
    auto* name = assignment != nullptr ? dynamic_cast<UnqualifiedName*>(assignment->target.get()) : nullptr;

    if (name != nullptr)
        name->allowUnqualifiedDefinition = true;

    // A head closed without a semicolon is iterated over, so it stays an expression.
    const bool iteratesOverHead = !hasVar && tokeniser.currentType == closeParen;

    if (name != nullptr && !iteratesOverHead)
    {
        // The counter gets the scope of its surroundings. For "for (i = 0; ...)", i becomes a var
        // inside a function and a local inside an inline function; elsewhere the assignment itself
        // is kept and may define i. The new value is moved out of head, so head has to live until
        // then.
        if (currentFunction != nullptr)
        {
            auto v = make<VarStatement>(head->location);
            v->name = name->name;
            checkRedeclaration(StorageKind::variable, v->name);
            v->initialiser = std::move(assignment->newValue);
            initialiser = std::move(v);
        }
        else if (currentInlineFunction != nullptr)
        {
            auto v = make<LocalVarStatement>(head->location);
            v->inlineFunction = currentInlineFunction;
            v->name = name->name;

            if (recording != nullptr)
                recording->note(Recording::inlineLocal, currentInlineFunction, v->name);

            localsOf(*currentInlineFunction).set(v->name, juce::var());
            v->initialiser = std::move(assignment->newValue);
            initialiser = std::move(v);
        }
    }

    if (initialiser == nullptr)
        initialiser = std::move(head);

    if (!iteratesOverHead)
    {
        s->initialiser = std::move(initialiser);

        if (tokeniser.currentType != eof)
            tokeniser.match(semicolon);

        // An empty condition counts as true: in "for (i = 0;; ++i)" the second semicolon follows
        // at once and the literal true is used.
        if (tokeniser.matchIf(semicolon))
        {
            s->condition = make<LiteralValue>(tokeniser.location, true);
        }
        else
        {
            s->condition = parseExpression();
            tokeniser.match(semicolon);
        }

        if (tokeniser.matchIf(closeParen))
        {
            s->iterator = make<Statement>(tokeniser.location);
        }
        else
        {
            s->iterator = parseExpression();
            tokeniser.match(closeParen);
        }

        s->body = parseStatement();
        return s;
    }

    s->isForIn = true;
    // The cast holds because a for-in head is not turned into a declaration above, so initialiser
    // still owns the expression from parseExpression.
    s->iterable.reset(static_cast<Expression*>(initialiser.release()));
    s->condition = make<LiteralValue>(tokeniser.location, true);

    juce::Identifier boundName;

    // Takes the entry that no loop owns yet. Enclosing for-in loops have already claimed theirs,
    // and claiming must happen before the body is parsed, or a nested loop could take this name.
    for (auto& pending : pendingIteratorNames)
    {
        if (pending.loop == nullptr)
        {
            pending.loop = s.get();
            boundName = pending.name;
            break;
        }
    }

    tokeniser.match(closeParen);
    s->body = parseStatement();

    // The name is open only for the loop's body. It is searched for again because nested loops may
    // have added and erased entries in the meantime.
    for (auto it = pendingIteratorNames.begin(); it != pendingIteratorNames.end(); ++it)
    {
        if (it->loop == s.get())
        {
            pendingIteratorNames.erase(it);
            break;
        }
    }

    return s;
}

StatementPtr Parser::parseReturn()
{
    auto s = make<ReturnStatement>(tokeniser.location);

    if (tokeniser.matchIf(semicolon))
    {
        // A bare return gets a plain Expression, so returnValue is not null.
        s->returnValue = make<Expression>(tokeniser.location);
        return s;
    }

    s->returnValue = parseExpression();
    tokeniser.matchIf(semicolon);
    return s;
}

StatementPtr Parser::parseSwitch()
{
    auto s = make<SwitchStatement>(tokeniser.location);
    tokeniser.match(openParen);
    s->condition = parseExpression();
    tokeniser.match(closeParen);
    tokeniser.match(openBrace);

    // Holds the values of labels without a body until a clause has one. For "case 1: case 2: f();"
    // the 1 waits here, and the clause for 2 ends up with the conditions 2 and 1. If the next body
    // belongs to default, the waiting values go away with that clause, as only its body is kept.
    std::vector<ExpPtr> pendingConditions;

    while (tokeniser.currentType == case_ || tokeniser.currentType == default_)
    {
        const bool isDefault = tokeniser.currentType == default_;
        auto clause = make<CaseStatement>(tokeniser.location);
        tokeniser.skip();

        if (!isDefault)
            clause->conditions.push_back(parseExpression());

        tokeniser.match(colon);

        const auto t = tokeniser.currentType;

        if (t == openBrace)
        {
            tokeniser.skip();
            clause->body = parseStatementList();
            tokeniser.match(closeBrace);
        }
        else if (t != case_ && t != default_ && t != closeBrace)
        {
            clause->body = make<BlockStatement>(tokeniser.location);

            // A body without braces has no end mark of its own, so it runs up to the next label,
            // the switch's closing brace or the end of the text.
            while (tokeniser.currentType != case_ && tokeniser.currentType != default_
                   && tokeniser.currentType != closeBrace && tokeniser.currentType != eof)
            {
                const bool isLock = tokeniser.currentType == readLock_ || tokeniser.currentType == writeLock_;
                auto statement = parseStatement();

                if (isLock)
                {
                    clause->body->lockStatements.emplace_back(static_cast<LockStatement*>(statement.release()));
                }
                else
                {
                    clause->body->statements.push_back(std::move(statement));
                }
            }
        }

        if (clause->body == nullptr)
        {
            for (auto& c : clause->conditions)
                pendingConditions.push_back(std::move(c));

            continue;
        }

        for (auto& c : pendingConditions)
            clause->conditions.push_back(std::move(c));

        pendingConditions.clear();

        if (isDefault)
            s->defaultCase = std::move(clause->body);
        else
            s->cases.push_back(std::move(clause));
    }

    tokeniser.match(closeBrace);
    return s;
}

StatementPtr Parser::parseLock(bool isReadLock)
{
    auto s = make<LockStatement>(tokeniser.location);
    s->isReadLock = isReadLock;
    tokeniser.match(openParen);
    s->lockedObject = parseFactor();
    tokeniser.match(closeParen);
    // The semicolon is required here even at the end of the text, unlike after an expression
    // statement.
    tokeniser.match(semicolon);
    return s;
}

//==============================================================================
juce::String Parser::resolveIncludeName(const juce::String& name) const
{
    // Indexed by the device type, so the order is fixed and the bound 5 below must follow the
    // length of the table.
    static const char* const deviceNames[] = { "Desktop", "iPad", "iPadAUv3", "iPhone", "iPhoneAUv3" };

    const int deviceType = rootData.owner != nullptr && rootData.owner->owner != nullptr
                               ? rootData.owner->owner->getDeviceType()
                               : 0;
    // Without an owner the type is 0, which gives "Desktop". With type 1, "{DEVICE}/ui.js"
    // resolves to "iPad/ui.js".
    const juce::String deviceName = juce::isPositiveAndBelow(deviceType, 5) ? deviceNames[deviceType] : "";

    return name.removeCharacters("\"'").replace("{DEVICE}", deviceName);
}

namespace
{
bool isAbsoluteIncludeName(const juce::String& name)
{
    // Drive letters and backslashes count on every platform, so a name may pass here and still not
    // be absolute for juce::File. getIncludeFileContent then resolves it against the working
    // directory.
    return name.startsWithChar('\\') || name.startsWithChar('/') || (name.length() > 1 && name[1] == ':');
}

// Scripts are text; anything larger is something else.
constexpr size_t maxIncludedFileBytes = 16 * 1024 * 1024;

// The cases are kept apart because the caller treats a missing file like an empty one, but raises
// an error for the last two.
enum class IncludedFileRead
{
    read,
    missing,
    notRegular,
    tooLarge
};

/** Reads a regular file of at most maxIncludedFileBytes. Opened without waiting (a pipe would wait
    for a writer) and checked on the open file, so a device or pipe is refused even when it takes
    the name's place after a look; the read stops past the cap, as a file may still be growing. */
IncludedFileRead readIncludedFile(const juce::File& file, juce::String& text)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return IncludedFileRead::missing;

    const auto closeFile = juce::ScopeGuard{[fd] { ::close(fd); }};
    struct stat info;

    // Must come before the test for a regular file, or a directory would raise an error instead of
    // counting as missing.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        return IncludedFileRead::missing;

    if (!S_ISREG(info.st_mode))
        return IncludedFileRead::notRegular;

    if (static_cast<juce::uint64>(info.st_size) > maxIncludedFileBytes)
        return IncludedFileRead::tooLarge;

    // The spare byte lets an unchanged file finish without growing the buffer: 100 bytes get a
    // buffer of 101, the first read can fill 100, and the next still has room to return 0 for the
    // end.
    juce::MemoryBlock data(static_cast<size_t>(info.st_size) + 1);
    size_t numRead = 0;

    for (;;)
    {
        if (numRead == data.getSize())
        {
            if (numRead > maxIncludedFileBytes)
                return IncludedFileRead::tooLarge;

            // Growth stops at one byte past the cap, which is just enough to notice a file that is
            // too large. A full buffer of 101 bytes grows to 4298, and setSize keeps what was
            // read.
            data.setSize(juce::jmin(numRead * 2 + 4096, maxIncludedFileBytes + 1));
        }

        const auto n = ::read(fd, static_cast<char*>(data.getData()) + numRead, data.getSize() - numRead);

        // A signal interrupted the read before it got data, so it is tried again. This test has to
        // precede the next one, which would end the loop.
        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        numRead += static_cast<size_t>(n);
    }

    if (numRead > maxIncludedFileBytes)
        return IncludedFileRead::tooLarge;

    text = juce::String::createStringFromData(data.getData(), static_cast<int>(numRead));
    return IncludedFileRead::read;
}
} // namespace

// Returns the text for absolute names from disk and for others from the engine. An empty result
// covers a missing file, an empty one and, with checkDuplicates, one already included; callers
// cannot tell these apart. resolvedName is set in each case.
juce::String Parser::getIncludeFileContent(const juce::String& name, bool checkDuplicates, juce::String& resolvedName,
                                           const SourceLocation& where) const
{
    resolvedName = resolveIncludeName(name);

    if (isAbsoluteIncludeName(resolvedName))
    {
        const juce::File f(juce::File::isAbsolutePath(resolvedName) ? resolvedName : juce::File::getCurrentWorkingDirectory().getChildFile(resolvedName).getFullPathName());

        // Absolute includes are compared as files, the others further down by their resolved name.
        if (checkDuplicates)
            for (auto* e : rootData.includeEntries)
                if (e->file == f)
                    return {};

        juce::String text;

        switch (readIncludedFile(f, text))
        {
            case IncludedFileRead::read: return text;
            case IncludedFileRead::missing: return {};
            case IncludedFileRead::notRegular: where.throwError("Can't include " + f.getFullPathName() + ": not a regular file");
            case IncludedFileRead::tooLarge: where.throwError("Can't include " + f.getFullPathName() + ": larger than 16 MB");
        }

        return {};
    }

    if (checkDuplicates)
        for (auto* e : rootData.includeEntries)
            if (e->name == resolvedName)
                return {};

    auto* engineOwner = rootData.owner != nullptr ? rootData.owner->owner : nullptr;
    return engineOwner != nullptr ? engineOwner->getEmbeddedScriptContent(name.removeCharacters("\"'")) : juce::String();
}

StatementPtr Parser::parseInclude()
{
    // An include's text may change between compilations.
    if (recording != nullptr)
        recording->failed = true;

    if (currentNamespace != &rootData)
        tokeniser.location.throwError("Including files inside namespaces is not supported");

    tokeniser.match(openParen);
    // The literal is read but not consumed until the include is done, so errors raised meanwhile
    // through tokeniser.location point at the included name.
    const auto name = tokeniser.getCurrentValue().toString();

    juce::String resolved;
    const auto content = getIncludeFileContent(name, true, resolved, tokeniser.location);

    // Nothing to add, which includes a repeated include: the rest of the statement is consumed and
    // an empty one returned.
    if (content.isEmpty())
    {
        tokeniser.match(literal);
        tokeniser.match(closeParen);
        tokeniser.match(semicolon);
        return make<Statement>(tokeniser.location);
    }

    // Added before the content is parsed, so a file that includes itself, directly or through
    // another, finds its own entry and gets an empty text instead of recursing without end.
    auto* entry = rootData.includeEntries.add(new MivoSpecialData::IncludeEntry());

    if (isAbsoluteIncludeName(resolved) && juce::File::isAbsolutePath(resolved))
    {
        entry->file = juce::File(resolved);
        entry->name = entry->file.getFullPathName();
    }
    else
    {
        // Relative includes are recorded under their resolved name, so a repeat is skipped.
        entry->name = resolved;
    }

    StatementPtr result;

    try
    {
        // The second parser starts in the root namespace with none of this parser's function or
        // callback context, and shares only rootData and the code object.
        ScriptParser includeParser(content, resolved, rootData, code.get());
        result = includeParser.parseStatementList();

        // parseStatementList also stops at a closing brace, so a stray one, as in "f(); }", has to
        // be caught here or the rest of the file would be dropped silently.
        if (includeParser.tokeniser.currentType != eof)
            includeParser.tokeniser.location.throwError("Found " + ScriptTokeniser::getTokenName(includeParser.tokeniser.currentType)
                                                        + " when expecting a statement");
    }
    catch (const Error& e)
    {
        // The failure is stored on the entry and the exception passed on, so with nested includes
        // each entry on the way out is marked as failed.
        entry->result = juce::Result::fail(e.message.isEmpty() ? juce::String("Unknown Error") : e.message);
        throw;
    }
    catch (const juce::String& s)
    {
        entry->result = juce::Result::fail(s.isEmpty() ? juce::String("Unknown Error") : s);
        throw;
    }

    tokeniser.match(literal);
    tokeniser.match(closeParen);
    tokeniser.match(semicolon);
    return result;
}
} // namespace mivo
