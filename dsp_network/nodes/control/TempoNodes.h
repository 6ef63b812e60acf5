#pragma once

#include "controller/services/DllBoundaryTempoSyncer.h"
#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/time/TempoTable.h"

#include <cmath>

namespace scriptnode::control
{
/** A node that follows the network's tempo syncer. It registers at its first prepare that brings a
    syncer (a prepare without one leaves it at 120 BPM and tries again next time) and holds the
    syncer weakly, so a node that outlives its network never touches a freed syncer. */
class clock_base : public mothernode, public mivo::TempoListener
{
public:
    ~clock_base() override
    {
        if (auto* s = getSyncer())
            s->deregisterItem(this);
    }

    /** Registers once; the syncer calls the tempo and transport notifications at once. */
    void registerWithSyncer(const PrepareSpecs& ps)
    {
        if (getSyncer() != nullptr || ps.voiceIndex == nullptr)
            return;

        if (auto* s = ps.voiceIndex->getTempoSyncer())
        {
            syncer = s;
            s->registerItem(this);
        }
    }

    snex::Types::DllBoundaryTempoSyncer* getSyncer() const
    {
        return static_cast<snex::Types::DllBoundaryTempoSyncer*>(syncer.get());
    }

private:
    juce::WeakReference<mivo::TempoListener> syncer;
};

/** The quarter length of a tempo index; indexes outside the table count as a quarter. */
inline float getQuarterLength(int index) noexcept
{
    return juce::isPositiveAndBelow(index, mivo::TempoTable::numEntries) ? mivo::TempoTable::getQuarterLength(index) : 1.0f;
}

/** The tempo-table value names of the "Tempo" parameters. */
inline parameter::description makeTempoParameter(int index, double defaultValue)
{
    parameter::description p("Tempo");
    p.index = index;
    p.setParameterValueNames(mivo::getTempoNames());
    p.setDefaultValue(defaultValue);
    return p;
}

/** The "Tempo" (index 0) and "Multiplier" (index 1) pair of the tempo-synchronised nodes, sent to
    the node's setParameterStatic<0> and <1>. */
template <typename NodeType>
void addTempoParameters(ParameterDataList& list, NodeType* node, double defaultTempo)
{
    parameter::add<NodeType, 0>(list, node, makeTempoParameter(0, defaultTempo));
    parameter::add<NodeType, 1>(list, node, parameter::make("Multiplier", 1.0, 16.0, 1.0, 1.0));
}

/** What the tempo display reads of the tempo node in either voice mode. */
class tempo_sync_base
{
public:
    virtual ~tempo_sync_base() { masterReference.clear(); }

    /** The duration the node sends, in milliseconds (the first voice's). */
    virtual double getTempoMilliseconds() const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(tempo_sync_base)
};

/** Sends the length of a note value in milliseconds (or a free time when not synchronised). */
template <int NV>
class tempo_sync : public clock_base, public polyphonic_base, public tempo_sync_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("tempo_sync");
        return id;
    }

    static juce::String getDescription() { return "Sends the tempo duration as modulation signal"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    struct Record
    {
        void refresh() noexcept
        {
            if (enabled)
            {
                const auto t = (float) (bpm == 0.0 ? 120.0 : bpm);
                currentTempoMilliseconds = (double) (60.0f / t * getQuarterLength(tempoIndex) * 1000.0f) * multiplier;
            }
            else
                currentTempoMilliseconds = unsyncedTime;
        }

        double currentTempoMilliseconds = 500.0;
        double lastTempoMs = 0.0;
        bool enabled = false;
        double unsyncedTime = 0.0;
        double multiplier = 1.0;
        int tempoIndex = 8;
        double bpm = 120.0;
    };

    tempo_sync() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UseUnnormalisedModulation);
    }

    void prepare(PrepareSpecs ps)
    {
        registerWithSyncer(ps);
        records.prepare(ps);
    }

    void tempoChanged(double newTempo) override
    {
        for (auto& r : records)
        {
            r.bpm = newTempo;
            r.refresh();
        }
    }

    bool handleModulation(double& v)
    {
        if (records.getVoiceIndex() == -1 && NV > 1)
            return false;

        auto& r = records.get();

        if (r.currentTempoMilliseconds == r.lastTempoMs)
            return false;

        r.lastTempoMs = r.currentTempoMilliseconds;
        v = r.currentTempoMilliseconds;
        return true;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        for (auto& r : static_cast<tempo_sync*>(obj)->records)
        {
            if constexpr (P == 0)
                r.tempoIndex = juce::jlimit(0, mivo::TempoTable::numEntries - 1, (int) v);
            else if constexpr (P == 1)
                r.multiplier = juce::jlimit(1.0, 32.0, v);
            else if constexpr (P == 2)
                r.enabled = v > 0.5;
            else
                r.unsyncedTime = v;

            r.refresh();
        }
    }

    void createParameters(ParameterDataList& list)
    {
        addTempoParameters(list, this, 0.0);
        parameter::add(list, this, 2, parameter::make("Enabled", 0.0, 1.0, 1.0, 0.0), setParameterStatic<2>);
        parameter::add(list, this, 3, parameter::make("UnsyncedTime", 0.0, 1000.0, 0.1, 200.0), setParameterStatic<3>);
    }

    double getTempoMilliseconds() const override { return records.getVoice(0).currentTempoMilliseconds; }

    PolyData<Record, NV> records;
};

/** Sends the host position within a note-value period when the clock starts or resynchronises. */
template <int NV>
class ppq : public clock_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("ppq");
        return id;
    }

    static juce::String getDescription() { return "Sends a modulation signal with the playback position in quarters when the clock starts."; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    void prepare(PrepareSpecs ps)
    {
        registerWithSyncer(ps);
        lastValues.prepare(ps);
    }

    void onTransportChange(bool isPlaying, double position) override
    {
        if (isPlaying)
        {
            ppqPosition = position;
            refresh();
        }
    }

    void onResync(double position) override
    {
        ppqPosition = position;
        refresh();
    }

    bool handleModulation(double& v)
    {
        auto& last = lastValues.get();

        if (last == currentValue)
            return false;

        last = currentValue;
        v = currentValue;
        return true;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<ppq*>(obj);

        if constexpr (P == 0)
            n.tempoIndex = juce::jmax(0, (int) v);
        else
            n.multiplier = juce::jlimit(1.0, 64.0, v);

        n.refresh();
    }

    void createParameters(ParameterDataList& list)
    {
        addTempoParameters(list, this, 5.0);
    }

    PolyData<double, NV> lastValues;
    double currentValue = 0.0;
    double ppqPosition = 0.0;
    int tempoIndex = 5;
    double multiplier = 1.0;
    double periodLength = 1.0;

private:
    void refresh() noexcept
    {
        periodLength = (double) getQuarterLength(tempoIndex) * multiplier;

        if (periodLength == 0.0)
            periodLength = 1.0;

        currentValue = std::fmod(ppqPosition, periodLength) / periodLength;
    }
};

/** Sends 1 while the host plays and 0 while it is stopped, once per change. */
template <int NV>
class transport : public clock_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("transport");
        return id;
    }

    static juce::String getDescription() { return "Sends a modulation signal when the transport state changes"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    void prepare(PrepareSpecs ps)
    {
        registerWithSyncer(ps);
        lastValues.prepare(ps);
    }

    void onTransportChange(bool isPlaying, double) override { playing = isPlaying; }

    bool handleModulation(double& v)
    {
        auto& last = lastValues.get();

        if (last == playing)
            return false;

        last = playing;
        v = playing ? 1.0 : 0.0;
        return true;
    }

    PolyData<bool, NV> lastValues;
    bool playing = false;
};
} // namespace scriptnode::control
