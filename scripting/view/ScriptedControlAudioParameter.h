#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace mivo
{
class MainController;
class Processor;
class ProcessorWithScriptingContent;

/** One control of the interface script, published to the host as an automatable parameter:
    maps the host's 0..1 to the control's range, gives texts for the host, writes host
    automation into the script processor's attribute of the control and tells the host of the
    script's own changes inside a change gesture. Combo boxes and buttons are discrete, so
    their step counts reach the host. Changes the script makes on the audio thread wait in a
    flag that the message thread polls: posting a message would take a lock there. One timer of
    the owning processor polls all its parameters: a timer each would be hundreds per instance.

    Host values that come on the audio thread (a VST3 wrapper delivers automation there while the
    host plays) are set on the message thread: the control callback runs the script. An offline
    render sets them at once, so that an export follows the host's lanes block by block.

    The script may also set the control without its callback (a restore, an effect change): the
    message thread looks now and then whether the host still holds the control's value and tells
    it when not, as a plug-in does after loading a preset.

    The id stays the component's name for the parameter's life; its name, range, unit and items
    follow the control's properties when the script changes them (a knob that shows another
    effect's parameter), and the host is asked to read the names again.

    A value's text is the control's: a slider's label is its suffix as the script wrote it, and
    its text the value as the knob shows it, with a unit its display mode adds beyond that suffix
    ("-12.0" and " dB", "35%", "20.0 kHz"); a button, and a knob of an on/off value, is on and
    reads "On" above the middle of the host's range, a combo box reads the item it takes. */
class ScriptedControlAudioParameter : public juce::AudioProcessorParameterWithID
{
public:
    enum class Type
    {
        Slider = 0,
        Button,
        ComboBox,
        Panel,
        Other
    };

    ScriptedControlAudioParameter(ScriptingApi::Content::ScriptComponent* component, juce::AudioProcessor& owner,
                                  MainController& controller, ProcessorWithScriptingContent* scriptProcessor, int componentIndex);

    /** What a host reads of a parameter: a built instance's parameter describes itself, so that a
        further instance of the same product can publish its parameters while its interface is
        still being built. */
    struct Description
    {
        juce::Identifier componentName;
        juce::String name, suffix;
        juce::StringArray items;
        juce::var ownDefault;
        Type type = Type::Other;
        int displayMode = -1;
        float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
        float value = 0.0f, defaultValue = 0.0f;
        int componentIndex = -1;
        bool meta = false;
    };

    Description describe() const;

    /** A parameter made from a description, without its control: until bind() finds the control
        it answers with the description, and keeps what the host sets for then. */
    ScriptedControlAudioParameter(const Description& description, juce::AudioProcessor& owner, MainController& controller);

    /** Joins a described parameter to its control, once the interface is built: false, and the
        parameter stays as described, when the control at its index is not the one described.
        A value the host set meanwhile reaches the control through the message-thread poll. */
    bool bind(ProcessorWithScriptingContent* scriptProcessor);
    bool isBound() const noexcept { return bound.load(std::memory_order_acquire); }

    ~ScriptedControlAudioParameter() override;

    /** The parameter's name: "pluginParameterName", or the component's name without one. */
    static juce::String getParameterNameFor(ScriptingApi::Content::ScriptComponent* component);

    /** The parameter that publishes the control, when its processor belongs to a plug-in that
        publishes it; null otherwise. */
    static ScriptedControlAudioParameter* findFor(ScriptingApi::Content::ScriptComponent* component);

    juce::String getName(int maximumStringLength) const override;
    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return type == Type::ComboBox || type == Type::Button; }
    bool isBoolean() const override { return type == Type::Button; }
    juce::String getText(float normalisedValue, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isMetaParameter() const override { return isMeta; }

    /** A change the script made: tells the host inside a gesture, without sending it back to
        the script's own callback path. parameterIndex is this parameter's place in the list. */
    void setControlValue(int parameterIndex, float newValue);

    /** From the audio thread the change waits for the message thread (only the last one). */
    void setControlValueFromAnyThread(int parameterIndex, float newValue);

    /** The value the default user preset stores for the control (0 when it lists none) into
        record; false when the controller holds no default preset. */
    bool readStoredValue(float& record) const;

    /** A person starts or ends moving the control on screen (message thread): the changes in
        between reach the host inside one gesture instead of one gesture each. */
    void beginUserGesture();
    void endUserGesture();
    bool isUserGestureOpen() const noexcept { return userGestureOpen.load(); }

    const juce::Identifier& getComponentName() const noexcept { return componentName; }

    /** True when the name is the component's or the parameter's current name (any thread). */
    bool isCalled(const juce::String& name) const;
    Type getType() const noexcept { return type; }

    /** The control's range as the parameter maps it now. */
    juce::NormalisableRange<float> getRange() const;
    int getComponentIndex() const noexcept { return index; }

    /** What a plug-in wrapper keeps of its parameters beyond names and units (a VST3 host reads
        each default from the wrapper, which takes it once): the wrapper's module sets a function
        that brings it up to date, called on the message thread before the host is told that the
        parameters' info changed. */
    using WrapperInfoRefresher = void (*)(juce::AudioProcessor& owner);
    static void setWrapperInfoRefresher(WrapperInfoRefresher refresher) noexcept;

    /** A plug-in wrapper may keep a value a host gave it that never reaches the parameter (a
        VST3 wrapper keeps a NaN from the controller while the host plays): the wrapper's module
        sets a function that gives such values back their parameter's value, called on the
        message thread by every value check of the owner's parameters. */
    using WrapperValueChecker = void (*)(juce::AudioProcessor& owner);
    static void setWrapperValueChecker(WrapperValueChecker checker) noexcept;

    /** The number of parameters the message-thread poll of the owner serves (its one timer). */
    static int getNumPolledParametersOf(const juce::AudioProcessor& owner);

    /** A host value that still waits for its thread reaches the control now, on the calling
        thread (not the audio thread): a state saved right after the host's change holds it. */
    void applyPendingHostValue();

    /** A host value that still waits goes to the scripting thread with its callback, as one
        task; false where none waits or no task could be queued. */
    bool queuePendingHostValue();

    /** The control's value, which the interface does not restore when it is not saved, as a
        state stores it beside the interface's own values (void without a control). */
    juce::var getControlValueForState() const;

    /** A restore begins: a host value waiting from before it is dropped, as the restore
        replaces what it would set (the script processor drops the callbacks queued before it). */
    void restoreBegan();

    /** A restore sets the control to the value a state stored beside the interface's own
        values, without its callback, before the interface's values and what follows them: what
        the interface restores itself (a knob that shows a module's value) comes after it. */
    void restoreStoredControlValue(const juce::var& storedControlValue);

    /** A restore ended: a host value waiting from before is dropped, and the host's value is the
        control's from now on. The host hears of it when it reads the restored state into its
        controller, so the value check does not send it again as an edit. */
    void restoreEnded();

    /** The message thread's poll lets go of the parameter (a round that runs ends first): the
        owner does this before its controls and modules go, on whichever thread takes it apart. */
    void leavePoll();

private:
    class Poll;

public:
    /** Held by the host's state calls on the host's thread: the owner's poll tells the host of no
        value meanwhile (a restore changes the controls before it is whole), and a round that runs
        ends first. */
    class ScopedHostStateCall
    {
    public:
        explicit ScopedHostStateCall(const juce::AudioProcessor& owner);
        ~ScopedHostStateCall();

    private:
        std::shared_ptr<Poll> poll;
        JUCE_DECLARE_NON_COPYABLE(ScopedHostStateCall)
    };

private:

    /** Hears the control's properties change. A member rather than a base: with one base the
        parameter's type is a single chain, which the host wrappers' casts walk much faster. */
    struct DescriptionWatcher : public juce::ValueTree::Listener
    {
        explicit DescriptionWatcher(ScriptedControlAudioParameter& p) : owner(p) {}
        void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
        ScriptedControlAudioParameter& owner;
    };

    ScriptedControlAudioParameter(ScriptingApi::Content::ScriptComponent* component, juce::AudioProcessor& owner,
                                  MainController& controller, ProcessorWithScriptingContent* scriptProcessor, int componentIndex,
                                  const juce::String& name, bool metaParameter);

    /** The four numbers of a range, without the functions a juce::NormalisableRange carries. */
    struct Bounds
    {
        float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    };

    /** The range as four numbers the audio thread reads without a lock; a reader that meets a
        write in progress reads again. */
    struct SharedRange
    {
        void store(const juce::NormalisableRange<float>& r);
        juce::NormalisableRange<float> load() const;
        Bounds read() const;

        std::atomic<unsigned> version { 0 };
        std::atomic<float> start { 0.0f }, end { 1.0f }, interval { 0.0f }, skew { 1.0f };
    };

    static constexpr int valueCheckMilliseconds = 100;

    // Any thread (the audio thread too) asks for handleAsyncUpdate with one atomic store; the poll
    // calls it on the message thread.
    void triggerAsyncUpdate() noexcept { updatePending.store(true, std::memory_order_release); }
    void handleAsyncUpdate();

    /** Tells the host of a value the script set without the host hearing of it. */
    void checkHostValue();

    /** True where a button's host value is on: above the middle. */
    static bool isOn(float normalisedValue);

    /** A button, or a knob that shows an on/off value (display mode "Discrete" over 0 to 1 in
        steps of 1): it reads and acts as a button. */
    bool isSwitch(const juce::NormalisableRange<float>& r) const;

    /** The control's value for a host value: a button's end above the middle and its start
        below, another kind's nearest legal value. */
    float takenValue(const juce::NormalisableRange<float>& r, float normalisedValue) const;

    /** Sets the control to the host's value (on the message or scripting thread). */
    void applyHostValue(float newValue);
    void descriptionPropertyChanged(juce::ValueTree& tree, const juce::Identifier& property);

    /** The default preset's entry of the control (void when it lists none) into stored; false
        when the controller holds no default preset. */
    bool findStoredValue(juce::var& stored) const;

    /** Reads name, range, unit, display mode, items and default from the control's properties
        (the name given when known already); true when any changed. */
    bool readDescription(ScriptingApi::Content::ScriptComponent* c, const juce::String* knownName = nullptr);
    static float normalise(const juce::NormalisableRange<float>& r, float v)
    {
        // jlimit lets a NaN through: a value that is no number reads as the range's start.
        return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, r.convertTo0to1(juce::jlimit(r.start, r.end, v))) : 0.0f;
    }

    /** The same for the four numbers alone. */
    static float normalise(const Bounds& r, float v);

    std::atomic<float> pendingValue { 0.0f };
    std::atomic<int> pendingIndex { -1 };
    std::atomic<bool> infoChanged { false };

    // The normalised value the host last gave or was told, and a count that is odd while the
    // host's value is being written (the check skips a round that meets one).
    std::atomic<float> hostValue { 0.0f };
    std::atomic<unsigned> hostWrites { 0 };

    // A host value from the audio thread that waits for the message thread.
    std::atomic<float> pendingHostValue { 0.0f };
    std::atomic<bool> hostValuePending { false };
    const juce::Identifier componentName;
    SharedRange range;
    Type type = Type::Other;
    juce::AudioProcessor& owner;
    MainController& controller;
    juce::WeakReference<Processor> processor;
    ProcessorWithScriptingContent* scriptProcessor;
    const int index;
    juce::WeakReference<ScriptingApi::Content::ScriptComponent> component;
    juce::ValueTree watchedTree;
    DescriptionWatcher descriptionWatcher;

    // The texts the host reads on threads of its own; the script changes them on its thread.
    // A slider's values read as its display mode shows them.
    juce::SpinLock textLock;
    juce::String currentName, suffix;
    int displayMode = -1;

    // Whether the display mode is "Discrete", for the switch rule on any thread.
    std::atomic<bool> discreteMode { false };

    // The host asks for the name at two lengths each time it looks (the wrapper at least twice
    // when it sets up): the name's length in characters, and the last shortened name with the
    // length it was cut to (-1 when none is kept).
    int currentNameLength = 0;
    mutable juce::String shortName;
    mutable int shortNameLength = -1;
    juce::StringArray items;
    juce::var ownDefault;

    bool isMeta = false;

    // A drag opens and closes on the message thread.
    std::atomic<bool> userGestureOpen { false };

    std::atomic<bool> updatePending { false };
    std::shared_ptr<Poll> poll;

    // False while a described parameter waits for its control: the fields above that lead to the
    // control are written once, before this is set, and read only after it is.
    std::atomic<bool> bound { true };
    std::atomic<float> describedValue { 0.0f };
    float describedDefault = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScriptedControlAudioParameter)
};
} // namespace mivo
