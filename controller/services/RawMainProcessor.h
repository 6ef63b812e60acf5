#pragma once

#include "controller/ControlledObject.h"
#include "modules/core/MidiProcessor.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <functional>

namespace mivo::raw
{
/** A change broadcaster that listens to itself: a change sent from any thread comes back as
    handleAsyncUpdate() on the message thread. */
class SuspendableAsyncUpdater : public ControlledObject,
                                public SafeChangeListener,
                                public SafeChangeBroadcaster
{
public:
    explicit SuspendableAsyncUpdater(MainController* mc) : ControlledObject(mc) { addChangeListener(this); }
    ~SuspendableAsyncUpdater() override { removeChangeListener(this); }

    virtual void suspendStateChanged(bool) {}
    virtual void handleAsyncUpdate() = 0;

    void triggerAsyncUpdate() { sendChangeMessage(); }

private:
    void changeListenerCallback(SafeChangeBroadcaster*) override { handleAsyncUpdate(); }
};

/** The main control module of a product built in compiled code: its controls are parameters
    whose values are read and written through stored functions. */
class MainProcessor : public MidiProcessor
{
public:
    /** One control: an id, a getter and a setter (either may be missing), and the functions
        that follow its value. */
    class ParameterBase : public SuspendableAsyncUpdater, public RestorableObject
    {
    public:
        using Setter = std::function<void(float)>;
        using Getter = std::function<float()>;

        ParameterBase(MainController* mc, const juce::Identifier& id, Setter s = {}, Getter g = {})
            : SuspendableAsyncUpdater(mc), parameterId(id), setter(std::move(s)), getter(std::move(g))
        {
        }

        /** A "Control" tree: "id" and "value". */
        juce::ValueTree exportAsValueTree() const override;

        /** Applies "value" only when "id" names this parameter. */
        void restoreFromValueTree(const juce::ValueTree& v) override;

        /** The getter's value as a number; void without a getter. */
        juce::var getData() const;

        /** Calls the setter with the value as a float; nothing without a setter. */
        void setData(const juce::var& value);

        /** Any thread: stores the value and calls the connections on the message thread. */
        void setValueAsync(float newValue);
        void addConnection(std::function<void(float)> f) { connections.push_back(std::move(f)); }

        const juce::Identifier& getId() const noexcept { return parameterId; }
        float getLastValue() const noexcept { return lastValue.load(); }

        void handleAsyncUpdate() override;

    private:
        const juce::Identifier parameterId;
        Setter setter;
        Getter getter;
        std::atomic<float> lastValue { 0.0f };
        std::vector<std::function<void(float)>> connections;
    };

    MainProcessor(MainController* mc, const juce::String& id = "Interface") : MidiProcessor(mc, id) {}
    ~MainProcessor() override;

    juce::Identifier getType() const override { return "Interface"; }
    juce::String getName() const override { return "Interface"; }
    juce::String getDescription() const override { return "the main interface"; }

    void processMivoEvent(MivoEvent&) override {}

    /** Takes ownership; the parameter's index is its attribute index. */
    ParameterBase* addParameter(ParameterBase* p);
    ParameterBase* getParameter(int index) const noexcept { return parameters[index]; }
    int getNumParameters() const override { return parameters.size(); }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float newValue) override;

    /** A "Preset" tree with one property per parameter id. */
    juce::ValueTree exportAsValueTree() const override;

    /** Every parameter gets the property named by its id (void when the tree lacks it). */
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** Keeps a weak reference to the main processor of a controller. */
    template <class ProcessorType>
    class ConnectedObject
    {
    public:
        virtual ~ConnectedObject() { masterReference.clear(); }

        void connectTo(ProcessorType* p) { processor = p; }
        ProcessorType* getProcessor() const { return processor.get(); }

    private:
        juce::WeakReference<ProcessorType> processor;
        JUCE_DECLARE_WEAK_REFERENCEABLE(ConnectedObject)
    };

private:
    juce::OwnedArray<ParameterBase> parameters;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MainProcessor)
};
} // namespace mivo::raw
