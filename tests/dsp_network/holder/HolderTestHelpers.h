/*
 * Provides node types that tests register as compiled nodes, plus small builders for the value
 * trees that describe node graphs. Parameter values arrive through static callbacks and are kept
 * in atomics, so one thread can set them while another processes. What the nodes observe, such as
 * prepare counts, bindings and sums, stays in public fields for a test to read.
 * ProjectFactoryScope makes the nodes available under their ids, so it has to be alive when a
 * network looks for them.
 */
#pragma once

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/holder/FrontendHostFactory.h"
#include "dsp_network/network/NetworkTestHelpers.h"

#include <atomic>
#include <vector>

namespace scriptnode::test
{
/** A compiled modulation source: reports its "Value" parameter after every block in which it
    changed. Scaled (its output is 0..1) unless Unscaled. */
template <bool Scaled>
struct ValueSource
{
    static juce::Identifier getStaticId() { return Scaled ? "value_source" : "value_source_raw"; }
    static constexpr bool isNormalisedModulation() { return Scaled; }

    void prepare (PrepareSpecs) {}
    void reset() {}
    void process (ProcessDataDyn&) {}

    // Returns 1 and writes v only if a value was set since the last call. Several sets between two
    // calls collapse into one report of the newest value.
    int handleModulation (double& v)
    {
        // The flag is cleared before the value is read: a set landing between the two steps raises
        // it again and is reported next time instead of being lost.
        if (! changed.exchange (false))
            return 0;

        v = value.load();
        return 1;
    }

    static void setValue (void* obj, double v)
    {
        auto* s = static_cast<ValueSource*> (obj);
        // The value is stored before the flag. The other way round, handleModulation() could
        // consume the flag and report the old value.
        s->value = v;
        s->changed = true;
    }

    void createParameters (ParameterDataList& list)
    {
        parameter::description d ("Value");
        d.index = 0;
        d.min = 0.0f;
        d.max = Scaled ? 1.0f : 100.0f;
        d.setCallback (this, &setValue);
        list.add (d);
    }

    std::atomic<double> value { 0.0 };
    std::atomic<bool> changed { false };
};

/** A compiled effect network "fx": scales its input by "Gain" (0..1) and takes a "Mix" (0..100). */
struct ScaleNetwork
{
    static juce::Identifier getStaticId() { return "fx"; }

    void prepare (PrepareSpecs) { ++numPrepares; }
    void reset() {}

    void process (ProcessDataDyn& d)
    {
        // Loaded once per block, so a setGain() during the block cannot give its channels
        // different factors.
        const auto g = (float) gain.load();
        d.forEachChannel ([g] (float* c, int n) { juce::FloatVectorOperations::multiply (c, g, n); });
    }

    static void setGain (void* obj, double v) { static_cast<ScaleNetwork*> (obj)->gain = v; }
    static void setMix (void* obj, double v) { static_cast<ScaleNetwork*> (obj)->mix = v; }

    void createParameters (ParameterDataList& list)
    {
        parameter::description g ("Gain");
        g.index = 0;
        g.setCallback (this, &setGain);
        list.add (g);

        parameter::description m ("Mix");
        m.index = 1;
        m.max = 100.0f;
        m.setCallback (this, &setMix);
        list.add (m);
    }

    std::atomic<double> gain { 1.0 }, mix { 0.0 };
    std::atomic<int> numPrepares { 0 };
};

/** A compiled node with one table and one slider pack: records every view it is given, and sums
    its slider pack on the audio thread under a read slot. */
struct TableAndPackNode
{
    static juce::Identifier getStaticId() { return "table_pack"; }

    static constexpr int NumTables = 1;
    static constexpr int NumSliderPacks = 1;

    struct Binding
    {
        int dataType;
        int index;
        int numSamples;
        void* object;
    };

    void setExternalData (const snex::ExternalData& d, int index)
    {
        // Recorded before the index check, so a call with an index outside 0..1 still shows up
        // here although no view is kept for it.
        bindings.push_back ({ (int) d.dataType, index, d.numSamples, d.obj });

        if (juce::isPositiveAndBelow (index, 2))
            views[(size_t) index] = d;
    }

    void prepare (PrepareSpecs) {}
    void reset() {}

    void process (ProcessDataDyn&)
    {
        // Slots are counted across data types: the one table is slot 0, so the one slider pack is
        // slot 1.
        const auto& pack = views[1];
        snex::ScopedDataRead sl (pack);

        // Without the read slot the data must not be touched; the block is counted as skipped and
        // lastSum keeps its previous result.
        if (! sl)
        {
            ++skippedReads;
            return;
        }

        double sum = 0.0;

        for (int i = 0; i < pack.numSamples; ++i)
            sum += static_cast<const float*> (pack.data)[i];

        lastSum = sum;
    }

    std::vector<Binding> bindings;
    std::array<snex::ExternalData, 2> views;
    std::atomic<int> skippedReads { 0 };
    std::atomic<double> lastSum { 0.0 };
};

/** Offers the compiled stand-ins as "project" nodes while it lives. */
struct ProjectFactoryScope
{
    ProjectFactoryScope()
    {
        mivo::FrontendHostFactory::setStaticFactoryCreator ([]
        {
            auto f = std::make_unique<dll::StaticLibraryHostFactory>();
            f->registerNode<ValueSource<true>> ("value_source", true);
            f->registerNode<ValueSource<false>> ("value_source_raw", true);
            f->registerNode<ScaleNetwork> ("fx");
            // The counts begin with one table and one slider pack, matching NumTables and
            // NumSliderPacks in the node.
            f->registerNode<TableAndPackNode> ("table_pack", false, { 1, 1, 0, 0, 0 });
            return f;
        });
    }

    // The creator is static and would otherwise outlive the test. Scopes must not be nested, as
    // the end of the inner one also removes the outer one's creator.
    ~ProjectFactoryScope() { mivo::FrontendHostFactory::setStaticFactoryCreator (nullptr); }
};

/** A node tree with one parameter of a range, value and id. */
inline juce::ValueTree withParameter (juce::ValueTree n, const juce::String& id, double minValue, double maxValue, double value)
{
    // Reuses an existing list, so nested calls append: adding "Gain" and then "Mix" puts them at
    // positions 0 and 1.
    auto params = n.getOrCreateChildWithName (GraphIds::Parameters, nullptr);
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, id, nullptr);
    p.setProperty (GraphIds::MinValue, minValue, nullptr);
    p.setProperty (GraphIds::MaxValue, maxValue, nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    params.addChild (p, -1, nullptr);
    return n;
}

inline juce::ValueTree connection (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (ConnectionIds::Connection);
    c.setProperty (ConnectionIds::NodeId, nodeId, nullptr);
    c.setProperty (ConnectionIds::ParameterId, parameterId, nullptr);
    return c;
}

/** A modulation source node tree with connection entries already in its "ModulationTargets". */
inline juce::ValueTree sourceNode (const juce::String& path, const juce::String& id, std::initializer_list<juce::ValueTree> entries)
{
    auto t = node (path, id);
    juce::ValueTree targets (ConnectionIds::ModulationTargets);

    // A tree can have only one parent, so each entry must be a fresh one that is not already part
    // of another tree.
    for (auto& e : entries)
        targets.addChild (e, -1, nullptr);

    t.addChild (targets, -1, nullptr);
    return t;
}
} // namespace scriptnode::test
