#pragma once

#include "dsp_network/core/NodeCallbacks.h"

#include <tuple>
#include <type_traits>

namespace scriptnode
{
namespace static_nodes
{
/** Runs f on every element of the tuple, in order. */
template <typename Tuple, typename F>
inline void forEach(Tuple& t, F&& f)
{
    std::apply([&](auto&... n) { (f(n), ...); }, t);
}

template <typename T>
using fn = static_functions<std::decay_t<T>>;

template <typename T, int C>
inline void processFrame(T& n, snex::Types::span<float, C>& frame)
{
    if constexpr (C == 1)
        fn<T>::processMonoFrame(&n, frame.begin());
    else
        fn<T>::processStereoFrame(&n, frame.begin());
}

/** Grows a scratch block to hold this many samples; never shrinks (message thread, at prepare). */
inline void growScratch(juce::HeapBlock<float>& b, int& size, int needed)
{
    if (needed > size)
    {
        b.allocate((size_t) needed, true);
        size = needed;
    }
}
} // namespace static_nodes

/** Containers whose children are types: the composition is fixed when the network is compiled, so
    every call into a child is a direct (inlinable) call. They serve the product's compiled networks;
    the interpreted containers of a network tree live in dsp_network/containers/. */
namespace container
{
/** Runs its children one after the other on the same block. */
template <typename... Nodes>
class chain
{
public:
    template <int I>
    auto& get() noexcept
    {
        return std::get<I>(nodes);
    }

    void initialise(NodeBase* n)
    {
        static_nodes::forEach(nodes, [n](auto& c) { static_nodes::fn<decltype(c)>::initialise(&c, n); });
    }

    void prepare(PrepareSpecs ps)
    {
        static_nodes::forEach(nodes, [&ps](auto& c) { static_nodes::fn<decltype(c)>::prepare(&c, &ps); });
    }

    void reset()
    {
        static_nodes::forEach(nodes, [](auto& c) { static_nodes::fn<decltype(c)>::reset(&c); });
    }

    void process(ProcessDataDyn& d)
    {
        static_nodes::forEach(nodes, [&d](auto& c) { static_nodes::fn<decltype(c)>::process(&c, d); });
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        static_nodes::forEach(nodes, [&frame](auto& c) { static_nodes::processFrame(c, frame); });
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        static_nodes::forEach(nodes, [&e](auto& c) { static_nodes::fn<decltype(c)>::handleMivoEvent(&c, e); });
    }

    void setExternalData(const snex::ExternalData& d, int index)
    {
        static_nodes::forEach(nodes, [&](auto& c) { static_nodes::fn<decltype(c)>::setExternalData(&c, d, index); });
    }

    std::tuple<Nodes...> nodes;
};

/** Every child gets a copy of the input; the outputs are summed. The copies live in scratch
    blocks made at prepare (grown only), so processing never allocates. */
template <typename... Nodes>
class split : public chain<Nodes...>
{
public:
    static constexpr int NumBranches = (int) sizeof...(Nodes);

    void prepare(PrepareSpecs ps)
    {
        chain<Nodes...>::prepare(ps);
        numChannels = juce::jlimit(0, NumMaxChannels, ps.numChannels);
        const int needed = numChannels * juce::jmax(1, ps.blockSize);
        static_nodes::growScratch(original, originalSize, needed);

        if (NumBranches > 2)
            static_nodes::growScratch(work, workSize, needed);

        blockSize = juce::jmax(1, ps.blockSize);
    }

    void process(ProcessDataDyn& d)
    {
        if constexpr (NumBranches == 1)
        {
            chain<Nodes...>::process(d);
        }
        else
        {
            const int n = juce::jmin(d.getNumSamples(), blockSize);
            const int nc = juce::jmin(d.getNumChannels(), numChannels);
            float* originalChannels[NumMaxChannels];
            float* workChannels[NumMaxChannels];

            for (int c = 0; c < nc; ++c)
            {
                originalChannels[c] = original.get() + c * blockSize;
                workChannels[c] = NumBranches > 2 ? work.get() + c * blockSize : nullptr;
                juce::FloatVectorOperations::copy(originalChannels[c], d.getChannel(c), n);
            }

            ProcessDataDyn first(d.getRawDataPointers(), n, nc, d.getEvents(), d.getNumEvents());
            int branch = 0;

            static_nodes::forEach(this->nodes, [&](auto& child) {
                if (branch == 0)
                {
                    static_nodes::fn<decltype(child)>::process(&child, first);
                }
                else
                {
                    // The last branch may use the kept input itself.
                    const bool last = branch == NumBranches - 1;
                    auto** channels = last ? originalChannels : workChannels;

                    if (! last)
                        for (int c = 0; c < nc; ++c)
                            juce::FloatVectorOperations::copy(channels[c], originalChannels[c], n);

                    ProcessDataDyn copy(channels, n, nc, d.getEvents(), d.getNumEvents());
                    static_nodes::fn<decltype(child)>::process(&child, copy);

                    for (int c = 0; c < nc; ++c)
                        juce::FloatVectorOperations::add(d.getChannel(c), channels[c], n);
                }

                ++branch;
            });
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        const auto input = frame;
        snex::Types::span<float, C> sum {};
        static_nodes::forEach(this->nodes, [&](auto& child) {
            auto copy = input;
            static_nodes::processFrame(child, copy);

            for (int c = 0; c < C; ++c)
                sum[c] += copy[c];
        });
        frame = sum;
    }

private:
    juce::HeapBlock<float> original, work;
    int originalSize = 0, workSize = 0;
    int numChannels = 0;
    int blockSize = 0;
};

/** Child i processes channel i alone. */
template <typename... Nodes>
class multi : public chain<Nodes...>
{
public:
    static constexpr int NumChildren = (int) sizeof...(Nodes);

    void prepare(PrepareSpecs ps)
    {
        if (ps.numChannels != NumChildren)
            Error::throwError(Error::ChannelMismatch, NumChildren, ps.numChannels);

        chain<Nodes...>::prepare(ps.withNumChannels(1));
    }

    void process(ProcessDataDyn& d)
    {
        int c = 0;
        static_nodes::forEach(this->nodes, [&](auto& child) {
            if (c < d.getNumChannels())
            {
                float* channel[1] = { d.getChannel(c) };
                ProcessDataDyn one(channel, d.getNumSamples(), 1, d.getEvents(), d.getNumEvents());
                static_nodes::fn<decltype(child)>::process(&child, one);
            }
            ++c;
        });
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        int c = 0;
        static_nodes::forEach(this->nodes, [&](auto& child) {
            if (c < C)
                static_nodes::fn<decltype(child)>::processMonoFrame(&child, frame.begin() + c);
            ++c;
        });
    }
};
} // namespace container
} // namespace scriptnode
