#include "scripting/view/ScriptedControlAudioParameter.h"

#include "controller/MainController.h"
#include "controller/KillStateHandler.h"
#include "controller/ScopedTryEngineLock.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/core/Processor.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "toolkit/text/DisplayModeText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace mivo
{
using Content = ScriptingApi::Content;

namespace
{
ScriptedControlAudioParameter::Type typeOf(Content::ScriptComponent* c)
{
    using Type = ScriptedControlAudioParameter::Type;
    const auto name = c->getObjectName();

    if (name == Content::ScriptSlider::getStaticObjectName())
        return Type::Slider;
    if (name == Content::ScriptButton::getStaticObjectName())
        return Type::Button;
    if (name == Content::ScriptComboBox::getStaticObjectName())
        return Type::ComboBox;
    if (name == Content::ScriptPanel::getStaticObjectName())
        return Type::Panel;

    return Type::Other;
}

/** Makes the count of host writes odd while one is in progress: the value check skips a round
    that meets one. */
struct CountedWrite
{
    explicit CountedWrite(std::atomic<unsigned>& c) : count(c) { count.fetch_add(1); }
    ~CountedWrite() { count.fetch_add(1); }
    std::atomic<unsigned>& count;
};

std::atomic<ScriptedControlAudioParameter::WrapperValueChecker> wrapperValueChecker { nullptr };

// By the property's index in the component's type: the default of a property the script never
// set is found at once, where its id would be searched for in the type's list first.
double property(Content::ScriptComponent* c, int index)
{
    return (double) c->getScriptObjectProperty(index);
}
} // namespace

juce::String ScriptedControlAudioParameter::getParameterNameFor(Content::ScriptComponent* c)
{
    const auto name = c->getScriptObjectProperty(Content::ScriptComponent::pluginParameterName).toString();
    return name.isNotEmpty() ? name : c->getName().toString();
}

ScriptedControlAudioParameter* ScriptedControlAudioParameter::findFor(Content::ScriptComponent* c)
{
    auto* content = c != nullptr ? c->getParentContent() : nullptr;
    auto* mc = c != nullptr ? c->getController() : nullptr;
    auto* plugin = dynamic_cast<juce::AudioProcessor*>(mc);

    if (content == nullptr || plugin == nullptr)
        return nullptr;

    for (auto* p : plugin->getParameters())
        if (auto* sp = dynamic_cast<ScriptedControlAudioParameter*>(p))
            if (sp->componentName == c->getName() && sp->isBound() && sp->component.get() == c)
                return sp;

    return nullptr;
}

//==============================================================================
void ScriptedControlAudioParameter::SharedRange::store(const juce::NormalisableRange<float>& r)
{
    version.fetch_add(1, std::memory_order_acq_rel);
    start.store(r.start, std::memory_order_relaxed);
    end.store(r.end, std::memory_order_relaxed);
    interval.store(r.interval, std::memory_order_relaxed);
    skew.store(r.skew, std::memory_order_relaxed);
    version.fetch_add(1, std::memory_order_acq_rel);
}

ScriptedControlAudioParameter::Bounds ScriptedControlAudioParameter::SharedRange::read() const
{
    for (;;)
    {
        const auto before = version.load(std::memory_order_acquire);
        Bounds b;
        b.start = start.load(std::memory_order_relaxed);
        b.end = end.load(std::memory_order_relaxed);
        b.interval = interval.load(std::memory_order_relaxed);
        b.skew = skew.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);

        if ((before & 1u) == 0 && version.load(std::memory_order_relaxed) == before)
            return b;
    }
}

juce::NormalisableRange<float> ScriptedControlAudioParameter::SharedRange::load() const
{
    const auto b = read();
    juce::NormalisableRange<float> r;
    r.start = b.start;
    r.end = b.end;
    r.interval = b.interval;
    r.skew = b.skew;
    return r;
}

float ScriptedControlAudioParameter::normalise(const Bounds& r, float v)
{
    // NormalisableRange::convertTo0to1 of a range without functions of its own or a symmetric
    // skew, which is what the parameter's ranges are, without making one.
    if (! std::isfinite(v))
        return 0.0f;

    const auto proportion = juce::jlimit(0.0f, 1.0f, (juce::jlimit(r.start, r.end, v) - r.start) / (r.end - r.start));
    return juce::jlimit(0.0f, 1.0f, r.skew == 1.0f ? proportion : std::pow(proportion, r.skew));
}

bool ScriptedControlAudioParameter::isOn(float normalisedValue)
{
    // A NaN compares false: off.
    return normalisedValue > 0.5f;
}

bool ScriptedControlAudioParameter::isSwitch(const juce::NormalisableRange<float>& r) const
{
    if (type == Type::Button)
        return true;

    // Without the text lock: a host sets values on the audio thread too.
    return type == Type::Slider && r.start == 0.0f && r.end == 1.0f && r.interval == 1.0f && discreteMode.load(std::memory_order_relaxed);
}

float ScriptedControlAudioParameter::takenValue(const juce::NormalisableRange<float>& r, float normalisedValue) const
{
    // A switch is on above the middle, where its text reads "On", and off at the middle itself.
    if (isSwitch(r))
        return isOn(normalisedValue) ? r.end : r.start;

    return r.snapToLegalValue(r.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalisedValue)));
}

juce::NormalisableRange<float> ScriptedControlAudioParameter::getRange() const
{
    return range.load();
}

//==============================================================================
/** The message-thread poll of one processor's parameters: every tick it runs the updates they
    asked for, and every valueCheckMilliseconds it looks whether the host still holds their values.
    A parameter joins when it is made and leaves when it goes; one that goes on another thread
    waits for a round in progress. */
class ScriptedControlAudioParameter::Poll : public std::enable_shared_from_this<Poll>,
                                            private SuspendableTimer
{
public:
    static constexpr int tickMilliseconds = 30;

    ~Poll() override { closeTimer(); }

    /** The poll of the owner's parameters, made when its first parameter is. */
    static std::shared_ptr<Poll> of(const juce::AudioProcessor& owner, bool create)
    {
        const std::lock_guard<std::mutex> lg(registryLock());
        auto& polls = registry();
        auto found = polls.find(&owner);

        if (found != polls.end())
            if (auto existing = found->second.lock())
                return existing;

        if (! create)
            return {};

        // Owners that are gone leave entries that expired.
        for (auto i = polls.begin(); i != polls.end();)
            i = i->second.expired() ? polls.erase(i) : std::next(i);

        std::shared_ptr<Poll> fresh(new Poll());
        polls[&owner] = fresh;

        // Only now: the callback asks for the shared pointer, which is set once the constructor returned.
        fresh->startTimer(tickMilliseconds);
        return fresh;
    }

    void add(ScriptedControlAudioParameter* p)
    {
        const juce::ScopedLock sl(lock);
        parameters.push_back(p);
    }

    void remove(ScriptedControlAudioParameter* p)
    {
        const juce::ScopedLock sl(lock);
        const auto found = std::find(parameters.begin(), parameters.end(), p);

        if (found == parameters.end())
            return;

        // A parameter that goes from a callback of this round leaves a gap the round skips.
        if (walking)
        {
            *found = nullptr;
            hasGaps = true;
        }
        else
        {
            parameters.erase(found);
        }
    }

    int size() const
    {
        const juce::ScopedLock sl(lock);
        return (int) std::count_if(parameters.begin(), parameters.end(), [](auto* p) { return p != nullptr; });
    }

private:
    Poll() = default;

    static std::mutex& registryLock()
    {
        static std::mutex m;
        return m;
    }

    static std::map<const juce::AudioProcessor*, std::weak_ptr<Poll>>& registry()
    {
        static std::map<const juce::AudioProcessor*, std::weak_ptr<Poll>> polls;
        return polls;
    }

    void timerCallback() override
    {
        // The last parameter may go in a callback of this round: the poll stays until it ends.
        const auto self = weak_from_this().lock();

        if (self == nullptr)
            return;

        // A host's state call on its thread: its values are not edits, and the host thread's
        // writes into the wrapper are not to meet this thread's (see ScopedHostStateCall).
        const juce::ScopedTryLock stateCall(hostStateLock);
        const auto now = juce::Time::getMillisecondCounter();
        const bool checkValues = stateCall.isLocked() && now - lastValueCheck >= (juce::uint32) valueCheckMilliseconds;

        if (checkValues)
            lastValueCheck = now;

        // An update runs its control's script callback, which takes the script lock; parameters
        // are made under that lock, so it comes before this poll's own here too. Only taken when
        // free: a script holding it may wait for the message thread; the updates wait a round.
        std::optional<ScopedTryEngineLock> scriptLock;

        if (auto* mc = controllerWithPendingUpdate())
            scriptLock.emplace(*mc, LockHelpers::ScriptLock);

        const bool mayUpdate = scriptLock.has_value() && scriptLock->ok();

        const juce::ScopedLock sl(lock);
        walking = true;

        // By index: a parameter made in a callback is added at the end.
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            // One asked for after the look above waits for the next round, which takes the lock.
            if (auto* p = parameters[i]; p != nullptr && mayUpdate && p->updatePending.exchange(false, std::memory_order_acq_rel))
                p->handleAsyncUpdate();

            if (auto* p = parameters[i]; p != nullptr && checkValues)
                p->checkHostValue();
        }

        walking = false;

        if (hasGaps)
        {
            parameters.erase(std::remove(parameters.begin(), parameters.end(), nullptr), parameters.end());
            hasGaps = false;
        }

        // Once per owner: its parameters share it.
        if (checkValues && ! parameters.empty())
            if (auto* check = wrapperValueChecker.load())
                check(parameters.front()->owner);
    }

    MainController* controllerWithPendingUpdate() const
    {
        const juce::ScopedLock sl(lock);

        for (auto* p : parameters)
            if (p != nullptr && p->updatePending.load(std::memory_order_acquire))
                return &p->controller;

        return nullptr;
    }

    juce::CriticalSection lock;
    std::vector<ScriptedControlAudioParameter*> parameters;
    bool walking = false, hasGaps = false;

public:
    juce::CriticalSection hostStateLock; // held by a host's state call, tried by the rounds

private:
    juce::uint32 lastValueCheck = juce::Time::getMillisecondCounter();
};

ScriptedControlAudioParameter::ScopedHostStateCall::ScopedHostStateCall(const juce::AudioProcessor& owner)
    : poll(Poll::of(owner, false))
{
    if (poll != nullptr)
        poll->hostStateLock.enter();
}

ScriptedControlAudioParameter::ScopedHostStateCall::~ScopedHostStateCall()
{
    if (poll != nullptr)
        poll->hostStateLock.exit();
}

int ScriptedControlAudioParameter::getNumPolledParametersOf(const juce::AudioProcessor& owner)
{
    const auto poll = Poll::of(owner, false);
    return poll != nullptr ? poll->size() : 0;
}

//==============================================================================
ScriptedControlAudioParameter::ScriptedControlAudioParameter(Content::ScriptComponent* c, juce::AudioProcessor& o,
                                                             MainController& mc, ProcessorWithScriptingContent* sp, int componentIndex)
    : ScriptedControlAudioParameter(c, o, mc, sp, componentIndex, getParameterNameFor(c),
                                    (bool) c->getScriptObjectProperty(Content::ScriptComponent::isMetaParameter))
{
}

ScriptedControlAudioParameter::ScriptedControlAudioParameter(Content::ScriptComponent* c, juce::AudioProcessor& o, MainController& mc,
                                                             ProcessorWithScriptingContent* sp, int componentIndex,
                                                             const juce::String& name, bool metaParameter)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(c->getName().toString(), 1), name,
                                          juce::AudioProcessorParameterWithIDAttributes().withMeta(metaParameter).withAutomatable(true)),
      componentName(c->getName()),
      type(typeOf(c)),
      owner(o),
      controller(mc),
      processor(sp != nullptr ? sp->getContentProcessor() : nullptr),
      scriptProcessor(sp),
      index(componentIndex),
      component(c),
      watchedTree(c->getPropertyValueTree()),
      descriptionWatcher(*this),
      isMeta(metaParameter)
{
    if (type == Type::Button && (int) property(c, Content::ScriptButton::radioGroup) != 0)
        isMeta = true;

    readDescription(c, &name);
    watchedTree.addListener(&descriptionWatcher);

    // The host starts from the control's value (the wrapper reads it when it syncs its state).
    hostValue.store(getValue());
    poll = Poll::of(owner, true);
    poll->add(this);
}

ScriptedControlAudioParameter::ScriptedControlAudioParameter(const Description& d, juce::AudioProcessor& o, MainController& mc)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(d.componentName.toString(), 1), d.name,
                                          juce::AudioProcessorParameterWithIDAttributes().withMeta(d.meta).withAutomatable(true)),
      componentName(d.componentName),
      type(d.type),
      owner(o),
      controller(mc),
      scriptProcessor(nullptr),
      index(d.componentIndex),
      descriptionWatcher(*this),
      isMeta(d.meta)
{
    juce::NormalisableRange<float> r;
    r.start = d.start;
    r.end = d.end;
    r.interval = d.interval;
    r.skew = d.skew;
    range.store(r);

    currentName = d.name;
    currentNameLength = d.name.length();
    suffix = d.suffix;
    displayMode = d.displayMode;
    discreteMode.store(d.displayMode == DisplayModeText::Discrete, std::memory_order_relaxed);
    items = d.items;
    ownDefault = d.ownDefault;

    describedValue.store(d.value);
    describedDefault = d.defaultValue;
    hostValue.store(d.value);
    bound.store(false, std::memory_order_release);

    poll = Poll::of(owner, true);
    poll->add(this);
}

ScriptedControlAudioParameter::Description ScriptedControlAudioParameter::describe() const
{
    Description d;
    d.componentName = componentName;
    d.type = type;
    d.componentIndex = index;
    d.meta = isMeta;

    const auto b = range.read();
    d.start = b.start;
    d.end = b.end;
    d.interval = b.interval;
    d.skew = b.skew;
    d.value = getValue();
    d.defaultValue = getDefaultValue();

    const juce::SpinLock::ScopedLockType sl(textLock);
    d.name = currentName;
    d.suffix = suffix;
    d.displayMode = displayMode;
    d.items = items;
    d.ownDefault = ownDefault;
    return d;
}

bool ScriptedControlAudioParameter::bind(ProcessorWithScriptingContent* sp)
{
    if (isBound())
        return true;

    auto* content = sp != nullptr ? sp->getScriptingContent() : nullptr;

    if (content == nullptr || ! juce::isPositiveAndBelow(index, content->getNumComponents()))
        return false;

    auto* c = content->getComponentAtIndex(index);

    if (c == nullptr || c->getName() != componentName || typeOf(c) != type || ! c->canBeHostParameter()
        || ! (bool) c->getScriptObjectProperty(Content::ScriptComponent::isPluginParameter))
        return false;

    processor = sp->getContentProcessor();
    scriptProcessor = sp;
    component = c;
    watchedTree = c->getPropertyValueTree();

    // The host read the description: what the built control has that differs reaches it as a
    // change of the parameter's texts and, through the value check, of its value.
    if (readDescription(c))
        infoChanged.store(true);

    watchedTree.addListener(&descriptionWatcher);
    bound.store(true, std::memory_order_release);

    if (infoChanged.load())
        triggerAsyncUpdate();

    return true;
}

void ScriptedControlAudioParameter::leavePoll()
{
    poll->remove(this);
}

ScriptedControlAudioParameter::~ScriptedControlAudioParameter()
{
    poll->remove(this);
    watchedTree.removeListener(&descriptionWatcher);
}

bool ScriptedControlAudioParameter::readDescription(Content::ScriptComponent* c, const juce::String* knownName)
{
    using Slider = Content::ScriptSlider;
    const auto start = property(c, Content::ScriptComponent::min);
    const auto end = property(c, Content::ScriptComponent::max);
    juce::NormalisableRange<float> r((float) start, (float) end, 0.0f, 1.0f);
    juce::String newSuffix;
    juce::StringArray newItems;
    int newMode = -1;

    switch (type)
    {
        case Type::Slider:
        {
            r.interval = (float) property(c, Slider::stepSize);
            const auto middle = property(c, Slider::middlePosition);
            double skew = 1.0;

            if (middle >= start && middle < juce::jmax(end, start) && end > start)
                skew = std::log(0.5) / std::log((middle - start) / (end - start));

            r.skew = skew == 0.0 || ! std::isfinite(skew) ? 1.0f : (float) skew;
            newSuffix = c->getScriptObjectProperty(Slider::suffix).toString();
            newMode = static_cast<Slider*>(c)->getModeIndex();
            break;
        }
        case Type::Button:
            r.interval = 1.0f;
            break;
        case Type::ComboBox:
            r.interval = 1.0f;
            newItems = static_cast<Content::ScriptComboBox*>(c)->getItems();
            break;
        case Type::Panel:
            r.interval = juce::jmax(0.001f, (float) property(c, Content::ScriptPanel::stepSize));
            break;
        case Type::Other:
            break;
    }

    const auto newName = knownName != nullptr ? *knownName : getParameterNameFor(c);
    const auto newDefault = c->getScriptObjectProperty(Content::ScriptComponent::defaultValue);
    const auto old = range.read();

    // A script that moves both ends sets one after the other: a range turned inside out on the
    // way waits for the other end.
    bool changed = r.end > r.start && (old.start != r.start || old.end != r.end || old.interval != r.interval || old.skew != r.skew);

    if (changed)
        range.store(r);

    const juce::SpinLock::ScopedLockType sl(textLock);
    const bool nameChanged = newName != currentName;
    // A knob that shows another effect's parameter of the same name and range still has its
    // default to tell.
    changed = changed || nameChanged || newSuffix != suffix || newMode != displayMode || newItems != items || newDefault != ownDefault;

    currentName = newName;

    if (nameChanged)
    {
        currentNameLength = newName.length();
        shortNameLength = -1;
    }

    suffix = newSuffix;
    displayMode = newMode;
    discreteMode.store(newMode == DisplayModeText::Discrete, std::memory_order_relaxed);
    items = newItems;
    ownDefault = newDefault;
    return changed;
}

void ScriptedControlAudioParameter::DescriptionWatcher::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& id)
{
    owner.descriptionPropertyChanged(tree, id);
}

void ScriptedControlAudioParameter::descriptionPropertyChanged(juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree != watchedTree)
        return;

    static const juce::Identifier watched[] = { "min", "max", "stepSize", "middlePosition", "suffix", "mode", "items",
                                                "pluginParameterName", "defaultValue" };

    if (std::find(std::begin(watched), std::end(watched), id) == std::end(watched))
        return;

    // On the thread that changed the property, while the control exists; the host hears of it
    // on the message thread.
    if (auto* c = component.get(); c != nullptr && readDescription(c))
    {
        infoChanged.store(true);
        triggerAsyncUpdate();
    }
}

bool ScriptedControlAudioParameter::isCalled(const juce::String& name) const
{
    if (componentName == juce::StringRef(name))
        return true;

    // Compared in place: a copy of the name per parameter and call adds up when a preset sets
    // every control.
    const juce::SpinLock::ScopedLockType sl(textLock);
    return currentName == name;
}

juce::String ScriptedControlAudioParameter::getName(int maximumStringLength) const
{
    const juce::SpinLock::ScopedLockType sl(textLock);

    if (maximumStringLength >= currentNameLength)
        return currentName;

    if (maximumStringLength != shortNameLength)
    {
        shortName = currentName.substring(0, maximumStringLength);
        shortNameLength = maximumStringLength;
    }

    return shortName;
}

//==============================================================================
float ScriptedControlAudioParameter::getValue() const
{
    if (! isBound())
        return describedValue.load();

    if (processor.get() == nullptr || scriptProcessor == nullptr)
        return 0.0f;

    // A control that holds no number (a script's NaN) reads as the last value the host holds.
    const auto v = scriptProcessor->getControlValue(index);
    return std::isfinite(v) ? normalise(range.read(), v) : hostValue.load();
}

bool ScriptedControlAudioParameter::findStoredValue(juce::var& stored) const
{
    // The controller's default preset is set while a described parameter waits.
    if (! isBound())
        return false;

    auto* presets = controller.getUserPresetHandler().getDefaultPresetManager();

    if (presets == nullptr || ! presets->getDefaultPreset().isValid())
        return false;

    stored = juce::var();

    if (processor.get() != nullptr && scriptProcessor != nullptr)
        if (auto* content = scriptProcessor->getScriptingContent(); content != nullptr && juce::isPositiveAndBelow(index, content->getNumComponents()))
            stored = presets->getDefaultControlValue(content->getComponentAtIndex(index)->getName().toString());

    return true;
}

bool ScriptedControlAudioParameter::readStoredValue(float& record) const
{
    juce::var stored;

    if (! findStoredValue(stored))
        return false;

    record = stored.isVoid() || stored.isUndefined() ? 0.0f : (float) (double) stored;
    return true;
}

float ScriptedControlAudioParameter::getDefaultValue() const
{
    if (! isBound())
        return describedDefault;

    const auto r = range.read();
    juce::var stored;

    if (findStoredValue(stored))
    {
        // A control the default preset does not store (one that is not saved) starts at its own
        // default: a host's reset must not send it to the bottom of its range.
        if (stored.isVoid())
        {
            const juce::SpinLock::ScopedLockType sl(textLock);

            if (type == Type::Slider && ! ownDefault.isVoid())
                return normalise(r, (float) (double) ownDefault);
        }

        return normalise(r, stored.isVoid() || stored.isUndefined() ? 0.0f : (float) (double) stored);
    }

    if (type == Type::Slider && processor.get() != nullptr && scriptProcessor != nullptr)
        return normalise(r, scriptProcessor->getControlDefaultValue(index));

    return 0.0f;
}

void ScriptedControlAudioParameter::setValue(float newValue)
{
    // A host value that is no number keeps the last one: nothing downstream could use it. The
    // host may hold it now, so the value check tells it the control's value.
    if (! std::isfinite(newValue))
    {
        hostValue.store(std::numeric_limits<float>::quiet_NaN());
        return;
    }

    if (! isBound())
    {
        // Kept for the control: the host reads back what it set, and the poll hands it over once
        // the control exists.
        const auto r = range.load();
        const auto v = normalise(r, takenValue(r, newValue));
        describedValue.store(v);
        hostValue.store(v);
        pendingHostValue.store(newValue);
        hostValuePending.store(true);
        triggerAsyncUpdate();
        return;
    }

    if (processor.get() == nullptr || scriptProcessor == nullptr)
        return;

    const auto r = range.load();
    const auto v = takenValue(r, newValue);

    // What the host holds now is the value as the control takes it.
    const CountedWrite counted(hostWrites);

    hostValue.store(normalise(r, v));

    const auto thread = controller.getKillStateHandler().getCurrentThreadType();

    // An offline bounce sets the control where the lane has it, on its own thread: the export
    // must follow the lanes, and nothing there waits for real time.
    if ((thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::UnknownThread)
        && ! owner.isNonRealtime())
    {
        pendingHostValue.store(newValue);
        hostValuePending.store(true);
        triggerAsyncUpdate();
        return;
    }

    applyHostValue(newValue);
}

void ScriptedControlAudioParameter::applyHostValue(float newValue)
{
    if (! isBound() || processor.get() == nullptr || scriptProcessor == nullptr)
        return;

    // The control callback must not send the host's own change back to the host.
    const MainController::ScopedHostUpdatesSuppressed noEcho;

    const auto r = range.load();

    // The host hands back the value the control has (a wrapper syncing its state does): set
    // again, the float steps of the range would move it by a hair. Compared with the control
    // itself, not with what the host sent last: a restore or the editor may have moved it since.
    const auto current = scriptProcessor->getControlValue(index);

    if (std::abs(newValue - normalise(r, current)) <= 1.0e-7f)
        return;

    const auto v = takenValue(r, newValue);

    if (v == current)
        return;

    scriptProcessor->setControlValue(index, v);

    if (auto* p = processor.get())
        p->postUpdate();
}

void ScriptedControlAudioParameter::checkHostValue()
{
    if (! isBound() || userGestureOpen.load() || hostValuePending.load() || processor.get() == nullptr || scriptProcessor == nullptr)
        return;

    const auto writes = hostWrites.load();

    if ((writes & 1u) != 0)
        return;

    const auto current = getValue();

    // A host write that came in meanwhile has its own value: the next round looks again.
    if (std::abs(current - hostValue.load()) <= 1.0e-6f || hostWrites.load() != writes)
        return;

    hostValue.store(current);

    // A change the editor made (a preset it loaded, an effect it picked): one gesture, so that a
    // host never takes an edit outside of one.
    beginChangeGesture();
    sendValueChangedMessageToListeners(current);
    endChangeGesture();
}

void ScriptedControlAudioParameter::applyPendingHostValue()
{
    if (isBound() && hostValuePending.exchange(false))
        applyHostValue(pendingHostValue.load());
}

bool ScriptedControlAudioParameter::queuePendingHostValue()
{
    auto* sp = scriptProcessor;

    if (! isBound() || ! hostValuePending.load() || sp == nullptr)
        return false;

    auto* scriptOwner = sp->getContentScriptOwner();
    const auto epoch = sp->getQueuedCallbackEpoch();

    return scriptOwner != nullptr && scriptOwner->addCallbackJob(true, [this, sp, epoch](ScriptEngineOwner*) {
        if (const ProcessorWithScriptingContent::ScopedQueuedCallback job(*sp, epoch); job.shouldRun())
            applyPendingHostValue();

        return juce::Result::ok();
    });
}

juce::var ScriptedControlAudioParameter::getControlValueForState() const
{
    if (! isBound() || processor.get() == nullptr || scriptProcessor == nullptr)
        return {};

    const auto v = scriptProcessor->getControlValue(index);
    return std::isfinite(v) ? juce::var((double) v) : juce::var();
}

void ScriptedControlAudioParameter::restoreBegan()
{
    hostValuePending.store(false);
}

void ScriptedControlAudioParameter::restoreStoredControlValue(const juce::var& stored)
{
    if (! isBound() || processor.get() == nullptr || scriptProcessor == nullptr || ! stored.isDouble()
        || ! std::isfinite((double) stored))
        return;

    auto* content = scriptProcessor->getScriptingContent();

    if (content == nullptr || ! juce::isPositiveAndBelow(index, content->getNumComponents()))
        return;

    // The value came from the control: it is taken as it is, only kept inside the range the
    // control has now. Set again where it holds the same value, its float steps would move it
    // by a hair.
    const auto r = range.load();
    const auto v = juce::jlimit((double) r.start, (double) r.end, (double) stored);

    if ((float) v != scriptProcessor->getControlValue(index))
        content->getComponentAtIndex(index)->setValue(v);
}

void ScriptedControlAudioParameter::restoreEnded()
{
    if (! isBound() || processor.get() == nullptr || scriptProcessor == nullptr)
        return;

    hostValuePending.store(false);
    const CountedWrite counted(hostWrites);
    hostValue.store(getValue());
}

//==============================================================================
juce::String ScriptedControlAudioParameter::getLabel() const
{
    if (type != Type::Slider)
        return {};

    // The suffix as the script wrote it: a unit the display mode adds beyond it is in the text.
    const juce::SpinLock::ScopedLockType sl(textLock);
    return suffix;
}

int ScriptedControlAudioParameter::getNumSteps() const
{
    switch (type)
    {
        case Type::Slider:
        case Type::Panel:
        {
            const auto range = getRange();
            const double width = (double) juce::jmax(range.end, range.start) - (double) range.start;

            // A float interval of 0.1 divides a width of 10 into 99.99999: not one step less.
            return range.interval > 0.0f ? (int) (width / (double) range.interval + 1.0e-4) : (int) width;
        }
        case Type::Button:
            return 2;
        case Type::ComboBox:
        {
            const juce::SpinLock::ScopedLockType sl(textLock);
            return items.size();
        }
        case Type::Other:
            break;
    }

    return std::numeric_limits<int>::max();
}

juce::String ScriptedControlAudioParameter::getText(float normalisedValue, int) const
{
    // The value the control takes: a stepped knob shows its step, a button and a combo box what
    // they snap to, not the host's point between. A value that is no number reads as the start.
    const auto range = getRange();
    const auto taken = range.snapToLegalValue(range.convertFrom0to1(std::isfinite(normalisedValue) ? juce::jlimit(0.0f, 1.0f, normalisedValue) : 0.0f));

    if (type == Type::Slider && isSwitch(range))
        return isOn(normalisedValue) ? "On" : "Off";

    switch (type)
    {
        case Type::Slider:
        {
            int mode = -1;
            juce::String controlSuffix;

            {
                const juce::SpinLock::ScopedLockType sl(textLock);
                mode = displayMode;
                controlSuffix = suffix;
            }

            const auto shown = DisplayModeText::fromValue(mode, taken, range.interval, DisplayModeText::getSuffixForMode(mode, controlSuffix, taken));

            // The label holds the script's suffix; a unit of the mode's own follows the number.
            return shown.unit.trim() == controlSuffix.trim() ? shown.text : shown.joined();
        }
        case Type::Button:
            return isOn(normalisedValue) ? "On" : "Off";
        case Type::ComboBox:
        {
            // The control's value is the item's number, from 1.
            const juce::SpinLock::ScopedLockType sl(textLock);
            return items.isEmpty() ? juce::String() : items[juce::jlimit(0, items.size() - 1, juce::roundToInt(taken) - 1)];
        }
        case Type::Panel:
            return juce::String((int) range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, std::isfinite(normalisedValue) ? normalisedValue : 0.0f)));
        case Type::Other:
            break;
    }

    return {};
}

float ScriptedControlAudioParameter::getValueForText(const juce::String& text) const
{
    if (type == Type::Slider && isSwitch(getRange()))
        return text == "On" ? 1.0f : 0.0f;

    switch (type)
    {
        case Type::Slider:
        {
            int mode = -1;

            {
                const juce::SpinLock::ScopedLockType sl(textLock);
                mode = displayMode;
            }

            // As the knob reads a typed text in its mode; a text without a number reads as 0 there.
            return normalise(getRange(), (float) DisplayModeText::toValue(mode, text));
        }
        case Type::Panel:
            // A number in the control's unit; anything else reads as 0 there.
            return normalise(getRange(), text.getFloatValue());
        case Type::Button:
            return text == "On" ? 1.0f : 0.0f;
        case Type::ComboBox:
        {
            const juce::SpinLock::ScopedLockType sl(textLock);

            // The item's number, which getText reads back as that item; an unknown item gives the first.
            const int i = juce::jmax(0, items.indexOf(text));
            return items.isEmpty() ? 0.0f : normalise(getRange(), (float) (i + 1));
        }
        case Type::Other:
            break;
    }

    return 0.0f;
}

//==============================================================================
void ScriptedControlAudioParameter::setControlValue(int parameterIndex, float newValue)
{
    // The script sets its controls while it is built: the bind reads where they ended.
    if (! isBound())
        return;

    const MainController::ScopedHostUpdatesSuppressed noEcho;

    const auto r = range.load();
    const auto v = juce::jlimit(r.start, r.end, newValue);
    const auto normalised = r.convertTo0to1(v);

    // A value the host holds already is not sent again (a slider writes its last value once
    // more when a drag ends).
    if (std::abs(normalised - hostValue.load()) <= 1.0e-7f)
        return;

    // Inside a person's gesture on the control the host already knows that one is running.
    if (userGestureOpen.load())
    {
        setValueNotifyingHost(normalised);
        return;
    }

    // The parameter's own gesture calls tell the host of the same list position.
    jassert(parameterIndex == getParameterIndex());
    juce::ignoreUnused(parameterIndex);
    beginChangeGesture();
    setValueNotifyingHost(normalised);
    endChangeGesture();
}

void ScriptedControlAudioParameter::beginUserGesture()
{
    if (userGestureOpen.exchange(true))
        return;

    beginChangeGesture();
}

void ScriptedControlAudioParameter::endUserGesture()
{
    if (! userGestureOpen.exchange(false))
        return;

    endChangeGesture();
}

void ScriptedControlAudioParameter::setControlValueFromAnyThread(int parameterIndex, float newValue)
{
    if (controller.getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::AudioThread)
    {
        pendingValue.store(newValue);
        pendingIndex.store(parameterIndex);
        triggerAsyncUpdate();
        return;
    }

    setControlValue(parameterIndex, newValue);
}

namespace
{
std::atomic<ScriptedControlAudioParameter::WrapperInfoRefresher> wrapperInfoRefresher { nullptr };
}

void ScriptedControlAudioParameter::setWrapperInfoRefresher(WrapperInfoRefresher refresher) noexcept
{
    wrapperInfoRefresher.store(refresher);
}

void ScriptedControlAudioParameter::setWrapperValueChecker(WrapperValueChecker checker) noexcept
{
    wrapperValueChecker.store(checker);
}

void ScriptedControlAudioParameter::handleAsyncUpdate()
{
    if (! isBound())
    {
        triggerAsyncUpdate();
        return;
    }

    if (infoChanged.exchange(false))
    {
        if (auto* refresh = wrapperInfoRefresher.load())
            refresh(owner);

        owner.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withParameterInfoChanged(true));
    }

    // The message thread only queues the control's script callback: the value and what its
    // callback sets go in one task on the scripting thread instead, so that a state saved
    // meanwhile under the script lock either applies the value itself or finds both done.
    if (hostValuePending.load() && ! queuePendingHostValue())
        applyPendingHostValue();

    const int pending = pendingIndex.exchange(-1);

    if (pending >= 0)
        setControlValue(pending, pendingValue.load());
}
} // namespace mivo
