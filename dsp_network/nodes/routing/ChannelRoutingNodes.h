#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/network/NodeProperty.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/logic/MatrixNodeState.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <array>
#include <atomic>

namespace scriptnode::routing
{
/** f(a[i], b[i]) over two distinct channels in place: in groups of eight, which GCC turns into
    vector code at -O2 (its cheapest cost model refuses a loop of unknown length), then one by one. */
template <class F>
inline void forEachSamplePair(float* __restrict a, float* __restrict b, int numSamples, F&& f)
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        for (int j = 0; j < 8; ++j)
        {
            float x = a[i + j], y = b[i + j];
            f(x, y);
            a[i + j] = x;
            b[i + j] = y;
        }
    }

    for (; i < numSamples; ++i)
        f(a[i], b[i]);
}

/** Mid/side encoder: (l, r) -> ((l + r) / 2, (l - r) / 2) on stereo blocks and frames. */
struct ms_encode
{
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("ms_encode");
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
        if (d.getNumChannels() == 2)
            forEachSamplePair(d.getChannel(0), d.getChannel(1), d.getNumSamples(), [](float& l, float& r) { encode(l, r); });
    }

    void processFrame(snex::Types::span<float, 2>& f) { encode(f[0], f[1]); }
};

/** Mid/side decoder: (m, s) -> (m + s, m - s); undoes ms_encode. */
struct ms_decode
{
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("ms_decode");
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
        if (d.getNumChannels() == 2)
            forEachSamplePair(d.getChannel(0), d.getChannel(1), d.getNumSamples(), [](float& m, float& s) { decode(m, s); });
    }

    void processFrame(snex::Types::span<float, 2>& f) { decode(f[0], f[1]); }
};

/** Moves a range of channels to the front, or the front channels to a position, and optionally
    clears the others. Copies run in ascending order, so overlapping ranges duplicate channels. */
class selector : public mothernode
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("selector");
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
        parameter::add(list, this, 0, parameter::make("ChannelIndex", 0.0, 16.0, 1.0, 0.0), setParameterStatic<0>);
        parameter::add(list, this, 1, parameter::make("NumChannels", 1.0, 16.0, 1.0, 1.0), setParameterStatic<1>);
        parameter::add(list, this, 2, parameter::makeChoice("SelectOutput", { "Disabled", "Enabled" }), setParameterStatic<2>);
        parameter::add(list, this, 3, parameter::makeChoice("ClearOtherChannels", { "Disabled", "Enabled" }, 1.0), setParameterStatic<3>);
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
    (none: 255). The matrix and its "EmbeddedData" state are the node state's; the audio thread
    reads its tables, and a target outside the processed frame is ignored. */
class dynamic_matrix : public MatrixNodeState
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("matrix");
        return id;
    }

    static juce::String getDescription() { return "A dynamic routing matrix for any arbitrary channel routing"; }

    void prepare(PrepareSpecs ps)
    {
        const auto n = juce::jlimit(1, (int) maxChannels, ps.numChannels);
        setProcessingChannels(n, n);
    }

    void process(ProcessDataDyn& d)
    {
        const auto n = d.getNumChannels();

        if (n == 1)
        {
            const auto t = targetsOf<1>();
            auto* c0 = d.getChannel(0);

            for (int i = 0; i < d.getNumSamples(); ++i)
                routeFrame<1>(t, c0 + i, nullptr);
        }
        else if (n == 2)
        {
            const auto t = targetsOf<2>();
            auto* c0 = d.getChannel(0);
            auto* c1 = d.getChannel(1);

            for (int i = 0; i < d.getNumSamples(); ++i)
                routeFrame<2>(t, c0 + i, c1 + i);
        }
    }

    void processFrame(snex::Types::span<float, 1>& f) { routeFrame<1>(targetsOf<1>(), &f[0], nullptr); }
    void processFrame(snex::Types::span<float, 2>& f) { routeFrame<2>(targetsOf<2>(), &f[0], &f[1]); }

    /** The primary or send target of an input, -1 when it goes nowhere. */
    int getPrimaryTarget(int source) const noexcept { return toTarget(getChannelEntry(source)); }
    int getSendTarget(int source) const noexcept { return toTarget(getSendEntry(source)); }

    /** Message thread: sets both targets of an input (-1: none) and writes the state once. */
    void setTargets(int source, int primaryTarget, int sendTarget);

private:
    /** Primary and send target of each input of a C-channel frame, read once per block. */
    template <int C>
    struct Targets
    {
        juce::uint8 primary[C];
        juce::uint8 send[C];
    };

    static int toTarget(juce::uint8 entry) noexcept { return entry == notRouted ? -1 : (int) entry; }

    template <int C>
    Targets<C> targetsOf() const noexcept
    {
        Targets<C> t;

        for (int c = 0; c < C; ++c)
        {
            t.primary[c] = getChannelEntry(c);
            t.send[c] = getSendEntry(c);
        }

        return t;
    }

    template <int C>
    static void routeFrame(const Targets<C>& t, float* a, float* b) noexcept
    {
        float in[2] = { *a, b != nullptr ? *b : 0.0f };
        float out[2] = { 0.0f, 0.0f };

        for (int c = 0; c < C; ++c)
        {
            // 255 and anything at or beyond the frame width are skipped.
            if (t.primary[c] < C)
                out[t.primary[c]] += in[c];

            if (t.send[c] < C)
                out[t.send[c]] += in[c];
        }

        *a = out[0];

        if constexpr (C == 2)
            *b = out[1];
    }
};
} // namespace scriptnode::routing
