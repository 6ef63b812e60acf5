/*
 * Feeds sample rate and block size from the controller into a broadcaster. Both the constructor
 * and the controller's callback go through specsChanged(), which stores the pair under a lock and
 * then sends it. Targets added later are served from the stored pair by callItem(), so the
 * controller need not be asked again.
 */
#include "scripting/broadcaster/sources/ProcessingSpecSource.h"

#include "controller/MainController.h"
#include "scripting/broadcaster/BroadcasterTargetBase.h"
#include "scripting/broadcaster/sources/SourceHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo::ScriptingObjects
{
ScriptBroadcaster::ProcessingSpecSource::ProcessingSpecSource(ScriptBroadcaster* b, const juce::var& metadata)
    : ListenerBase(metadata), broadcaster(b), controller(SourceHelpers::getController(*b))
{
    // Without a controller nothing is registered and args stays empty.
    if (controller == nullptr)
        return;

    controller->processingSpecsBroadcaster.addListener(*this, [](ProcessingSpecSource& s, double sr, int bs) { s.specsChanged(sr, bs); },
                                                       false);

    // The controller's own values: its broadcaster holds values only once somebody listened.
    specsChanged(controller->getProcessingSampleRate(), controller->getProcessingBlockSize());
}

ScriptBroadcaster::ProcessingSpecSource::~ProcessingSpecSource()
{
    // The controller is a raw pointer that cannot tell whether its object still exists, so it is
    // touched only while the weak reference to the broadcaster is still set.
    if (controller != nullptr && broadcaster.get() != nullptr)
        controller->processingSpecsBroadcaster.removeListener(*this);

    masterReference.clear();
}

void ScriptBroadcaster::ProcessingSpecSource::attach(ScriptBroadcaster& b, const juce::var& metadata)
{
    if (b.getNumArguments() != 2)
    {
        reportScriptError("If you want to attach a broadcaster to processing specs, it needs two parameters (sampleRate, blockSize)");
        return;
    }

    b.addSource(std::make_shared<ProcessingSpecSource>(&b, metadata));
    b.setEnableQueue(false);
}

void ScriptBroadcaster::ProcessingSpecSource::specsChanged(double sampleRate, int blockSize)
{
    // Built before the lock is taken, so the spin lock covers just the assignment. It is released
    // again before the send, which therefore cannot block a reader of args. At 48000 Hz and 512
    // samples the message is the single array [48000.0, 512].
    const juce::Array<juce::var> newArgs { sampleRate, blockSize };

    {
        const juce::SpinLock::ScopedLockType sl(argsLock);
        args = newArgs;
    }

    if (auto* b = broadcaster.get())
        b->sendAsyncMessage(juce::var(newArgs));
}

juce::Identifier ScriptBroadcaster::ProcessingSpecSource::getItemId() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ProcessingSpecs");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ProcessingSpecSource::getItemObjects() const
{
    const juce::SpinLock::ScopedLockType sl(argsLock);
    return args;
}

juce::Result ScriptBroadcaster::ProcessingSpecSource::callItem(TargetBase* target)
{
    // getItemObjects() returns a copy, so the lock is no longer held while the target runs and the
    // target may itself cause a read of the settings.
    return target->callSync(getItemObjects());
}
} // namespace mivo::ScriptingObjects
