#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/network/NodeProperty.h"
#include "modules/core/RoutableProcessor.h"

#include <array>
#include <atomic>

namespace scriptnode::routing
{
/** Mid/side encoder: (l, r) -> ((l + r) / 2, (l - r) / 2) on stereo blocks and frames. */
struct ms_encode
{
    static constexpr int ChunkSize = 256;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id("ms_encode");
        return id;
    }

    static juce::String getDescription() { return "A MS encoder (`L-R -> M-S`)"; }

    static void encode(float& l, float& r) noexcept
    {
        const auto m = (l + r) * 0.5f;
        const auto s = (l - r) * 0.5f;
        l = m;
        r = s;
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() != 2)
            return;

        using V = juce::FloatVectorOperations;
        float side[ChunkSize];

        for (int pos = 0; pos < d.getNumSamples(); pos += ChunkSize)
        {
            const auto k = juce::jmin(ChunkSize, d.getNumSamples() - pos);
            auto* l = d.getChannel(0) + pos;
            auto* r = d.getChannel(1) + pos;
            V::subtract(side, l, r, k);
            V::add(l, r, k);
            V::multiply(l, 0.5f, k);
            V::multiply(r, side, 0.5f, k);
        }
    }

    void processFrame(snex::Types::span<float, 2>& f) { encode(f[0], f[1]); }
};

/** Mid/side decoder: (m, s) -> (m + s, m - s); undoes ms_encode. */
struct ms_decode
{
    static constexpr int ChunkSize = 256;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id("ms_decode");
        return id;
    }

    static juce::String getDescription() { return "A MS decoder (`M-S -> L-R`)"; }

    static void decode(float& m, float& s) noexcept
    {
        const auto l = m + s;
        const auto r = m - s;
        m = l;
        s = r;
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() != 2)
            return;

        using V = juce::FloatVectorOperations;
        float right[ChunkSize];

        for (int pos = 0; pos < d.getNumSamples(); pos += ChunkSize)
        {
            const auto k = juce::jmin(ChunkSize, d.getNumSamples() - pos);
            auto* m = d.getChannel(0) + pos;
            auto* s = d.getChannel(1) + pos;
            V::subtract(right, m, s, k);
            V::add(m, s, k);
            V::copy(s, right, k);
        }
    }

    void processFrame(snex::Types::span<float, 2>& f) { decode(f[0], f[1]); }
};

/** Moves a range of channels to the front, or the front channels to a position, and optionally
    clears the others. Copies run in ascending order, so overlapping ranges duplicate channels. */
class selector
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id("selector");
        return id;
    }

    static juce::String getDescription() { return "A dynamic router of the first channel (pair)"; }

    void prepare(PrepareSpecs ps) { lastNumChannels = ps.numChannels; }

    void process(ProcessDataDyn& d)
    {
        const auto n = d.getNumChannels();
        const auto ns = d.getNumSamples();

        route(n, [&](int from, int to) { juce::FloatVectorOperations::copy(d.getChannel(to), d.getChannel(from), ns); },
              [&](int c) { juce::FloatVectorOperations::clear(d.getChannel(c), ns); });
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& f)
    {
        route(C, [&](int from, int to) { f[to] = f[from]; }, [&](int c) { f[c] = 0.0f; });
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& s = *static_cast<selector*>(obj);

        if constexpr (P == 0)
            s.channelIndex = juce::jlimit(0, 16, (int) std::nearbyint(v));
        else if constexpr (P == 1)
            s.numChannels = juce::jlimit(0, 16, (int) std::nearbyint(v));
        else if constexpr (P == 2)
            s.selectOutput = v > 0.5;
        else
            s.clearOtherChannels = v > 0.5;
    }

    void createParameters(ParameterDataList& list)
    {
        {
            parameter::description p("ChannelIndex", ParameterRange(0.0, 16.0, 1.0));
            p.index = 0;
            p.setCallback(this, setParameterStatic<0>);
            list.add(p);
        }
        {
            parameter::description p("NumChannels", ParameterRange(1.0, 16.0, 1.0));
            p.index = 1;
            p.setDefaultValue(1.0);
            p.setCallback(this, setParameterStatic<1>);
            list.add(p);
        }
        {
            parameter::description p("SelectOutput");
            p.index = 2;
            p.setParameterValueNames({ "Disabled", "Enabled" });
            p.setCallback(this, setParameterStatic<2>);
            list.add(p);
        }
        {
            parameter::description p("ClearOtherChannels");
            p.index = 3;
            p.setParameterValueNames({ "Disabled", "Enabled" });
            p.setDefaultValue(1.0);
            p.setCallback(this, setParameterStatic<3>);
            list.add(p);
        }
    }

    int channelIndex = 0;
    int numChannels = 1;
    bool selectOutput = false;
    bool clearOtherChannels = false;
    int lastNumChannels = 2;

private:
    template <typename CopyF, typename ClearF>
    void route(int n, CopyF&& copy, ClearF&& clear) const
    {
        const auto ci = channelIndex;
        const auto nc = numChannels;

        if (ci != 0)
        {
            const auto m = juce::jmin(n - ci, nc);

            for (int i = 0; i < m; ++i)
            {
                if (selectOutput)
                    copy(i, ci + i);
                else
                    copy(ci + i, i);
            }
        }

        if (clearOtherChannels)
        {
            for (int c = 0; c < n; ++c)
            {
                const bool keep = selectOutput ? (c >= ci && c < ci + nc) : c < nc;

                if (! keep)
                    clear(c);
            }
        }
    }
};

/** A routing matrix inside a network: every input channel goes to a primary and a send target
    (-1: none). The matrix state is kept in the node property "EmbeddedData" (the XML of the
    engine's routing matrix); targets are copied for the audio thread, and a target outside the
    processed frame is ignored. */
class dynamic_matrix : public mivo::RoutableProcessor
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id("matrix");
        return id;
    }

    static juce::String getDescription() { return "A dynamic routing matrix for any arbitrary channel routing"; }

    dynamic_matrix() : embeddedData(juce::Identifier("EmbeddedData"), juce::String())
    {
        for (auto& t : primary)
            t.store(-1);

        for (auto& t : sends)
            t.store(-1);

        // Identity routing until something is stored.
        primary[0].store(0);
        primary[1].store(1);

        embeddedData.changeCallback = [this](juce::Identifier, juce::var v) { restoreFromText(v.toString()); };
    }

    void initialise(NodeBase* n) { embeddedData.initialise(n); }

    void prepare(PrepareSpecs ps)
    {
        const auto n = juce::jlimit(1, maxChannels, ps.numChannels);
        matrix.setNumSourceChannels(n);
        matrix.setNumDestinationChannels(n);
    }

    /** Reads the matrix from its XML text; broken text leaves the routing as it was. */
    bool restoreFromText(const juce::String& text);

    /** Takes the targets of the engine matrix (destinations outside 0..15 become -1). */
    void syncFromMatrix();

    void process(ProcessDataDyn& d)
    {
        const auto n = d.getNumChannels();

        if (n == 1)
        {
            auto* c0 = d.getChannel(0);

            for (int i = 0; i < d.getNumSamples(); ++i)
                routeFrame<1>(c0 + i, nullptr);
        }
        else if (n == 2)
        {
            auto* c0 = d.getChannel(0);
            auto* c1 = d.getChannel(1);

            for (int i = 0; i < d.getNumSamples(); ++i)
                routeFrame<2>(c0 + i, c1 + i);
        }
    }

    void processFrame(snex::Types::span<float, 1>& f) { routeFrame<1>(&f[0], nullptr); }
    void processFrame(snex::Types::span<float, 2>& f) { routeFrame<2>(&f[0], &f[1]); }

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

    int getPrimaryTarget(int source) const noexcept { return primary[(size_t) source].load(std::memory_order_relaxed); }
    int getSendTarget(int source) const noexcept { return sends[(size_t) source].load(std::memory_order_relaxed); }

    /** Message thread: changes a target of the engine matrix and the copy the audio thread reads. */
    void setTargets(int source, int primaryTarget, int sendTarget);

    NodePropertyT<juce::String> embeddedData;

private:
    template <int C>
    void routeFrame(float* a, float* b) const noexcept
    {
        float in[2] = { *a, b != nullptr ? *b : 0.0f };
        float out[2] = { 0.0f, 0.0f };

        for (int c = 0; c < C; ++c)
        {
            const auto p = getPrimaryTarget(c);
            const auto s = getSendTarget(c);

            // Unsigned compare: -1 and anything at or beyond the frame width are skipped.
            if ((unsigned) p < (unsigned) C)
                out[p] += in[c];

            if ((unsigned) s < (unsigned) C)
                out[s] += in[c];
        }

        *a = out[0];

        if constexpr (C == 2)
            *b = out[1];
    }

    std::array<std::atomic<int8_t>, maxChannels> primary;
    std::array<std::atomic<int8_t>, maxChannels> sends;
};
} // namespace scriptnode::routing
