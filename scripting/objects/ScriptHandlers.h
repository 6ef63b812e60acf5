#pragma once

#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/services/OverlayMessages.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <functional>
#include <memory>

namespace mivo
{
class MainController;
class MidiControllerAutomationHandler;

namespace ScriptingObjects
{
/** A handler's one-argument update callback: set on the script's thread (and called there at
    once with the current list), called later from the message thread with a fresh list. */
class ScriptUpdateCallback
{
public:
    using ListFunction = std::function<juce::var()>;

    /** Takes the function when it is one; anything else leaves the callback as it was. */
    void set(ConstScriptingObject& owner, const juce::var& function, const juce::String& callbackName, const ListFunction& getList);

    /** Queues a call with the list, when a function is set and still alive. */
    void callAsync(const ListFunction& getList);

    void clear();

private:
    juce::CriticalSection lock;
    std::unique_ptr<WeakCallbackHolder> holder;
};

/** The connections of the eight macro controls as plain script data: read them, replace them
    all, switch the exclusive macro mode and hear of every change (folded into one call). */
class ScriptedMacroHandler : public ConstScriptingObject,
                             private juce::AsyncUpdater,
                             private MacroControlBroadcaster::MacroConnectionListener
{
public:
    ScriptedMacroHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptedMacroHandler() override;

    juce::Identifier getObjectName() const override { return "MacroHandler"; }
    bool objectExists() const override { return broadcaster.get() != nullptr; }

    /** One object per connection, macros in order 0 to 7. */
    juce::var getMacroDataObject() const;

    /** Removes every connection, then connects each element; bad elements are reported and
        skipped (an attribute the module does not have is one of them). */
    void setMacroDataFromObject(const juce::var& list);

    void setUpdateCallback(const juce::var& function);
    void setExclusiveMode(bool shouldBeExclusive);

private:
    struct Wrapper;

    void addConnectionFromObject(const juce::var& element);
    void handleAsyncUpdate() override;
    void onMacroConnectionChanged(int, Processor*, int, bool) override { triggerAsyncUpdate(); }

    MainController* const mc;
    juce::WeakReference<MacroControlBroadcaster> broadcaster;
    ScriptUpdateCallback updateCallback;
};

/** The MIDI-learn assignments as plain script data, the learn popup's controller numbers and
    names, the exclusive and consuming modes, and a callback for every change. */
class ScriptedMidiAutomationHandler : public ConstScriptingObject,
                                      private SafeChangeListener
{
public:
    ScriptedMidiAutomationHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptedMidiAutomationHandler() override;

    juce::Identifier getObjectName() const override { return "MidiAutomationHandler"; }
    bool objectExists() const override { return true; }

    juce::var getAutomationDataObject() const;
    void setAutomationDataFromObject(const juce::var& list);

    /** Numbers outside the controller range 0..127 are reported and skipped. */
    void setControllerNumbersInPopup(const juce::var& numbers);
    void setControllerNumberNames(const juce::String& kindName, const juce::var& names);
    void setExclusiveMode(bool shouldBeExclusive);
    void setConsumeAutomatedControllers(bool shouldConsume);
    void setUpdateCallback(const juce::var& function);

private:
    struct Wrapper;

    void changeListenerCallback(SafeChangeBroadcaster*) override;

    MidiControllerAutomationHandler& handler;
    ScriptUpdateCallback updateCallback;
};

/** Follows the engine's overlay states (0 and 8 to 13): keeps the active ones and custom texts
    for them, and tells a script function the most important one (the lowest number). */
class ScriptErrorHandler : public ConstScriptingObject,
                           private OverlayMessageBroadcaster::Listener
{
public:
    ScriptErrorHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptErrorHandler() override;

    juce::Identifier getObjectName() const override { return "ErrorHandler"; }
    bool objectExists() const override { return true; }

    void setErrorCallback(const juce::var& function);

    /** States outside the overlay's 0..13 are reported and ignored. */
    void setCustomMessageToShow(int state, const juce::String& message);
    void clearErrorLevel(int state);
    void clearAllErrors();

    /** The custom text of the current level, else the overlay's own; empty when none is active. */
    juce::String getErrorMessage() const;
    int getNumActiveErrors() const;
    /** The lowest active state, -1 when none is active. */
    int getCurrentErrorLevel() const;
    void simulateErrorEvent(int state);

private:
    struct Wrapper;

    void overlayMessageSent(int state, const juce::String& message) override;
    void sendErrorToCallback();

    MainController* const mc;

    // The overlay's messages arrive on the message thread, the script's calls on its own thread.
    mutable juce::CriticalSection stateLock;
    juce::BigInteger states;
    juce::StringArray customMessages;
    std::unique_ptr<WeakCallbackHolder> errorCallback;
};
} // namespace ScriptingObjects
} // namespace mivo
