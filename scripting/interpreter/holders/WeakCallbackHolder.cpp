/*
 * Calls a script function through weak references, either at once or as a job on the script
 * processor. The immediate path runs from callSync through invoke to the callable's own call,
 * which hands the function to the engine. The queued path copies the holder with its arguments
 * into a job, and running that job enters the same immediate path. Engine and callable are
 * therefore tested when the call runs, whatever was true when it was queued. Values captured at
 * construction travel with each copy and are put back into the function before it runs.
 */
#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/debug/ScriptDebugInformation.h"

namespace mivo
{
juce::Result WeakCallbackHolder::CallableObject::call(MivoJavascriptEngine* e, const juce::var::NativeFunctionArgs& args, juce::var* returnValue)
{
    if (! selfLookedUp)
    {
        // The cast goes sideways from CallableObject to the reference counted part of the full
        // object, so it is done once and a null answer is remembered too. An object without that
        // part is never run, and the result is ok.
        self = dynamic_cast<juce::ReferenceCountedObject*>(this);
        selfLookedUp = true;
    }

    if (self == nullptr || e == nullptr)
        return juce::Result::ok();

    auto value = e->callFunction(juce::var(self), args, &lastResult);

    if (returnValue != nullptr)
        *returnValue = value;

    return lastResult;
}

void WeakCallbackHolder::CallableObjectManager::addCallable(CallableObject* c)
{
    // An object already in the list is not added again, so one removal is enough to take it out.
    for (const auto& w : callables)
        if (w.get() == c)
            return;

    callables.add(c);
}

void WeakCallbackHolder::CallableObjectManager::removeCallable(CallableObject* c)
{
    // Counts down because remove moves the later elements forward, which would make an upward loop
    // skip one.
    for (int i = callables.size(); --i >= 0;)
        if (callables.getReference(i).get() == c)
            callables.remove(i);
}

//==============================================================================
WeakCallbackHolder::WeakCallbackHolder(ScriptEngineOwner* o, ApiClass* receivingObject, const juce::var& f, int numExpected)
    : ScriptingObject(o), numExpectedArgs(numExpected)
{
    if (receivingObject != nullptr)
        receivingObject->addReferencedObject(f);

    if (o != nullptr)
        engine = o->getScriptEngine();

    // A value that is not callable leaves the holder unarmed: isArmed is false and callSync
    // answers ok without running anything.
    if (auto* c = dynamic_cast<CallableObject*>(f.getObject()))
    {
        callable = c;
        c->storeCapturedValues(capturedValues, true);

        // A function literal written in the call has no other holder: keep it alive.
        if (f.getObject()->getReferenceCount() == 1)
            strongFunctionRef = f;
    }
}

// The copy shares the function but has its own argument list, so arguments bound for one queued
// job do not reach the original or another job. Copying strongFunctionRef keeps a function literal
// alive until the job is done.
WeakCallbackHolder::WeakCallbackHolder(const WeakCallbackHolder& other)
    : ScriptingObject(other), highPriority(other.highPriority), numExpectedArgs(other.numExpectedArgs), boundArguments(other.boundArguments),
      strongFunctionRef(other.strongFunctionRef), capturedValues(other.capturedValues), callable(other.callable),
      thisObjectWeak(other.thisObjectWeak), thisObjectStrong(other.thisObjectStrong), engine(other.engine)
{
}

// Only the bound arguments are moved. The references are copied, so the source stays armed.
WeakCallbackHolder::WeakCallbackHolder(WeakCallbackHolder&& other)
    : ScriptingObject(other), highPriority(other.highPriority), numExpectedArgs(other.numExpectedArgs),
      strongFunctionRef(other.strongFunctionRef), capturedValues(other.capturedValues), callable(other.callable),
      thisObjectWeak(other.thisObjectWeak), thisObjectStrong(other.thisObjectStrong), engine(other.engine)
{
    boundArguments.swapWith(other.boundArguments);
}

WeakCallbackHolder& WeakCallbackHolder::operator=(WeakCallbackHolder&& other)
{
    ScriptingObject::operator=(other);
    highPriority = other.highPriority;
    numExpectedArgs = other.numExpectedArgs;
    strongFunctionRef = other.strongFunctionRef;
    capturedValues = other.capturedValues;
    callable = other.callable;
    thisObjectWeak = other.thisObjectWeak;
    thisObjectStrong = other.thisObjectStrong;
    engine = other.engine;
    boundArguments.swapWith(other.boundArguments);
    return *this;
}

WeakCallbackHolder::~WeakCallbackHolder()
{
    clear();
}

void WeakCallbackHolder::keepCallableAlive()
{
    // A callable that is not reference counted cannot be put into a var, so it stays weakly held,
    // like one that refuses.
    if (auto* c = callable.get(); c != nullptr && c->allowRefCount())
        if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*>(c))
            strongFunctionRef = juce::var(rc);
}

void WeakCallbackHolder::setThisObject(juce::ReferenceCountedObject* thisObject)
{
    // An object that is no DebugableObjectBase casts to null, which also drops the weak
    // this-object set before.
    thisObjectWeak = dynamic_cast<DebugableObjectBase*>(thisObject);
}

void WeakCallbackHolder::setThisObjectRefCounted(const juce::var& thisObject)
{
    thisObjectStrong = thisObject;
}

juce::var WeakCallbackHolder::getThisObject() const
{
    if (thisObjectStrong.isObject())
        return thisObjectStrong;

    // The weak object must be reference counted to become a var; otherwise the result is void.
    if (auto* d = thisObjectWeak.get())
        if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*>(d))
            return juce::var(rc);

    return {};
}

void WeakCallbackHolder::registerCallSource(DebugableObjectBase* source, const juce::String& callbackName)
{
    if (auto* c = callable.get(); c != nullptr && source != nullptr)
    {
        // A source named "Panel1" with the callback "onClick" is registered as "Panel1.onClick".
        const auto text = source->getNameText() + "." + callbackName;
        c->addAsSource(source, text.isNotEmpty() ? juce::Identifier(text) : juce::Identifier());
    }
}

bool WeakCallbackHolder::refersTo(const juce::var& function) const
{
    auto* c = dynamic_cast<CallableObject*>(function.getObject());
    // Without the null test, a value that is not callable would match an empty holder, as both
    // pointers are null.
    return c != nullptr && c == callable.get();
}

DebugInformationBase::Ptr WeakCallbackHolder::createDebugObject(const juce::String& memberName) const
{
    if (auto* c = callable.get())
        if (auto* d = dynamic_cast<DebugableObjectBase*>(c))
            return new ObjectDebugInformationWithCustomName(d, DebugInformation::Callback, "%PARENT%." + memberName);

    return new DebugInformation(DebugInformation::Constant);
}

juce::Result WeakCallbackHolder::callSync(const juce::var* args, int numArgs, juce::var* returnValue)
{
    // NativeFunctionArgs refers to the this-object without owning it, so this local keeps it alive
    // until the call returns.
    const auto thisObject = getThisObject();
    return invoke(juce::var::NativeFunctionArgs(thisObject, args, numArgs), returnValue);
}

juce::Result WeakCallbackHolder::invoke(const juce::var::NativeFunctionArgs& args, juce::var* returnValue)
{
    auto* e = engine.get();

    if (e == nullptr || e->getRootObject() == nullptr)
    {
        // Without a living engine and root object no later call could succeed, so the references
        // are released here. The caller sees ok and an untouched returnValue.
        clear();
        return juce::Result::ok();
    }

    auto* c = callable.get();

    if (c == nullptr)
        return juce::Result::ok();

    // The function object may be shared with other holders, so this holder's values are set anew
    // before each call.
    if (! capturedValues.isEmpty())
        c->storeCapturedValues(capturedValues, false);

    return c->call(e, args, returnValue);
}

void WeakCallbackHolder::call(const juce::var* args, int numArgs)
{
    // The void this-object is only a filler: callWithArguments does not read it, and the job uses
    // the one stored in the holder.
    callWithArguments(juce::var::NativeFunctionArgs(juce::var(), args, numArgs));
}

void WeakCallbackHolder::callWithArguments(const juce::var::NativeFunctionArgs& args)
{
    auto* processor = getScriptProcessor();

    if (callable.get() == nullptr || processor == nullptr)
    {
        reportScriptError("function not found");
        return;
    }

    try
    {
        // Only the arguments of this call are counted, not those already bound. A juce::String
        // thrown here or by the next check ends in the empty handler below, and nothing is queued.
        ApiClass::checkArgumentCount("external call", args.numArguments, numExpectedArgs);

        auto copy = std::make_shared<WeakCallbackHolder>(*this);

        // The values are copied because the caller's array need not outlive this method, while the
        // job runs later. They follow arguments the holder already had bound.
        for (int i = 0; i < args.numArguments; ++i)
            copy->boundArguments.add(args.arguments[i]);

        ApiClass::findUndefinedArgument(copy->boundArguments);

        // The shared pointer lets every copy of the lambda use one holder, which dies with the
        // last of them.
        processor->addCallbackJob(highPriority, [copy](ScriptEngineOwner* p) { return (*copy)(p); });
    }
    catch (const juce::String&)
    {
    }
}

void WeakCallbackHolder::callWithSingleArgument(const juce::var& value)
{
    const juce::var argument(value);
    callWithArguments(juce::var::NativeFunctionArgs(juce::var(), &argument, 1));
}

void WeakCallbackHolder::callLater(const juce::Array<juce::var>& args)
{
    auto* processor = getScriptProcessor();

    if (! canBeCalled() || processor == nullptr)
        return;

    auto copy = std::make_shared<WeakCallbackHolder>(*this);
    // Replaces the bound arguments instead of appending, and checks neither their number nor
    // undefined values.
    copy->boundArguments = args;
    processor->addCallbackJob(highPriority, [copy](ScriptEngineOwner* p) { return (*copy)(p); });
}

void WeakCallbackHolder::clear()
{
    // Afterwards isArmed and canBeCalled are false, and only a move assignment from an armed
    // holder makes this one callable again.
    engine = nullptr;
    callable = nullptr;
    thisObjectWeak = nullptr;
    boundArguments.clear();
    strongFunctionRef = juce::var();
}

juce::Result WeakCallbackHolder::operator()(ScriptEngineOwner*)
{
    // Holds a strong reference to the weak this-object, so that the script cannot destroy it by
    // dropping its own references during the call.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> keepThis;

    if (auto* d = thisObjectWeak.get())
        keepThis = dynamic_cast<juce::ReferenceCountedObject*>(d);

    return callSync(boundArguments.getRawDataPointer(), boundArguments.size(), nullptr);
}
} // namespace mivo
