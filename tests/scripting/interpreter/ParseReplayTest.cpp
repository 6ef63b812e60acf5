// A further compile of a long init text in the same environment builds the tree its first parse
// recorded instead of parsing: node by node what a parse builds, with the same bodies passed
// over, the same effects on the tables and the root, in its own memory and objects. Any
// difference in the environment, an include, a failing text parses as before.
#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "common/RealtimeGuard.h"

#include "scripting/interpreter/core/ApiClass.h"
#include "scripting/interpreter/nodes/Functions.h"
#include "scripting/interpreter/parser/ParseReplay.h"

#include <atomic>
#include <thread>
#include <typeinfo>

using mivo::ApiClass;
using mivo::MivoJavascriptEngine;
using mivo::ScriptTokenStream;
using mivo::test::sameValue;

using RootObject = MivoJavascriptEngine::RootObject;

namespace
{
/** An API class with a constant and functions, as the interface's classes are. */
struct Tools : ApiClass
{
    // The constructor passes 1 here, where one constant is added, and 0 in Later, which adds none.
    // The names added below must match what everyConstruct reads from Tools, or that text no
    // longer compiles.
    Tools() : ApiClass(1)
    {
        addConstant("SCALE", 4);
        addFunction1("twice", [](ApiClass*, juce::var v) -> juce::var { return static_cast<double>(v) * 2.0; });
        addFunction2("sum", [](ApiClass*, juce::var a, juce::var b) -> juce::var { return static_cast<double>(a) + static_cast<double>(b); });
    }

    juce::Identifier getObjectName() const override { return "Tools"; }
};

// A class that instances register lazily, so that a compile which reads Later.now() can be told
// from one that leaves the class unmade: Dump prints an empty entry of apiClasses as pending and a
// filled one as made.
struct Later : ApiClass
{
    Later() : ApiClass(0) { addFunction0("now", [](ApiClass*) -> juce::var { return 5; }); }
    juce::Identifier getObjectName() const override { return "Later"; }
};

/** What an instance's engine holds before its interface script compiles. */
struct Environment
{
    // When false, the engine is given no global storage at all, which differs from storage that is
    // empty.
    bool withGlobals = true;
    // When false, the name Later is unknown to the engine, so the list of API classes is shorter
    // than in a default instance.
    bool withLaterClass = true;
    // The name of one property set in the globals before the compile. Empty adds nothing, which
    // leaves the globals without properties.
    juce::String extraGlobal;
};

juce::DynamicObject::Ptr sharedGlobals()
{
    static juce::DynamicObject::Ptr globals(new juce::DynamicObject());
    return globals;
}

// One engine together with what a single compile left in it. Tests build several of these from the
// same text and compare them, so an instance must not share its globals or its API objects with
// another one: Dump reports a reference that leads out of its own instance.
struct Instance
{
    // Called without an argument it gives globals without properties and the lazy class. Two
    // instances made that way are alike enough for the second to replay what the first recorded.
    explicit Instance(const Environment& e = {})
    {
        // The callbacks an interface script processor adds.
        engine.addCallback("onNoteOn", 0, 10.0);
        engine.addCallback("onNoteOff", 0, 10.0);
        engine.addCallback("onController", 0, 10.0);
        engine.addCallback("onTimer", 0, 10.0);
        // This is the fifth callback added, and the tests address it by its index, 4. Adding
        // another one ahead of it shifts that index. Its two parameters are the component and
        // value that everyConstruct declares.
        engine.addCallback("onControl", 2, 10.0);
        engine.registerApiClass(new Tools());

        // Registered through a factory, so that the object is made on demand and the dump can show
        // whether a compile asked for it.
        if (e.withLaterClass)
            engine.registerLazyApiClass("Later", [] { return new Later(); });

        // A root property that is produced on demand. A replay has to leave it pending or made
        // just as a parse would, which the dump shows through the names at the root and the count
        // of pending properties.
        engine.setLazyRootProperty("lazyThing", [] { return juce::var(42); });

        if (e.withGlobals)
        {
            // A fresh object per instance. Were it shared, Dump could not tell a global reference
            // bound to this engine from one bound to another.
            globals = new juce::DynamicObject();

            // An Identifier must not be made from an empty name, so the property is set only when
            // there is one.
            if (e.extraGlobal.isNotEmpty())
                globals->setProperty(juce::Identifier(e.extraGlobal), 1);

            // The engine gets the plain pointer; the member holds a reference of its own for as
            // long as the instance lives.
            engine.setGlobalStorage(globals.get());
        }
    }

    /** Compiles the init text as RootObject::execute does, without running it; replay false
        parses whatever the stream holds. */
    void compile(const juce::String& text, bool mayReplay = true)
    {
        // Script errors arrive as exceptions of two types: Error carries a location, a String just
        // its message. Both are noted as a test failure with their text and then thrown on, since
        // block and stream are not usable after a failed compile and the test must not go on to
        // read them.
        try
        {
            compileUnchecked(text, mayReplay);
        }
        catch (const RootObject::Error& e)
        {
            ADD_FAILURE() << e.getLocationText() << ": " << e.message;
            throw;
        }
        catch (const juce::String& s)
        {
            ADD_FAILURE() << s;
            throw;
        }
    }

    // The compile itself, which lets an error pass to the caller without noting a failure. The
    // test of a failing text calls it directly for that reason. The steps depend on their order:
    // the memory is named first, declarations come before statements, and the recording is
    // finished once the tree stands.
    void compileUnchecked(const juce::String& text, bool mayReplay)
    {
        auto& data = engine.getRootObject()->getRootData();
        RootObject::ScriptParser parser(text, {}, data);
        // From here to the end of the function, node lists take their room in the parser's
        // compilation. The scope has to stand before the first list is made, otherwise those lists
        // come from the heap.
        const mivo::NodeListMemory::Scope lists(*parser.code);
        // The parser is a local, so the instance takes its own reference to the compilation: the
        // nodes lie in that memory and are read long after the parser has gone.
        code = parser.code;
        // The root data outlives a compile. Includes noted by an earlier one in this engine, as
        // after an execute of another text, would otherwise count for this text too.
        data.preparsedIncludes.clear();
        data.includeStack.clear();
        // This runs for a replay as well as for a parse, so both start on the same tables.
        parser.preparseDeclarations(text, {});
        // Only parseWholeText may take the recorded tree, and it parses when there is no fitting
        // record. parseStatementList reads the tokens whatever has been recorded, which gives the
        // tree a replay is measured against.
        block = mayReplay ? parser.parseWholeText() : parser.parseStatementList();
        topLevelCode = parser.topLevelCode;
        replayed = parser.wasReplayed();
        // The names are marked as recorded first, then the recording is closed with the finished
        // block. A parse that throws leaves before both calls.
        parser.tokeniser.stream->setNamesRecorded();
        parser.finishRecording(*block);
        // Assigned last, so a compile that throws leaves the stream null, which the test of a
        // failing text checks. By then code has been assigned already.
        stream = parser.tokeniser.stream;
    }

    // Members are destroyed in reverse order of their declaration: the block goes before the
    // memory its nodes lie in, and the engine goes last. Moving the engine or the code pointers
    // below block would turn that round.
    MivoJavascriptEngine engine;
    juce::DynamicObject::Ptr globals;
    // Code holds what outlives the run, such as function bodies. topLevelCode holds the top-level
    // statements of a replay and is null after a parse, which keeps its statements in code.
    RootObject::CompiledCode::Ptr code, topLevelCode;
    std::unique_ptr<RootObject::BlockStatement> block;
    // Compiles of equal text share one stream, even from copies of the text, so two instances can
    // be compared by this pointer. Null until a compile has succeeded.
    std::shared_ptr<ScriptTokenStream> stream;
    bool replayed = false;
};

/** Every node, field, resolved reference and passed-over body a compile left, in a text that
    names what the references point at instead of where they are. */
class Dump
{
public:
    // The instance must have been compiled already, because its stream is read here, and it must
    // outlive the dump, which keeps references into it.
    explicit Dump(Instance& i) : instance(i), data(i.engine.getRootObject()->getRootData())
    {
        // The start of the shared program text. Node positions are printed as byte distances from
        // it, so the same node gives the same number in two dumps.
        program = i.stream->program.toRawUTF8();
    }

    // Walks the main block, then the namespaces, the callbacks and the effects on globals, root
    // and API classes, in a fixed order so that two results can be compared line by line. The text
    // and the loop numbers keep growing in members, so call it once per Dump. Call it before the
    // statements run: bodies are expected to be in the state the compile left them in.
    juce::String all()
    {
        out << "main\n";
        node(instance.block.get(), 1);

        for (auto* ns : namespaces())
        {
            out << "namespace " << ns->id.toString() << "\n";

            for (const auto& c : ns->constants)
                out << "  const " << c.name.toString() << " = " << c.value.toString() << "\n";

            for (const auto& c : ns->docComments)
                out << "  doc " << c.name.toString() << " = " << c.value.toString() << "\n";

            // The names are listed in slot order, as register nodes print their slot's index and a
            // swapped pair must show up.
            for (int r = 0; r < ns->registerSlots.getNumUsedRegisters(); ++r)
                out << "  reg " << ns->registerSlots.getRegisterId(r).toString() << "\n";

            for (auto* f : ns->inlineFunctionList)
            {
                out << "  inline " << f->name.toString() << " '" << f->comment << "' locals";

                for (const auto& l : f->getLocals())
                    out << " " << l.name.toString();

                out << "\n";

                // A body that was passed over is shown by its range and its surroundings, one that
                // was read by its nodes. A function with neither adds no line, so a body that one
                // compile has and the other lacks still makes the dumps differ.
                if (f->deferredBody != nullptr)
                    deferred(*f->deferredBody, 2);
                else if (f->body != nullptr)
                {
                    node(f->body.get(), 2);
                    expectSameCode(f->code);
                }
            }
        }

        for (auto* cb : data.callbacks)
        {
            out << "callback " << cb->getName().toString() << (cb->isDefined() ? " defined" : "") << " (";

            // Besides its name, a parameter shows whether its value slot is still undefined (:u)
            // or has been given something (:v). For onControl in everyConstruct two such entries
            // are printed.
            for (int p = 0; p < cb->getNumParameters(); ++p)
                out << cb->parameterNames[p].toString() << (cb->parameterValues[p].isUndefined() ? ":u " : ":v ");

            out << ") locals";

            for (const auto& l : cb->locals)
                out << " " << l.name.toString();

            out << "\n";
            node(cb->body.get(), 1);
        }

        out << "globals";

        // Names are enough here: the compile declares globals, but their values come from running
        // the statements.
        if (data.globals != nullptr)
            for (const auto& g : data.globals->getProperties())
                out << " " << g.name.toString();

        out << "\nroot";

        for (const auto& p : instance.engine.getRootObject()->getProperties())
            out << " " << p.name.toString();

        // Reading a lazy root property during the compile lowers this count, so the number shows
        // whether a replay made the same properties as a parse did.
        out << "\npending " << instance.engine.getRootObject()->getNumPendingLazyProperties() << "\napi";

        // A null entry stands for a class whose factory has not been called yet.
        for (int a = 0; a < data.apiClasses.size(); ++a)
            out << (data.apiClasses[a] != nullptr ? " made" : " pending");

        return out;
    }

    // What the text cannot show. Nodes are printed by the names they refer to, so one that points
    // into another instance could print the same line as a right one. Such pointers are collected
    // here while all() walks the tree, which is why this is read after all() has returned.
    juce::StringArray problems;

private:
    Instance& instance;
    RootObject::MivoSpecialData& data;
    const char* program = nullptr;
    juce::String out;
    // Loops in the order they were visited. The place in this list serves as the loop's printed
    // name, since its address differs between instances.
    std::vector<const RootObject::LoopStatement*> loops;

    // The root data comes first, being a namespace itself, followed by the ones declared in the
    // text. The lookups by pointer below go through this same list, so declarations at the root
    // are found too.
    std::vector<RootObject::JavascriptNamespace*> namespaces()
    {
        std::vector<RootObject::JavascriptNamespace*> list { &data };

        for (auto* ns : data.namespaces)
            list.push_back(ns);

        return list;
    }

    // Compares addresses, not names: a namespace with the same name in another instance gives "?"
    // and an entry in problems.
    juce::String nsName(const RootObject::JavascriptNamespace* ns)
    {
        for (auto* n : namespaces())
            if (n == ns)
                return n->id.toString();

        problems.add("a reference to a namespace of another instance");
        return "?";
    }

    // Gives the owner's name and the function's, such as "Shapes.scale", which keeps functions of
    // the same name in two namespaces apart.
    juce::String inlineName(const RootObject::InlineFunction::Object* f)
    {
        for (auto* ns : namespaces())
            if (ns->inlineFunctionList.contains(f))
                return nsName(ns) + "." + f->name.toString();

        problems.add("a reference to an inline function of another instance");
        return "?";
    }

    // The pointer is checked against the instance's own callbacks before its name is taken. A null
    // one prints as "null" and counts as a problem too.
    juce::String callbackName(const RootObject::Callback* cb)
    {
        if (!data.callbacks.contains(cb))
            problems.add("a reference to a callback of another instance");

        return cb != nullptr ? cb->getName().toString() : "null";
    }

    // The comparison is with code and not with topLevelCode: a function body must lie in the
    // memory that stays once the top-level statements have been released.
    void expectSameCode(const RootObject::CompiledCode::Ptr& code)
    {
        if (code != instance.code)
            problems.add("a body outside the compilation's memory");
    }

    void line(int depth, const juce::String& text) { out << juce::String::repeatedString("  ", depth) << text << "\n"; }

    // Prints offsets, names and counts, which can be compared between instances. The pointers a
    // deferred body holds are checked apart from that.
    void deferred(const RootObject::DeferredBody& d, int depth)
    {
        const auto& l = d.limits;
        line(depth, "deferred " + juce::String((int) d.openBrace) + "-" + juce::String((int) d.closeBrace) + " in "
                        + nsName(d.ownNamespace.get()) + " depth " + juce::String(d.parseDepth) + " limits "
                        + juce::String(l.numNamespaces) + "," + juce::String(l.numApiClasses) + "," + juce::String(l.root.constants) + ","
                        + juce::String(l.root.inlineFunctions) + "," + juce::String(l.root.registers) + ","
                        + juce::String(l.inNamespace.constants) + "," + juce::String(l.inNamespace.inlineFunctions) + ","
                        + juce::String(l.inNamespace.registers));

        // The body must belong to this root and this stream, since it is read from them later. It
        // must also still be unread: a body that has been parsed by now would mean that the
        // compile, or a call before the dump, had needed it.
        if (d.root.get() != &data || d.stream != instance.stream || d.isParsed)
            problems.add("a deferred body of another instance or already parsed");
    }

    // Describes a function object with its captures and its body. The function's source enters as
    // a hash, which keeps the dump short and still changes with a single character. The captures
    // go before the body, and a body that is null prints as "null".
    void function(const RootObject::FunctionObject& f, int depth)
    {
        line(depth, "function " + f.getNameText() + " at " + juce::String(f.location.getCharIndex()) + " def "
                        + f.definitionName + "@" + juce::String(f.definitionCharIndex) + " '" + f.comment + "' code "
                        + juce::String(f.getFunctionCode().hashCode64()));

        if (f.rootNamespace.get() != &data)
            problems.add("a function of another instance");

        expectSameCode(f.code);

        for (const auto& c : f.captureExpressions)
            node(c.get(), depth + 1);

        if (f.deferredBody != nullptr)
            deferred(*f.deferredBody, depth + 1);
        else
            node(f.body.get(), depth + 1);
    }

    // Returns the text for a line that is still being put together. For a function object it
    // writes the function's own lines first, as a side effect, so in the dump they stand above the
    // line of the literal that holds them. Both dumps do so alike, and the comparison is not
    // affected.
    juce::String value(const juce::var& v, int depth)
    {
        if (auto* f = dynamic_cast<RootObject::FunctionObject*>(v.getObject()))
        {
            function(*f, depth + 1);
            return "function";
        }

        if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*>(v.getObject()))
            return "inline " + inlineName(f);

        // The type is spelled out because the printed value does not show it: an int 3 and an
        // int64 3 both read "3", yet they are different values to the engine. Arrays and plain
        // objects come out as "other".
        const juce::String type = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : v.isBool() ? "bool"
                                : v.isString() ? "string" : v.isVoid() ? "void" : v.isUndefined() ? "undefined" : "other";
        return type + " " + v.toString();
    }

    // Takes lists of statements and of expressions alike. The count goes on a line of its own, so
    // a list with an element too few differs at its head and not somewhere further down.
    template <typename List>
    void nodes(const List& list, int depth)
    {
        line(depth, juce::String((int) list.size()) + " nodes");

        for (const auto& n : list)
            node(n.get(), depth + 1);
    }

    // Prints one node and then its children, one level deeper. The first cast that fits decides,
    // so a class derived from another one listed here must be tested before it. A new kind of node
    // that has children or fields needs a branch of its own: otherwise it falls through to the
    // last one, which prints its kind alone, and differences below it go unnoticed.
    void node(const RootObject::Statement* s, int depth)
    {
        using RO = RootObject;

        // An absent child keeps its place in the dump, so an if without an else differs from one
        // that has lost its condition.
        if (s == nullptr)
        {
            line(depth, "null");
            return;
        }

        juce::String head;
        // The name typeid gives depends on the compiler. That does no harm, as both dumps are made
        // by the same build and are compared only with each other.
        head << typeid(*s).name() << " @" << (int) (s->location.location.getAddress() - program) << " h" << s->height;

        // The distance printed above has a meaning only within the stream's own text. A node built
        // from a private copy of the script would also keep a pointer to text that may go before
        // it does.
        if (s->location.text != instance.stream->sourceText.get())
            problems.add("a node outside the text");

        const int d = depth + 1;

        if (auto* b = dynamic_cast<const RO::BlockStatement*>(s))
        {
            line(depth, head);
            nodes(b->statements, d);
            nodes(b->lockStatements, d);
        }
        else if (auto* i = dynamic_cast<const RO::IfStatement*>(s))
        {
            line(depth, head);
            node(i->condition.get(), d);
            node(i->trueBranch.get(), d);
            node(i->falseBranch.get(), d);
        }
        else if (auto* sw = dynamic_cast<const RO::SwitchStatement*>(s))
        {
            line(depth, head);
            node(sw->condition.get(), d);

            // Cases are written out here and not through node(), so they carry a label in place of
            // a type name. Their conditions are a list: "case 1: case 2:" can lead to one body.
            for (const auto& c : sw->cases)
            {
                line(d, "case @" + juce::String((int) (c->location.location.getAddress() - program)) + " h" + juce::String(c->height));
                nodes(c->conditions, d + 1);
                node(c->body.get(), d + 1);
            }

            node(sw->defaultCase.get(), d);
        }
        else if (auto* lp = dynamic_cast<const RO::LoopStatement*>(s))
        {
            // Entered before the children are visited, because the iterator names inside the body
            // look this loop up. An outer loop thus has a lower number than the loops within it.
            loops.push_back(lp);
            line(depth, head + " loop " + juce::String((int) loops.size() - 1) + (lp->isDoLoop ? " do" : "") + (lp->isForIn ? " in" : ""));
            node(lp->initialiser.get(), d);
            node(lp->iterator.get(), d);
            node(lp->condition.get(), d);
            node(lp->iterable.get(), d);
            node(lp->body.get(), d);
        }
        else if (auto* it = dynamic_cast<const RO::LoopStatement::IteratorName*>(s))
        {
            // Iterator names point back at their loop. The position in the list turns that pointer
            // into a number: in the second loop visited, a name prints "of loop 1".
            const auto at = std::find(loops.begin(), loops.end(), it->loop.get());
            line(depth, head + " " + it->name.toString() + " of loop " + juce::String((int) (at - loops.begin())));
        }
        else if (auto* r = dynamic_cast<const RO::ReturnStatement*>(s))
        {
            line(depth, head);
            node(r->returnValue.get(), d);
        }
        else if (auto* lk = dynamic_cast<const RO::LockStatement*>(s))
        {
            line(depth, head + (lk->isReadLock ? " read" : " write"));
            node(lk->lockedObject.get(), d);
        }
        else if (auto* v = dynamic_cast<const RO::VarStatement*>(s))
        {
            line(depth, head + " " + v->name.toString());
            node(v->initialiser.get(), d);
        }
        else if (auto* g = dynamic_cast<const RO::GlobalVarStatement*>(s))
        {
            line(depth, head + " " + g->name.toString());
            node(g->initialiser.get(), d);
        }
        else if (auto* c = dynamic_cast<const RO::ConstVarStatement*>(s))
        {
            // The namespace is printed with the name, since a constant set in the wrong namespace
            // would otherwise look the same.
            line(depth, head + " " + nsName(c->ns) + "." + c->name.toString());
            node(c->initialiser.get(), d);
        }
        else if (auto* rv = dynamic_cast<const RO::RegisterVarStatement*>(s))
        {
            line(depth, head + " " + registersName(rv->registers) + "." + rv->name.toString());
            node(rv->initialiser.get(), d);
        }
        else if (auto* lv = dynamic_cast<const RO::LocalVarStatement*>(s))
        {
            line(depth, head + " " + inlineName(lv->inlineFunction) + "." + lv->name.toString());
            node(lv->initialiser.get(), d);
        }
        else if (auto* cl = dynamic_cast<const RO::CallbackLocalStatement*>(s))
        {
            line(depth, head + " " + callbackName(cl->callback) + "." + cl->name.toString());
            node(cl->initialiser.get(), d);
        }
        else if (auto* lit = dynamic_cast<const RO::LiteralValue*>(s))
        {
            line(depth, head + " " + value(lit->value, depth));
        }
        else if (auto* u = dynamic_cast<const RO::UnqualifiedName*>(s))
        {
            line(depth, head + " " + u->name.toString() + (u->allowUnqualifiedDefinition ? " defines" : ""));
        }
        else if (auto* cr = dynamic_cast<const RO::ConstReference*>(s))
        {
            line(depth, head + " " + nsName(cr->ns.get()) + "#" + juce::String(cr->index));
        }
        else if (auto* rn = dynamic_cast<const RO::RegisterName*>(s))
        {
            // The node keeps the address of the register's value next to its index. A replay has
            // to work that address out for its own registers, so both must lead to the same slot.
            if (rn->data != rn->registers->getRegisterValuePointer(rn->index))
                problems.add("a register read from another slot");

            line(depth, head + " " + registersName(rn->registers) + "#" + juce::String(rn->index) + " " + rn->name.toString());
        }
        else if (auto* gr = dynamic_cast<const RO::GlobalReference*>(s))
        {
            if (gr->globals.get() != data.globals.get())
                problems.add("a global of another instance");

            line(depth, head + " " + gr->name.toString());
        }
        else if (auto* lr = dynamic_cast<const RO::LocalReference*>(s))
        {
            line(depth, head + " " + inlineName(lr->inlineFunction) + "." + lr->name.toString());
        }
        else if (auto* cp = dynamic_cast<const RO::CallbackParameterReference*>(s))
        {
            // The node holds nothing but the address of a value slot, so its owner has to be
            // searched for. An address equal to parameterValues + 1 of onControl gives
            // "onControl#1". The search covers maxParameters slots, not just the declared ones, to
            // name a slot that is out of use as well.
            juce::String found = "?";

            for (auto* cb : data.callbacks)
                for (int p = 0; p < RO::Callback::maxParameters; ++p)
                    if (cb->parameterValues + p == cp->data)
                        found = cb->getName().toString() + "#" + juce::String(p);

            if (found == "?")
                problems.add("a callback parameter of another instance");

            line(depth, head + " " + found);
        }
        else if (auto* clr = dynamic_cast<const RO::CallbackLocalReference*>(s))
        {
            line(depth, head + " " + callbackName(clr->callback) + "." + clr->name.toString());
        }
        else if (auto* sub = dynamic_cast<const RO::ArraySubscript*>(s))
        {
            line(depth, head);
            node(sub->object.get(), d);
            node(sub->index.get(), d);
        }
        else if (auto* dot = dynamic_cast<const RO::DotOperator*>(s))
        {
            line(depth, head + " ." + dot->child.toString());
            node(dot->parent.get(), d);
        }
        else if (auto* a = dynamic_cast<const RO::Assignment*>(s))
        {
            line(depth, head);
            node(a->target.get(), d);
            node(a->newValue.get(), d);
        }
        else if (auto* sa = dynamic_cast<const RO::SelfAssignment*>(s))
        {
            // The target is not an operand of its own but points at the left side of the operator
            // in newValue, as for "plain += 1". Whether that link holds is printed here, and the
            // target itself is seen once, when newValue is walked. The step bits are shown only
            // where a step operand is set.
            auto* op = dynamic_cast<const RO::BinaryOperatorBase*>(sa->newValue.get());
            line(depth, head + (op != nullptr && op->lhs.get() == sa->target ? " on its operand" : " on another target")
                            + (sa->stepOperand != nullptr ? " step " + juce::String((juce::int64) sa->stepBits) : ""));
            node(sa->newValue.get(), d);
        }
        else if (auto* co = dynamic_cast<const RO::ConditionalOp*>(s))
        {
            line(depth, head);
            node(co->condition.get(), d);
            node(co->trueBranch.get(), d);
            node(co->falseBranch.get(), d);
        }
        else if (auto* idt = dynamic_cast<const RO::IsDefinedTest*>(s))
        {
            line(depth, head);
            node(idt->expression.get(), d);
        }
        else if (auto* od = dynamic_cast<const RO::ObjectDeclaration*>(s))
        {
            juce::StringArray keys;

            // The keys keep the order of the declaration, which is also the order of the
            // initialisers printed below them.
            for (const auto& k : od->names)
                keys.add(k.toString());

            line(depth, head + " " + keys.joinIntoString(","));
            nodes(od->initialisers, d);
        }
        else if (auto* ad = dynamic_cast<const RO::ArrayDeclaration*>(s))
        {
            line(depth, head);
            nodes(ad->values, d);
        }
        else if (auto* ac = dynamic_cast<const RO::ApiConstant*>(s))
        {
            line(depth, head + " " + value(ac->value, depth));
        }
        else if (auto* call = dynamic_cast<const RO::ApiCall*>(s))
        {
            // Membership is tested by pointer, as two instances each have a Tools object of their
            // own that answers to the same name.
            if (!data.apiClasses.contains(call->apiClass.get()))
                problems.add("an API call to another instance's class");

            line(depth, head + " " + call->apiClass->getObjectName().toString() + "." + call->name.toString() + " #"
                            + juce::String(call->functionIndex) + "/" + juce::String(call->numArgs));

            for (int n = 0; n < call->numArgs; ++n)
                node(call->arguments[n].get(), d);
        }
        else if (auto* bin = dynamic_cast<const RO::BinaryOperatorBase*>(s))
        {
            // Null for operators that are not a BinaryOperator, which then print without the
            // number flags. Otherwise the flags follow the letter n and the operation's number:
            // with operation 2, givesNumber and rhsIsNumberLiteral set, the line ends in "n2gl".
            // These flags steer how the operator is worked out, so they must match and not just
            // the operands.
            auto* number = dynamic_cast<const RO::BinaryOperator*>(s);
            line(depth, head + " " + bin->operation + (bin->rhsIsPlainRead ? " plain" : "")
                            + (number != nullptr ? " n" + juce::String((int) number->numberOp) + (number->givesNumber ? "g" : "")
                                                       + (number->operandsGiveNumbers ? "o" : "") + (number->rhsIsNumberLiteral ? "l" : "")
                                                 : juce::String()));
            node(bin->lhs.get(), d);
            node(bin->rhs.get(), d);
        }
        else if (auto* fc = dynamic_cast<const RO::FunctionCall*>(s))
        {
            line(depth, head);
            node(fc->object.get(), d);
            nodes(fc->arguments, d);
        }
        else if (auto* ic = dynamic_cast<const RO::InlineFunction::FunctionCall*>(s))
        {
            // The call refers to its function twice, once for use and once to keep it alive. If
            // the two differed, the function in use could be released while the call still stands.
            if (ic->keepAlive.get() != ic->f)
                problems.add("an inline call that does not keep its function");

            line(depth, head + " " + inlineName(ic->f) + " " + juce::String(ic->numArgs));
            nodes(ic->arguments, d);
        }
        else if (auto* pr = dynamic_cast<const RO::InlineFunction::ParameterReference*>(s))
        {
            line(depth, head + " " + inlineName(pr->f) + "#" + juce::String(pr->index));
        }
        else if (auto* fw = dynamic_cast<const RO::AnonymousFunctionWithCapture*>(s))
        {
            line(depth, head + " " + value(fw->function, depth));
        }
        else
        {
            // Plain statements and expressions, break and continue: nothing more than their kind.
            line(depth, head);
        }
    }

    // Registers do not know their namespace, so the owner is found by the address of its
    // registerSlots member.
    juce::String registersName(const mivo::VarRegister* registers)
    {
        for (auto* ns : namespaces())
            if (&ns->registerSlots == registers)
                return ns->id.toString();

        problems.add("a register of another instance");
        return "?";
    }
};

/** The first line where two dumps differ, with its neighbours, or empty when they are the same. */
juce::String firstDifference(const juce::String& a, const juce::String& b)
{
    const auto linesA = juce::StringArray::fromLines(a), linesB = juce::StringArray::fromLines(b);

    for (int i = 0; i < juce::jmax(linesA.size(), linesB.size()); ++i)
        if (linesA[i] != linesB[i])
            return "line " + juce::String(i) + ":\n  " + linesA[i - 1] + "\n- " + linesA[i] + "\n+ " + linesB[i];

    return {};
}

/** A long text (every compile walks one shared token stream) of that body. */
juce::String longText(const juce::String& body)
{
    juce::String text = body;

    // The filler goes at the end, so positions within the body stay as they are. A body that
    // already has twice the shared minimum is returned unchanged. The number in the variable's
    // name keeps the declarations apart.
    for (int i = 0; static_cast<size_t>(text.getNumBytesAsUTF8()) < 2 * ScriptTokenStream::minSharedBytes; ++i)
        text << "\nvar filler" << i << " = " << i << ";";

    return text;
}

/** A copy of the text in storage of its own, as another instance's script would be. */
juce::String copyOf(const juce::String& text)
{
    // Assigning a juce::String shares its characters. Going through UTF-8 forces new storage, so a
    // stream or record that is found for the copy was found by content and not by address.
    return juce::String::fromUTF8(text.toRawUTF8());
}

// Meant to contain at least one of each kind of node that Dump tells apart. It depends on the
// names an Instance provides (Tools, Later, lazyThing), and the tests read its variables and call
// its functions by name, so rename nothing here without looking there. Some inline functions are
// named by drawing code alone or not at all, which is what leaves bodies deferred.
const char* const everyConstruct = R"(
namespace Shapes
{
    const var SIDES = 4;
    reg area = 0;
    /** Scales a value. */
    inline function scale(v, by) { local r = v * by; area += r; return r + SIDES; }
    inline function unused(x) { return x - 1; }
}

/** The root's count. */
const var COUNT = 3;
const var list = [1, 2.5, "three", true, false, null, undefined];
const var keyed = { "a": 1, b: "two", "c d": [COUNT] };
reg level = 2;
global shared;
var plain = COUNT + level * 2 - 1 / 4 % 3;
var bits = (plain << 2) >> 1 >>> 0 & 255 | 16 ^ 3;
var tests = plain == 1 || plain != 2 && plain < 3 || plain <= 4 || plain > 5 || plain >= 6 || plain === 7 || plain !== 8;
var neg = -plain, not = !plain, kind = typeof plain;
var maybe = isDefined(plain) ? plain : "none";
plain += 1; plain -= 1; plain *= 2; plain /= 2; plain %= 5; plain <<= 1; plain >>= 1; plain &= 7; plain |= 8; plain ^= 1;
plain++; plain--; ++plain; --plain;
var api = Tools.twice(Tools.SCALE) + Tools.sum(1, 2) + Later.now();
var thing = lazyThing;
shared = api;

inline function helper(a)
{
    local total = 0;
    for (i = 0; i < a; i++) total += Shapes.scale(i, 2);
    for (x in list) total += x == 1 ? 1 : 0;
    return total + COUNT + level + keyed.a;
}

inline function drawHelper(g) { return g * 3; }

function plainFunction(a, b)
{
    var sum = 0;
    for (var k = 0; k < a; ++k) { if (k == 2) continue; if (k > 9) break; sum += k; }
    while (sum > 100) sum -= 10;
    do { sum++; } while (sum < 3);
    switch (b)
    {
        case 1:
        case 2: sum += 1; break;
        case "x": { sum += 2; break; }
        default: sum = -1;
    }
    readLock(level);
    return sum;
}

var made = function(x) { return x + 1; };
var base = 5;
var captured = function [base](y) { return y + base; };
var painter = { "setPaintRoutine": function(f) { return f; }, "setTimerCallback": function(f) { return f; } };
painter.setPaintRoutine(function(g) { var sum = drawHelper(g) + COUNT; return sum + level; });
painter.setTimerCallback(function() { return level * 2; });
painter.setPaintRoutine(function(g) { return helper(g); });
var object = { "method": function() { return plain; } };
var value = object.method() + list[1] + keyed["b"] + helper(2);
var fn = helper;

function onNoteOn()
{
    local sum = level + COUNT;
    return sum;
}

function onControl(component, value)
{
    local doubled = value * 2;
    return doubled + Shapes.scale(value, 1);
}
)";

// Gives the texts for the node-by-node comparison. The short ones are padded by longText, as a
// text below the shared size would record nothing to replay.
std::vector<juce::String> scriptsToCompare()
{
    std::vector<juce::String> scripts { longText(everyConstruct) };
    // The first function calls one that is declared after it, so its call has to be bound to a
    // function whose body has not been reached yet.
    scripts.push_back(longText("inline function a(x) { return b(x); }\ninline function b(y) { return y * 2; }\nvar r = a(3);"));
    scripts.push_back(longText("var painter = { \"registerFunction\": function(n, f) { return f; } };\n"
                               "painter.registerFunction(\"draw\", function(g, obj) { return obj.name + \"/\" + g; });\n"
                               "inline function onlyDrawn(v) { return v + 1; }\n"
                               "painter.registerFunction(\"use\", function(g) { return onlyDrawn(g); });"));

    // Inline functions only drawing code names, whose bodies name what the text declares or makes
    // only after them: whether a later parse passes over them depends on the state where they stand.
    scripts.push_back(longText("inline function namesLaterGlobal(x) { return x + laterGlobal; }\n"
                               "inline function namesLazyThing(x) { return x + lazyThing; }\n"
                               "inline function namesLaterClass(x) { return x + Later.now(); }\n"
                               "inline function namesNothingLater(x) { return x * 2; }\n"
                               "global laterGlobal = 1;\n"
                               "var made = lazyThing + Later.now();\n"
                               "var painter = { \"setPaintRoutine\": function(f) { return f; } };\n"
                               "painter.setPaintRoutine(function(g) { return namesLaterGlobal(g) + namesLazyThing(g); });\n"
                               "painter.setPaintRoutine(function(g) { return namesLaterClass(g) + namesNothingLater(g); });"));

    // A file that does not exist loads as an empty string. The comparison then runs on the texts
    // above alone and does not fail.
    const auto product = juce::File(MIVO_SOURCE_DIR).getChildFile("product/Interface.js").loadFileAsString();

    if (product.isNotEmpty())
        scripts.push_back(product);

    return scripts;
}
} // namespace

// Three instances take part: the first one parses and records, the second is made to parse, the
// third replays. The last two are compared, because both come after the first and so start from
// the same recorded knowledge about which bodies can be passed over.
TEST(ParseReplay, AFurtherCompileBuildsNodeByNodeWhatAParseBuilds)
{
    for (const auto& text : scriptsToCompare())
    {
        const auto name = text.substring(0, 60);
        SCOPED_TRACE(name.toStdString());
        Instance first;
        first.compile(text);
        // Holds as long as no test before this one has compiled the same text in this process.
        // That is why other tests add a caseName of their own to everyConstruct.
        ASSERT_FALSE(first.replayed) << name;

        auto record = first.stream->findParseRecord();
        ASSERT_NE(record, nullptr) << name;
        ASSERT_FALSE(record->failed) << name;

        Instance parsed;
        parsed.compile(copyOf(text), false);
        Instance replayed;
        replayed.compile(copyOf(text));
        EXPECT_TRUE(replayed.replayed) << name;
        EXPECT_EQ(replayed.stream, first.stream);

        Dump parsedDump(parsed), replayedDump(replayed);
        // Both texts are made before problems is looked at, since it is filled during the walk.
        const auto expected = parsedDump.all();
        const auto actual = replayedDump.all();
        EXPECT_EQ(firstDifference(expected, actual), juce::String()) << name;
        EXPECT_TRUE(parsedDump.problems.isEmpty()) << parsedDump.problems.joinIntoString("\n");
        EXPECT_TRUE(replayedDump.problems.isEmpty()) << replayedDump.problems.joinIntoString("\n");

        // Nodes of their own: nothing of the first instance's tree is shared.
        EXPECT_NE(replayed.code, first.code);
    }
}

// Compares behaviour where the test above compares structure: the same statements, calls and
// callback are run in a parsed and in a replayed instance, and the results have to agree.
TEST(ParseReplay, BodiesAFurtherParsePassesOverArePassedOverAndRunAsParsedOnes)
{
    const auto text = longText(everyConstruct);
    Instance first;
    first.compile(text);

    Instance replayed;
    replayed.compile(copyOf(text));
    ASSERT_TRUE(replayed.replayed);

    // The drawing routine's body stands deferred; it and the eagerly built code run as parsed ones.
    bool anyDeferred = false;

    // Inline functions at the root and those in namespaces are kept in separate lists, so both are
    // searched. This has to happen before anything runs, as a call may read a deferred body.
    for (auto* f : replayed.engine.getRootObject()->getRootData().inlineFunctionList)
        anyDeferred = anyDeferred || f->isBodyDeferred();

    for (auto* ns : replayed.engine.getRootObject()->getRootData().namespaces)
        for (auto* f : ns->inlineFunctionList)
            anyDeferred = anyDeferred || f->isBodyDeferred();

    EXPECT_TRUE(anyDeferred) << "an inline function only drawing code names";

    // The compile has only built the tree. This runs the top-level statements, which give the
    // variables and function objects read below their values.
    for (auto* i : { &first, &replayed })
        i->block->perform(RootObject::Scope(nullptr, i->engine.getRootObject(), i->engine.getRootObject()), nullptr);

    for (auto* check : { "value", "plain", "bits", "tests", "api", "thing", "maybe", "kind" })
        EXPECT_TRUE(sameValue(replayed.engine.getRootObject()->getProperty(check), first.engine.getRootObject()->getProperty(check))) << check;

    // Runs a further script in the instance and returns its outcome as text. JSON lets arrays and
    // objects be compared by content, and an error becomes part of the text, so a call that fails
    // in one instance alone shows its message.
    const auto callResult = [](Instance& i, const juce::String& call) {
        const auto r = i.engine.execute("var callResult = " + call + ";", false, "onInit");
        return r.failed() ? "error: " + r.getErrorMessage() : juce::JSON::toString(i.engine.getRootObject()->getProperty("callResult"), true);
    };

    // Some results for orientation: Shapes.scale(2, 3) is 2 * 3 + 4 = 10, captured(1) is 1 + 5 =
    // 6, and plainFunction(3, "x") adds 0 and 1, counts up to 3 in its do loop and gains 2 from
    // the case, which makes 5.
    for (auto* call : { "plainFunction(12, 2)", "plainFunction(3, \"x\")", "made(2)", "captured(1)", "helper(4)", "fn(3)",
                        "Shapes.scale(2, 3)", "painter.setPaintRoutine(function(g) { return g; })(7)" })
        EXPECT_EQ(callResult(replayed, call), callResult(first, call)) << call;

    // The callbacks run with their parameters and locals in the replayed instance.
    juce::Result r = juce::Result::ok();
    const int onControl = 4;

    // Component 0 and value 5 give 5 * 2 for the local plus 5 * 1 + 4 from Shapes.scale, so 19 in
    // both instances.
    for (auto* i : { &first, &replayed })
    {
        i->engine.setCallbackParameter(onControl, 0, 0);
        i->engine.setCallbackParameter(onControl, 1, 5);
    }

    EXPECT_TRUE(sameValue(replayed.engine.executeCallback(onControl, &r), first.engine.executeCallback(onControl, &r)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
}

// Covers the cases in which a record must not be used. Falling back to a parse is only half of it:
// the tree must also equal what a parse in that environment builds.
TEST(ParseReplay, ADifferentEnvironmentIncludesOrAFailingTextParseAsBefore)
{
    struct Case
    {
        const char* what;
        Environment environment;
        juce::String extraText;
    };

    Environment noGlobals;
    noGlobals.withGlobals = false;
    Environment otherGlobal;
    otherGlobal.extraGlobal = "elsewhere";
    Environment noLaterClass;
    noLaterClass.withLaterClass = false;

    const Case cases[] = {
        { "other globals", otherGlobal, {} },
        { "no global storage", noGlobals, {} },
        { "other API classes", noLaterClass, {} },
    };

    for (const auto& c : cases)
    {
        // A text of its own per case, so that each records afresh.
        const auto text = longText(juce::String(everyConstruct) + "\nvar caseName = \"" + c.what + "\";");
        Instance first;
        first.compile(text);
        ASSERT_NE(first.stream->findParseRecord(), nullptr) << c.what;

        // Against a parse that found the bodies the first parse in this environment read.
        Instance earlier(c.environment);
        earlier.compile(copyOf(text), false);
        Instance parsed(c.environment);
        parsed.compile(copyOf(text), false);
        Instance other(c.environment);
        other.compile(copyOf(text));
        EXPECT_FALSE(other.replayed) << c.what;

        Dump a(parsed), b(other);
        EXPECT_EQ(firstDifference(a.all(), b.all()), juce::String()) << c.what;
    }

    // Declarations made before the text (another text compiled first) differ too.
    {
        const auto text = longText(juce::String(everyConstruct) + "\nvar caseName = \"declared before\";");
        Instance first;
        first.compile(text);

        Instance other;
        // Leaves a constant in the root's table, so the text no longer starts on the declarations
        // it was recorded with.
        ASSERT_TRUE(other.engine.execute("const var EARLIER = 1;", true, "onInit").wasOk());
        other.compile(copyOf(text));
        EXPECT_FALSE(other.replayed);
    }

    // A text with an include records nothing: the included text may change between compiles.
    {
        const auto file = juce::File::createTempFile(".js");
        file.replaceWithText("var fromInclude = 1;");
        const auto text = longText("include(\"" + file.getFullPathName() + "\");\nvar after = fromInclude + 1;");
        Instance first;
        first.compile(text);
        auto record = first.stream->findParseRecord();
        // Having no record and having one marked as failed mean the same here: there is nothing to
        // replay.
        EXPECT_TRUE(record == nullptr || record->failed);

        Instance second;
        second.compile(copyOf(text));
        EXPECT_FALSE(second.replayed);
        // Deleted after the second compile, which has to read the included file again.
        file.deleteFile();
    }

    // A failing text reports its error in every compile and records nothing.
    {
        const auto text = longText("var broken = (1 + ;\n");
        mivo::test::ScriptRun a(text);
        mivo::test::ScriptRun b(copyOf(text));
        ASSERT_TRUE(a.result.failed());
        EXPECT_EQ(b.result.getErrorMessage(), a.result.getErrorMessage());

        Instance probe;
        // The call goes past compile(), which would count the expected error as a failure of this
        // test.
        EXPECT_THROW(probe.compileUnchecked(copyOf(text), true), RootObject::Error);
        EXPECT_EQ(probe.stream, nullptr);
    }

    // A recompile after an edit is another text: parsed, with the edit's result; the unedited
    // text still replays.
    {
        // The two texts differ in one digit and have the same length and the same token positions,
        // so nothing but their content can tell them apart.
        const auto text = longText(juce::String(everyConstruct) + "\nvar caseName = 1;");
        const auto edited = longText(juce::String(everyConstruct) + "\nvar caseName = 2;");
        Instance first, second, afterEdit;
        // Here the engine's own execute makes the recording, and the compiles further down replay
        // it, so both ways of compiling work on the same records.
        ASSERT_TRUE(first.engine.execute(text, true, "onInit").wasOk());
        ASSERT_TRUE(second.engine.execute(copyOf(text), true, "onInit").wasOk());
        ASSERT_TRUE(afterEdit.engine.execute(edited, true, "onInit").wasOk());
        EXPECT_TRUE(sameValue(second.engine.getRootObject()->getProperty("caseName"), mivo::test::i64(1)));
        EXPECT_TRUE(sameValue(afterEdit.engine.getRootObject()->getProperty("caseName"), mivo::test::i64(2)));

        Instance replayed;
        replayed.compile(copyOf(text));
        EXPECT_TRUE(replayed.replayed);
        Instance editedAgain;
        editedAgain.compile(copyOf(edited));
        EXPECT_TRUE(editedAgain.replayed);
        EXPECT_NE(editedAgain.stream, replayed.stream);
    }
}

// Checks the lifetime a replay promises: its top-level statements have memory of their own that
// can go after the run, while functions, captures and inline functions must not point into it. The
// parsed instance, which keeps its statements, gives the expected results.
TEST(ParseReplay, TheTopLevelStatementsGoWithTheRunAndWhatTheyDefineStays)
{
    // Functions, captures, objects and inline functions the top-level statements define, made in
    // loops and branches: they outlive the run, the statements do not.
    const auto text = longText(juce::String(everyConstruct) + R"(
var made = [];
for (i = 0; i < 3; i++)
    made.push(function [i](x) { return x * 10 + i; });
var keptObject = { "f": function(a) { return a * 3 + COUNT; }, "g": helper };
if (COUNT > 1)
{
    var branchMade = function(y) { return y + plain; };
}
const var viaConst = function(z) { return [z, Tools.twice(z)]; };
var caseName = "top level";)");

    Instance first;
    first.compile(text);
    first.block->perform(RootObject::Scope(nullptr, first.engine.getRootObject(), first.engine.getRootObject()), nullptr);
    EXPECT_EQ(first.topLevelCode, nullptr) << "a parse keeps its statements with the compilation";

    Instance replayed;
    replayed.compile(copyOf(text));
    ASSERT_TRUE(replayed.replayed);
    ASSERT_NE(replayed.topLevelCode, nullptr);
    EXPECT_NE(replayed.topLevelCode, replayed.code);
    replayed.block->perform(RootObject::Scope(nullptr, replayed.engine.getRootObject(), replayed.engine.getRootObject()), nullptr);

    // Once the statements have gone, nothing else holds their memory; it goes, and the heap
    // it went back to is written over before anything they defined runs.
    replayed.block.reset();
    // The one reference left is the test's own. A higher count would mean that something the
    // statements defined still holds on to their memory, and the next line would then free
    // nothing.
    EXPECT_EQ(replayed.topLevelCode->getReferenceCount(), 1);
    replayed.topLevelCode = nullptr;

    for (int i = 0; i < 64; ++i)
    {
        std::vector<char> scribble(16 * 1024);
        // The vector starts out filled with zeros, which a stale pointer could pass off as null.
        // Bytes other than zero make such a read show.
        std::fill(scribble.begin(), scribble.end(), static_cast<char>(0xdd));
    }

    const auto callResult = [](Instance& i, const juce::String& call) {
        const auto r = i.engine.execute("var callResult = " + call + ";", false, "onInit");
        return r.failed() ? "error: " + r.getErrorMessage() : juce::JSON::toString(i.engine.getRootObject()->getProperty("callResult"), true);
    };

    // Each capture has to hold its own round of the loop: made[2](4) is 4 * 10 + 2 = 42, where a
    // shared variable would give the same digit for made[0]. keptObject.f(2) is 2 * 3 + 3 = 9 and
    // needs the constant after the statements have gone.
    for (auto* call : { "made[0](1)", "made[2](4)", "keptObject.f(2)", "keptObject.g(3)", "branchMade(5)", "viaConst(6)",
                        "helper(2)", "Shapes.scale(1, 2)", "caseName" })
        EXPECT_EQ(callResult(replayed, call), callResult(first, call)) << call;

    juce::Result r = juce::Result::ok();
    const int onControl = 4;

    for (auto* i : { &first, &replayed })
    {
        i->engine.setCallbackParameter(onControl, 0, 0);
        i->engine.setCallbackParameter(onControl, 1, 3);
    }

    EXPECT_TRUE(sameValue(replayed.engine.executeCallback(onControl, &r), first.engine.executeCallback(onControl, &r)));
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
}

// Both threads compile equal text at the same moment, so the lookup and publishing of the shared
// stream and its record run against each other. Whichever thread comes first, both must end with
// the same values.
TEST(ParseReplay, TwoInstancesCompileOnTwoThreadsAtOnce)
{
    const auto text = longText(juce::String(everyConstruct) + "\nvar caseName = \"threads\";");

    // The first pair records at once on two threads (one record is published), the next ones replay.
    for (int round = 0; round < 3; ++round)
    {
        // Each thread writes its own element and the test reads them after both joins, so no lock
        // is needed.
        juce::String results[2];
        std::atomic<int> ready { 0 };

        const auto compile = [&](int index) {
            auto instance = std::make_unique<Instance>();
            const auto copy = copyOf(text);
            // The engine and the copy are ready before a thread reports in, and neither goes on
            // until both have. This brings the two compiles as close together as possible.
            ready.fetch_add(1);

            while (ready.load() < 2)
                std::this_thread::yield();

            const auto r = instance->engine.execute(copy, true, "onInit");
            const auto* root = instance->engine.getRootObject();
            // An error message takes the place of the values. Two threads that fail in the same
            // way would compare as equal, which is why the text is also checked for the start of
            // an error message below.
            results[index] = r.wasOk() ? juce::JSON::toString(root->getProperty("value"), true) + " "
                                             + juce::JSON::toString(root->getProperty("tests"), true)
                                       : r.getErrorMessage();
        };

        std::thread a(compile, 0), b(compile, 1);
        a.join();
        b.join();
        EXPECT_EQ(results[0], results[1]) << round;
        EXPECT_FALSE(results[0].startsWith("Line")) << results[0];
    }
}

// Runs the control callback on a thread of its own and counts what the guard sees there, for a
// parsed and for a replayed instance. Both must report nothing and give the same numbers.
TEST(ParseReplay, AReplayedInstancesControlCallbackRunsOnTheAudioThreadAsAParsedOnesDoes)
{
    using mivo::test::RealtimeGuard;
    using mivo::test::RealtimeReport;

    if (!RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    const auto text = longText(juce::String(everyConstruct) + "\nvar caseName = \"audio\";");
    Instance parsed;
    ASSERT_TRUE(parsed.engine.execute(text, true, "onInit").wasOk());

    Instance replayed;
    replayed.compile(copyOf(text));
    ASSERT_TRUE(replayed.replayed);
    // The callback reads constants and registers that the top-level statements set, so they are
    // run before the audio thread starts.
    replayed.block->perform(RootObject::Scope(nullptr, replayed.engine.getRootObject(), replayed.engine.getRootObject()), nullptr);

    // The inline function the callback reaches is read with the compile, not at its first call.
    auto* scale = replayed.engine.getRootObject()->getRootData().getNamespace("Shapes")->findInlineFunction("scale");
    ASSERT_NE(scale, nullptr);
    // A deferred body would be parsed at its first call, on the audio thread, and that takes
    // allocations.
    EXPECT_FALSE(scale->isBodyDeferred());

    const int onControl = 4;
    constexpr int numBlocks = 8;

    // The thread is joined before the lambda returns, so the references it captures stay valid and
    // the caller can read the results and the report without a lock.
    const auto automate = [onControl](Instance& i, double* results, RealtimeReport& report) {
        std::thread audio([&] {
            auto r = juce::Result::ok();

            // The first calls set up what the thread keeps (its locals and return values).
            for (int n = 0; n < 4; ++n)
            {
                i.engine.setCallbackParameter(onControl, 1, 0.5);
                i.engine.executeCallback(onControl, &r);
            }

            // Made after the warm-up calls, and read before the thread ends, so neither the
            // first-time setup nor the thread's own clean-up is counted.
            RealtimeGuard guard;

            for (int n = 0; n < numBlocks; ++n)
            {
                i.engine.setCallbackParameter(onControl, 0, 0);
                // The value grows by an eighth per round. The callback returns value * 2 + value +
                // 4, so the results run from 4 in round 0 to 0.875 * 3 + 4 = 6.625 in round 7.
                i.engine.setCallbackParameter(onControl, 1, 0.125 * n);
                results[n] = static_cast<double>(i.engine.executeCallback(onControl, &r));
            }

            report = guard.report();
        });

        audio.join();
    };

    double expected[numBlocks] {}, actual[numBlocks] {};
    RealtimeReport parsedReport, replayedReport;
    automate(parsed, expected, parsedReport);
    automate(replayed, actual, replayedReport);

    // A default report has counted nothing, so this asks for no event of any kind the guard
    // watches, not just for equal counts in both instances.
    EXPECT_EQ(replayedReport, RealtimeReport {});
    EXPECT_EQ(parsedReport, RealtimeReport {});

    for (int n = 0; n < numBlocks; ++n)
        EXPECT_EQ(actual[n], expected[n]) << n;

    // Shows that the parameter really reaches the script. If the callback returned a constant, or
    // failed in both instances, the comparisons above would still hold.
    EXPECT_NE(expected[numBlocks - 1], expected[0]);
}
