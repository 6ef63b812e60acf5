/*
 * Walks a script's tokens ahead of the full parse and enters its namespaces, inline functions,
 * registers and constants in rootData, following includes by recursion. A walk over the parser's
 * own token stream that ends without error and meets no include is stored in that stream, under a
 * key made from the names declared beforehand. A later pass with the same key replays the stored
 * list and skips the walk. A separate text pass cuts out namespaces that nothing after them names.
 */
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/parser/ScriptParser.h"

namespace mivo
{
using namespace TokenTypes;
using Parser = RootObject::ScriptParser;

using Declaration = ScriptTokenStream::Declaration;

// Each name is mixed in by xor and then multiply, so the order of the names matters as well as
// their set. The key is built from memory addresses and therefore has meaning only within the
// running process.
juce::uint64 Parser::getDeclarationsKey() const
{
    // What the pre-pass checks a text's declarations against: the names declared before it.
    juce::uint64 key = 14695981039346656037ull;

    // juce::Identifier pools its strings, so equal names share one address and the characters need
    // not be read.
    const auto add = [&key](const juce::Identifier& name) {
        key ^= static_cast<juce::uint64>(reinterpret_cast<std::uintptr_t>(name.getCharPointer().getAddress()));
        key *= 1099511628211ull;
    };

    for (const auto& c : rootData.constants)
        add(c.name);

    // The null identifier marks the end of a list. Without it, a constant "a" with no functions
    // would give the same key as a function "a" with no constants.
    add({});

    for (auto* f : rootData.inlineFunctionList)
        add(f->name);

    add({});

    for (int i = 0; i < rootData.registerSlots.getNumUsedRegisters(); ++i)
        add(rootData.registerSlots.getRegisterId(i));

    add({});

    // The ids are enough here: the pre-pass adds only to the root or to namespaces it has just
    // created, and throws on an id that exists.
    for (auto* ns : rootData.namespaces)
        add(ns->id);

    return key;
}

// Repeats the additions of a recorded walk in their original order, without its checks, because
// the matching key stands for the same earlier names and only walks that reached their end are
// stored. Entries between a namespaceStart and the next namespaceEnd go to that namespace, the
// others to the root.
void Parser::replayDeclarations(const ScriptTokenStream::Declarations& declarations)
{
    JavascriptNamespace* ns = &rootData;
    const auto* program = tokeniser.stream->program.toRawUTF8();

    for (const auto& d : declarations)
    {
        switch (d.kind)
        {
            case Declaration::namespaceStart:
            {
                auto* newNamespace = new JavascriptNamespace(d.name);
                newNamespace->declarationPosition = d.offset;
                rootData.namespaces.add(newNamespace);
                ns = newNamespace;
                break;
            }

            case Declaration::namespaceEnd:
                ns = &rootData;
                break;

            case Declaration::inlineFunction:
            {
                // The record holds only an offset, so the location is rebuilt against the program
                // text of the current stream.
                SourceLocation l;
                l.text = tokeniser.stream->sourceText.get();
                l.location = juce::String::CharPointerType(program + d.offset);
                ns->inlineFunctionList.add(new InlineFunction::Object(d.name, d.parameters, l));
                break;
            }

            case Declaration::registerVariable:
                ns->registerSlots.addRegister(d.name, juce::var::undefined());
                ns->registerPositions.add(d.offset);
                setDocComment(*ns, d.name, d.comment);
                break;

            case Declaration::constant:
            {
                // Only name and position are known at this stage; the initialiser has not been
                // evaluated, so a placeholder stands in as the value.
                static const juce::var undeclared("undeclared");
                ns->constants.set(d.name, undeclared);
                ns->constantPositions.add(d.offset);
                break;
            }
        }
    }
}

void Parser::preparseDeclarations(const juce::String& text, const juce::String& fileName)
{
    if (text.isEmpty())
        return;

    // The parser's own text is read once: the pre-pass walks the parser's tokens.
    const bool isOwnText = tokeniser.walks(text, fileName);

    // A text read before in the same environment declares what it declared then, without an
    // error: every instance of a plug-in compiles the same interface script.
    const bool isRecordable = isOwnText && tokeniser.stream->isReadWithoutError() && rootData.includeStack.isEmpty();
    // The key has to be taken before the walk, which itself adds names to the lists being hashed.
    const auto key = isRecordable ? getDeclarationsKey() : 0;

    if (isRecordable)
    {
        if (auto declared = tokeniser.stream->findDeclarations(key))
        {
            replayDeclarations(*declared);
            return;
        }
    }

    // A null list turns record() into a no-op that returns nullptr, so the branches below need no
    // separate test for recording.
    auto recorded = isRecordable ? std::make_shared<ScriptTokenStream::Declarations>() : nullptr;
    bool hasIncludes = false;

    const auto record = [&recorded](Declaration::Kind kind, const juce::Identifier& name, int offset) -> Declaration* {
        if (recorded == nullptr)
            return nullptr;

        recorded->emplace_back();
        auto& d = recorded->back();
        d.kind = kind;
        d.name = name;
        d.offset = offset;
        return &d;
    };

    ScriptTokeniser t = isOwnText ? ScriptTokeniser(tokeniser.stream) : ScriptTokeniser(text, fileName);
    ExecutionGuard guard(ExecutionGuard::Kind::parse, t.location);

    JavascriptNamespace* ns = &rootData;
    int depth = 0;

    // A token that is not an identifier yields the text of its value; with no text the result is a
    // null Identifier, which the callers test for.
    const auto identifierFromToken = [&t]() {
        if (t.currentType == identifier)
            return t.getCurrentIdentifier();

        const auto name = t.getCurrentValue().toString();
        return name.isEmpty() ? juce::Identifier() : juce::Identifier(name);
    };

    while (t.currentType != eof)
    {
        const auto type = t.currentType;

        if (type == namespace_)
        {
            if (ns != &rootData)
                t.location.throwError("Nesting of namespaces is not allowed");

            t.skip();
            const auto id = identifierFromToken();

            if (id.isNull())
                t.location.throwError("Found " + ScriptTokeniser::getTokenName(t.currentType) + " when expecting identifier");

            if (rootData.getNamespace(id) != nullptr)
                t.location.throwError("Duplicate namespace " + id.toString());

            // The name token stays current. The last branch then runs on to the opening brace,
            // which raises depth: in "namespace A { const var x = 1; }" depth goes 0 to 1, x lands
            // in A, and the closing brace brings back 0 and the root.
            auto* newNamespace = new JavascriptNamespace(id);
            newNamespace->declarationPosition = t.getOffset();
            rootData.namespaces.add(newNamespace);
            ns = newNamespace;
            record(Declaration::namespaceStart, id, newNamespace->declarationPosition);
        }
        else if (type == extern_)
        {
            // Passes over the block without declaring anything from it. At top level, "{ { } }"
            // takes depth to 1, 2 and 1 again, then the loop stops on the last brace, which the
            // closeBrace branch consumes to reach 0.
            while (t.currentType != eof && !(t.currentType == closeBrace && depth == 1))
            {
                if (t.currentType == openBrace)
                    ++depth;
                else if (t.currentType == closeBrace)
                    --depth;

                static const TokenSet braces { openBrace, closeBrace };
                t.skipUntilAny(braces);
            }
        }
        else if (type == include_)
        {
            hasIncludes = true;
            t.skip();
            t.match(openParen);

            const auto name = t.getCurrentValue().toString();
            juce::String resolved;
            const auto content = getIncludeFileContent(name, true, resolved, t.location);

            if (content.isNotEmpty())
            {
                // This test must come before the one below: a file still being read is also in
                // preparsedIncludes, so in the other order a cycle would be passed over silently.
                if (rootData.includeStack.contains(resolved))
                    t.location.throwError("Recursive include: " + resolved);

                // A file the pre-pass has already read declares nothing new.
                if (!rootData.preparsedIncludes.contains(resolved))
                {
                    rootData.preparsedIncludes.add(resolved);
                    rootData.includeStack.add(resolved);
                    // The guard pops the entry even if the nested call throws. That call starts
                    // with its own depth of 0 and the root as its namespace.
                    auto pop = juce::ScopeGuard{[this] { rootData.includeStack.remove(rootData.includeStack.size() - 1); }};
                    preparseDeclarations(content, resolved);
                }
            }
        }
        else if (type == openBrace)
        {
            t.skip();
            ++depth;
        }
        else if (type == closeBrace)
        {
            t.skip();

            // Closing a root-level function body gets here too. The extra namespaceEnd entry is
            // harmless, since replay just selects the root again.
            if (--depth == 0)
            {
                ns = &rootData;
                record(Declaration::namespaceEnd, {}, 0);
            }
        }
        else if (type == inline_)
        {
            t.skip();
            // Taken after "inline" is skipped, so the function's position is that of the
            // "function" keyword, in the record as well.
            const auto l = t.location;
            t.match(function_);
            const auto name = identifierFromToken();
            t.match(identifier);
            t.match(openParen);

            juce::Array<juce::Identifier> parameters;

            while (t.currentType != closeParen)
            {
                const auto parameter = identifierFromToken();
                t.match(identifier);
                parameters.add(parameter);

                if (t.currentType != closeParen)
                    t.match(comma);
            }

            t.match(closeParen);

            // The parameters must be copied into the record before the next statement moves them
            // away.
            if (auto* d = record(Declaration::inlineFunction, name, l.getCharIndex()))
                d->parameters = parameters;

            ns->inlineFunctionList.add(new InlineFunction::Object(name, std::move(parameters), l));
            t.matchIf(semicolon);
        }
        else if (type == reg_)
        {
            t.skip();
            const auto name = identifierFromToken();

            if (name.isNull())
                t.location.throwError("Found " + ScriptTokeniser::getTokenName(t.currentType) + " when expecting identifier");

            ns->registerSlots.addRegister(name, juce::var::undefined());
            ns->registerPositions.add(t.getOffset());

            if (auto* d = record(Declaration::registerVariable, name, t.getOffset()))
                d->comment = t.lastComment;

            setDocComment(*ns, name, t.lastComment);
            // Cleared so that the next register without a comment does not inherit this one; the
            // record and setDocComment have to read it first.
            t.lastComment = {};

            // A position is added every time, so the counts differ if addRegister took no new
            // slot, for instance 3 slots against 4 positions.
            if (ns->registerSlots.getNumUsedRegisters() != ns->registerPositions.size())
            {
                const auto prefix = ns->id.isNull() ? juce::String() : ns->id.toString() + ".";
                t.location.throwError(prefix + name.toString() + ": error at definition");
            }
        }
        else if (type == const_)
        {
            t.match(const_);
            t.matchIf(var_);
            const auto name = identifierFromToken();

            // Inside a namespace depth is at least 1, so the level is tested for root constants
            // only.
            if (ns == &rootData && depth != 0)
                t.location.throwError("const var declaration must be on global level");

            if (name.isNull())
                t.location.throwError("Expected identifier for const var declaration");

            if (getDeclarationIndex(*ns).constants.find(name) >= 0)
                t.location.throwError("Duplicate const var declaration.");

            static const juce::var undeclared("undeclared");
            ns->constants.set(name, undeclared);
            ns->constantPositions.add(t.getOffset());
            record(Declaration::constant, name, t.getOffset());
        }
        else
        {
            // Statements and function bodies are passed over without reading their values.
            static const TokenSet declarationStarts { namespace_, extern_, include_, openBrace, closeBrace, inline_, reg_, const_ };
            t.skipUntilAny(declarationStarts);
        }
    }

    if (ns != &rootData)
        t.location.throwError("Parsing error (open namespace)");

    // A text with includes declares what the included files hold when it is compiled.
    if (recorded != nullptr && !hasIncludes)
        tokeniser.stream->addDeclarations(key, std::move(recorded));
}

// Works from the last namespace to the first, so a use inside a namespace already removed no
// longer counts: if B follows A, is the only user of A and is itself unused, both go. Only text
// after a namespace is searched for its name.
juce::String Parser::removeUnreferencedNamespaces(const juce::String& text, int& removedCount)
{
    juce::StringArray namespaceTexts;

    {
        ScriptTokeniser t(text, {});

        while (t.currentType != eof)
        {
            if (t.currentType != namespace_)
            {
                t.skip();
                continue;
            }

            const auto start = t.location.location;
            t.skip();
            t.match(identifier);
            t.match(openBrace);

            // The opening brace is already consumed, hence the start at 1. The loop breaks with
            // the matching closing brace still current, for matchIf to take.
            int depth = 1;

            while (t.currentType != eof)
            {
                if (t.currentType == openBrace)
                    ++depth;
                else if (t.currentType == closeBrace && --depth == 0)
                    break;

                t.skip();
            }

            t.matchIf(closeBrace);
            t.matchIf(semicolon);
            namespaceTexts.add(juce::String(start, t.location.location));
        }
    }

    auto result = text;

    for (int i = namespaceTexts.size(); --i >= 0;)
    {
        const auto& nsText = namespaceTexts[i];
        const auto name = nsText.fromFirstOccurrenceOf("namespace", false, false).trimStart()
                              .initialSectionContainingOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        const int index = result.indexOf(nsText);
        bool used = false;

        if (index >= 0 && name.isNotEmpty())
        {
            ScriptTokeniser t(result.substring(index + nsText.length()), {});

            while (t.currentType != eof && !used)
            {
                // Whole identifier tokens are compared, so "Foo" is not found in "FooBar" or
                // inside a string literal.
                used = t.currentType == identifier && t.getCurrentIdentifier().toString() == name;
                t.skip();
            }
        }

        if (!used)
        {
            result = result.replace(nsText, {});
            ++removedCount;
        }
    }

    return result;
}
} // namespace mivo
