#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <atomic>
#include <memory>

namespace scriptnode::control
{
/** The flag under which a node asks for a slider-pack slot whose slider count follows the
    number of its outputs. */
inline juce::Identifier getSliderPackFollowsOutputsFlag()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("SliderPackFollowsOutputs");
    return id;
}

namespace pimpl
{
/** The one "Value" parameter (0 .. 1) of a control node. */
inline void addValueParameter(ParameterDataList& list, void* node, parameter::callback::Function f)
{
    parameter::description p("Value", ParameterRange(0.0, 1.0));
    p.index = 0;
    p.setCallback(node, f);
    list.add(p);
}

/** A bound slider pack's values, read under a read slot of its lock taken without waiting: a
    writer that resizes the pack reallocates them, so nothing is read while the slot is refused. */
struct sliderpack_view
{
    /** Takes the view when it is a slider pack, else forgets the old one. */
    void bind(const snex::ExternalData& d) noexcept
    {
        view = d;
        pack = d.dataType == snex::ExternalData::DataType::SliderPack ? dynamic_cast<mivo::SliderPackData*>(d.obj) : nullptr;
    }

    /** Calls f(values, count) under the read slot; false when it was not granted or no pack is bound. */
    template <typename F>
    bool read(F&& f) const
    {
        if (pack == nullptr || view.data == nullptr)
            return false;

        snex::ScopedDataRead sl(view);

        if (! sl.ok())
            return false;

        f(static_cast<const float*>(view.data), view.numSamples);
        return true;
    }

    /** Resizes the pack (message thread) and takes the view of its new values. */
    void resize(int numSliders)
    {
        if (pack == nullptr || pack->getNumSliders() == numSliders)
            return;

        pack->setNumSliders(numSliders);
        bind(snex::ExternalData(pack));
    }

    snex::ExternalData view;
    mivo::SliderPackData* pack = nullptr;
};
} // namespace pimpl

/** Writes the values of its N "Value" parameters into the sliders of the bound pack, which it
    keeps at N sliders. */
template <int N>
class pack_writer : public data::base, public pimpl::no_processing
{
public:
    static_assert(N >= 2 && N <= 8, "two to eight sliders");

    static constexpr int NumSliderPacks = 1;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id("pack" + juce::String(N) + "_writer");
        return id;
    }

    static juce::String getDescription() { return "Writes the values from the parameter sliders into a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        sliders.bind(d);
        sliders.resize(N);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& s = static_cast<pack_writer*>(obj)->sliders;

        if (s.pack == nullptr)
            return;

        snex::ScopedDataRead sl(s.view);

        // setValue checks the index against the pack's current size.
        if (sl.ok())
            s.pack->setValue(P, (float) v, juce::sendNotificationAsync);
    }

    void createParameters(ParameterDataList& list) { addParameters(list, std::make_integer_sequence<int, N>()); }

    pimpl::sliderpack_view sliders;

private:
    template <int... P>
    void addParameters(ParameterDataList& list, std::integer_sequence<int, P...>)
    {
        (addParameter<P>(list), ...);
    }

    template <int P>
    void addParameter(ParameterDataList& list)
    {
        parameter::description p("Value" + juce::String(P + 1), ParameterRange(0.0, 1.0));
        p.index = P;
        p.setCallback(this, setParameterStatic<P>);
        list.add(p);
    }
};

/** Sets the number of sliders of the bound pack. Resizing reallocates the values: it happens on
    the message thread; a change from another thread is applied on the pack's next UI tick. */
class pack_resizer : public data::base, public pimpl::no_processing
{
public:
    static constexpr int NumSliderPacks = 1;
    static constexpr int MaxSliders = 128;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("pack_resizer");
        return id;
    }

    static juce::String getDescription() { return "Dynamically resizes a slider pack"; }
    static constexpr bool isNormalisedModulation() { return true; }

    void setExternalData(const snex::ExternalData& d, int) override;

    static void setNumSliders(void* obj, double v);

    void createParameters(ParameterDataList& list);

    /** The count a value asks for: rounded, 1 .. 128. */
    static int getSliderCount(double v) noexcept { return juce::jlimit(1, MaxSliders, juce::roundToInt(v)); }

    pimpl::sliderpack_view sliders;

private:
    struct PendingResize : public mivo::PooledUIUpdater::SimpleTimer
    {
        // Started once whole: networks are built on any thread, and a tick may call it at once.
        PendingResize(pack_resizer& r, mivo::PooledUIUpdater* u) : SimpleTimer(u, false), parent(r) { start(); }
        void timerCallback() override;

        pack_resizer& parent;
    };

    void applyNumSliders(int n);

    std::atomic<int> pendingCount { 0 };
    juce::Thread::ThreadID bindingThread = nullptr;
    mivo::PooledUIUpdater* timerUpdater = nullptr;
    std::unique_ptr<PendingResize> pendingResize;
};

/** Scales one value by the first eight sliders of the bound pack and sends slider k times the
    value to output k; a changed slider sends to its own output. P is the output list. */
template <typename P>
class sliderbank : public data::base, public mothernode, public mivo::ComplexDataUIUpdaterBase::EventListener
{
public:
    static constexpr int NumSliderPacks = 1;
    static constexpr int MaxOutputs = 8;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("sliderbank");
        return id;
    }

    static juce::String getDescription() { return "Scale a value with a slider pack and send it to multiple targets"; }
    static constexpr bool isNormalisedModulation() { return true; }

    sliderbank()
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
        NodeFlagRegistry::addNodeId(getStaticId(), getSliderPackFollowsOutputsFlag());
    }

    ~sliderbank() override
    {
        masterReference.clear();

        if (auto* o = listenedTo.get())
            o->removeEventListener(this);
    }

    void initialise(NodeBase* n) { outputs.initialise(n); }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        sliders.bind(d);

        // Bindings happen on the message thread, where listeners may be changed.
        if (listenedTo.get() != d.obj)
        {
            if (auto* o = listenedTo.get())
                o->removeEventListener(this);

            listenedTo = d.obj;

            if (d.obj != nullptr)
                d.obj->addEventListener(this);
        }
    }

    /** A changed slider updates its own output; a change of all sliders updates every output. */
    void onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType t, juce::var index) override
    {
        if (t != mivo::ComplexDataUIUpdaterBase::EventType::ContentChange)
            return;

        const int k = index.isInt() || index.isDouble() ? (int) index : -1;

        if (k < 0)
            send(-1);
        else if (k < MaxOutputs)
            send(k);
    }

    static void setValue(void* obj, double v)
    {
        auto& n = *static_cast<sliderbank*>(obj);
        n.lastValue = v;
        n.send(-1);
    }

    void createParameters(ParameterDataList& list)
    {
        pimpl::addValueParameter(list, this, setValue);
    }

    P& getParameter() noexcept { return outputs; }

    double lastValue = 0.0;
    pimpl::sliderpack_view sliders;

private:
    /** Output k (or every output for -1) gets slider k times the last value. */
    void send(int only)
    {
        sliders.read([&](const float* values, int numSliders)
        {
            const int num = juce::jmin(MaxOutputs, numSliders, outputs.countOutputs());

            for (int k = 0; k < num; ++k)
                if (only < 0 || only == k)
                    outputs.call(k, (double) values[k] * lastValue);
        });
    }

    juce::WeakReference<mivo::ComplexDataUIBase> listenedTo;
    P outputs;

    JUCE_DECLARE_WEAK_REFERENCEABLE(sliderbank)
};

/** Sends the slider that the value points at (n sliders split 0..1 into n steps). */
class cable_pack : public data::base, public pimpl::parameter_node_base, public pimpl::no_processing
{
public:
    static constexpr int NumSliderPacks = 1;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("cable_pack");
        return id;
    }

    static juce::String getDescription() { return "Uses a slider pack to modify a modulation signal"; }
    static constexpr bool isNormalisedModulation() { return true; }

    cable_pack() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        sliders.bind(d);

        if (d.numSamples > 0)
            setValue(this, lastValue);
    }

    static void setValue(void* obj, double x)
    {
        auto& n = *static_cast<cable_pack*>(obj);
        n.lastValue = x;
        int index = -1;
        double value = 0.0;

        n.sliders.read([&](const float* values, int numSliders)
        {
            if (numSliders <= 0)
                return;

            index = juce::jlimit(0, numSliders - 1, (int) ((double) numSliders * x));
            value = (double) values[index];
        });

        if (index >= 0)
        {
            n.getParameter().call(value);
            n.sliders.view.setDisplayedValue((double) index);
        }
    }

    void createParameters(ParameterDataList& list)
    {
        pimpl::addValueParameter(list, this, setValue);
    }

    double lastValue = 0.0;
    pimpl::sliderpack_view sliders;
};

/** Sends the bound table's value at the input (512 entries over 0..1, linearly interpolated). */
class cable_table : public data::base, public pimpl::parameter_node_base, public pimpl::no_processing
{
public:
    static constexpr int NumTables = 1;
    static constexpr int TableSize = 512;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("cable_table");
        return id;
    }

    static juce::String getDescription() { return "Modify a modulation signal using a lookup table"; }
    static constexpr bool isNormalisedModulation() { return true; }

    cable_table() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        tableData = d;
        values = d.dataType == snex::ExternalData::DataType::Table && d.numSamples >= TableSize ? static_cast<float*>(d.data)
                                                                                                : nullptr;
        if (values != nullptr)
            setValue(this, lastValue);
    }

    /** The table at x; inputs outside 0..1 read the first or the last entry. */
    static float lookup(const float* t, double x) noexcept
    {
        const auto p = (float) (TableSize * juce::jlimit(0.0, 1.0, x));
        const auto i = juce::jlimit(0, TableSize - 1, (int) p);
        const auto j = juce::jlimit(0, TableSize - 1, i + 1);
        return t[i] + (t[j] - t[i]) * (p - (float) i);
    }

    static void setValue(void* obj, double x)
    {
        auto& n = *static_cast<cable_table*>(obj);
        n.lastValue = x;

        if (n.values == nullptr)
            return;

        float v = 0.0f;

        {
            snex::ScopedDataRead sl(n.tableData);

            if (! sl.ok())
                return;

            v = lookup(n.values, x);
        }

        n.getParameter().call((double) v);
        n.tableData.setDisplayedValue(x);
    }

    void createParameters(ParameterDataList& list)
    {
        pimpl::addValueParameter(list, this, setValue);
    }

    double lastValue = 0.0;
    snex::ExternalData tableData;
    float* values = nullptr;
};
} // namespace scriptnode::control
