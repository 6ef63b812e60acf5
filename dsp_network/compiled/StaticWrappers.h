#pragma once

#include "dsp_network/compiled/StaticContainers.h"

/** Inlines every call a function makes, as deep as the bodies are visible. */
#if defined(__GNUC__)
 #define MIVO_FLATTEN __attribute__((flatten))
#else
 #define MIVO_FLATTEN
#endif

namespace scriptnode::wrap
{
/** Runs a node in sub-blocks of at most N samples (the last one shorter); a block of fewer samples
    runs whole, frames pass through. The child is prepared for N (1 when the host runs frames).
    Sub-blocks carry no events: the children of the product's fixed blocks take none. */
template <int N, typename T>
class fix_block
{
public:
    void initialise(NodeBase* n) { static_nodes::fn<T>::initialise(&obj, n); }

    void prepare(PrepareSpecs ps)
    {
        frameMode = ps.blockSize == 1;
        auto inner = ps.withBlockSize(frameMode ? 1 : N);
        static_nodes::fn<T>::prepare(&obj, &inner);
    }

    void reset() { static_nodes::fn<T>::reset(&obj); }

    void process(ProcessDataDyn& d)
    {
        float* channels[NumMaxChannels];
        const int nc = juce::jmin(d.getNumChannels(), NumMaxChannels);

        for (int start = 0; start < d.getNumSamples(); start += N)
        {
            const int n = juce::jmin(N, d.getNumSamples() - start);

            for (int c = 0; c < nc; ++c)
                channels[c] = d.getChannel(c) + start;

            ProcessDataDyn sub(channels, n, nc);
            static_nodes::fn<T>::process(&obj, sub);
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        static_nodes::processFrame(obj, frame);
    }

    void handleMivoEvent(mivo::MivoEvent& e) { static_nodes::fn<T>::handleMivoEvent(&obj, e); }

    T obj;

private:
    bool frameMode = false;
};

/** Processes every block frame by frame (one or two channels), so the child's control nodes run
    once per sample. The child is prepared for frames (block size 1). */
template <typename T>
class frame
{
public:
    void initialise(NodeBase* n) { static_nodes::fn<T>::initialise(&obj, n); }

    void prepare(PrepareSpecs ps)
    {
        auto inner = ps.withBlockSize(1);
        static_nodes::fn<T>::prepare(&obj, &inner);
    }

    void reset() { static_nodes::fn<T>::reset(&obj); }

    // The whole child inlined into the loop: each of its nodes is a few instructions per sample,
    // less than the calls between them.
    MIVO_FLATTEN void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() == 2)
        {
            auto* l = d.getChannel(0);
            auto* r = d.getChannel(1);

            for (int i = 0; i < d.getNumSamples(); ++i)
            {
                snex::Types::span<float, 2> f { { l[i], r[i] } };
                static_nodes::fn<T>::processStereoFrame(&obj, f.begin());
                l[i] = f[0];
                r[i] = f[1];
            }
        }
        else if (d.getNumChannels() == 1)
        {
            auto* m = d.getChannel(0);

            for (int i = 0; i < d.getNumSamples(); ++i)
                static_nodes::fn<T>::processMonoFrame(&obj, m + i);
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& f)
    {
        static_nodes::processFrame(obj, f);
    }

    void handleMivoEvent(mivo::MivoEvent& e) { static_nodes::fn<T>::handleMivoEvent(&obj, e); }

    T obj;
};

/** A modulation source whose new values (its handleModulation) go to the connection P after every
    block, frame, reset and event. */
template <typename P, typename T>
class mod
{
public:
    void initialise(NodeBase* n) { static_nodes::fn<T>::initialise(&obj, n); }

    void prepare(PrepareSpecs ps) { static_nodes::fn<T>::prepare(&obj, &ps); }

    void reset()
    {
        static_nodes::fn<T>::reset(&obj);
        checkModulation();
    }

    void process(ProcessDataDyn& d)
    {
        static_nodes::fn<T>::process(&obj, d);
        checkModulation();
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& f)
    {
        static_nodes::processFrame(obj, f);
        checkModulation();
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        static_nodes::fn<T>::handleMivoEvent(&obj, e);
        checkModulation();
    }

    void checkModulation()
    {
        double v = 0.0;

        if (static_nodes::fn<T>::handleModulation(&obj, v) > 0)
            p.call(v);
    }

    T obj;
    P p;
};

/** Runs control nodes once per frame on a silent one-channel frame: they process no audio, only
    their values move. */
template <typename T>
class control_rate
{
public:
    void initialise(NodeBase* n) { static_nodes::fn<T>::initialise(&obj, n); }

    void prepare(PrepareSpecs ps)
    {
        auto inner = ps.withNumChannels(1).withBlockSize(1);
        static_nodes::fn<T>::prepare(&obj, &inner);
    }

    void reset() { static_nodes::fn<T>::reset(&obj); }

    void process(ProcessDataDyn&) { tick(); }

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
        tick();
    }

    void handleMivoEvent(mivo::MivoEvent& e) { static_nodes::fn<T>::handleMivoEvent(&obj, e); }

    T obj;

private:
    void tick()
    {
        float control = 0.0f;
        static_nodes::fn<T>::processMonoFrame(&obj, &control);
    }
};

/** The outer shape of a compiled network as an opaque node: a fixed channel count that prepare
    checks (node error 3), no description, and the network's parameter list. T provides
    `NumChannels`, `isProcessingMivoEvent()` and `createParameters(list)`. */
template <typename T>
class node
{
public:
    static constexpr int NumChannels = T::NumChannels;
    static juce::String getDescription() { return {}; }
    static constexpr bool isPolyphonic() { return false; }
    static constexpr bool isProcessingMivoEvent() { return T::isProcessingMivoEvent(); }
    static constexpr bool hasTail() { return true; }

    void initialise(NodeBase* n) { static_nodes::fn<T>::initialise(&obj, n); }

    void prepare(PrepareSpecs ps)
    {
        if (ps.numChannels != NumChannels)
            Error::throwError(Error::ChannelMismatch, NumChannels, ps.numChannels);

        obj.prepare(ps);
    }

    void reset() { obj.reset(); }
    void process(ProcessDataDyn& d) { obj.process(d); }

    template <int C>
    void processFrame(snex::Types::span<float, C>& f)
    {
        static_nodes::processFrame(obj, f);
    }

    void handleMivoEvent(mivo::MivoEvent& e) { static_nodes::fn<T>::handleMivoEvent(&obj, e); }
    void setExternalData(const snex::ExternalData& d, int index) { static_nodes::fn<T>::setExternalData(&obj, d, index); }
    void createParameters(ParameterDataList& list) { obj.createParameters(list); }

    T obj;
};
} // namespace scriptnode::wrap
