#pragma once

#include "dsp_network/core/NodeError.h"

#include <cstddef>

namespace mivo
{
class MivoEvent;
}

namespace snex::Types
{
class PolyHandler;

/** The most channels a node graph processes; per-channel node state has this many entries. */
static constexpr int NumMaxChannels = 16;

/** What a node is prepared for: the blocks and channels to come and the voice handler. */
struct PrepareSpecs
{
    /** True when sample rate, block size and channel count are all above 0. */
    bool isValid() const noexcept { return sampleRate > 0.0 && blockSize > 0 && numChannels > 0; }

    PrepareSpecs withNumChannels(int n) const noexcept
    {
        auto copy = *this;
        copy.numChannels = n;
        return copy;
    }

    PrepareSpecs withBlockSize(int n) const noexcept
    {
        auto copy = *this;
        copy.blockSize = n;
        return copy;
    }

    bool operator==(const PrepareSpecs& other) const noexcept
    {
        return sampleRate == other.sampleRate && blockSize == other.blockSize && numChannels == other.numChannels
               && voiceIndex == other.voiceIndex;
    }

    bool operator!=(const PrepareSpecs& other) const noexcept { return ! (*this == other); }

    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    /** The network's voice handler; null outside a network. One-voice nodes ignore it. */
    PolyHandler* voiceIndex = nullptr;
};

/** One block as a node sees it: channel pointers, the block's events in time order and the counts.
    The data belongs to the caller; the record is cheap to copy. */
class ProcessDataDyn
{
public:
    ProcessDataDyn() noexcept = default;

    ProcessDataDyn(float** channelData, int numSamples_, int numChannels_, mivo::MivoEvent* events_ = nullptr,
                   int numEvents_ = 0) noexcept
        : data(channelData), events(events_), numSamples(numSamples_), numEvents(numEvents_), numChannels(numChannels_)
    {
    }

    /** From an AudioBuffer's write pointers (the pointer array itself is never written). */
    ProcessDataDyn(float* const* channelData, int numSamples_, int numChannels_, mivo::MivoEvent* events_ = nullptr,
                   int numEvents_ = 0) noexcept
        : ProcessDataDyn(const_cast<float**>(channelData), numSamples_, numChannels_, events_, numEvents_)
    {
    }

    float** getRawDataPointers() const noexcept { return data; }
    float* getChannel(int index) const noexcept { return data[index]; }
    mivo::MivoEvent* getEvents() const noexcept { return events; }

    int getNumSamples() const noexcept { return numSamples; }
    int getNumEvents() const noexcept { return events != nullptr ? numEvents : 0; }
    int getNumChannels() const noexcept { return numChannels; }

    void setEvents(mivo::MivoEvent* e, int num) noexcept
    {
        events = e;
        numEvents = num;
    }

    /** Calls f(float* channel, int numSamples) for every channel. */
    template <typename F>
    void forEachChannel(F&& f) const
    {
        for (int c = 0; c < numChannels; ++c)
            f(data[c], numSamples);
    }

    float** data = nullptr;
    mivo::MivoEvent* events = nullptr;
    int numSamples = 0;
    int numEvents = 0;
    int numChannels = 0;
};

/** A fixed run of values handed to a node in one piece: one frame of one or two channels. */
template <typename T, int N>
struct span
{
    static constexpr int size() noexcept { return N; }

    T& operator[](int i) noexcept { return data[i]; }
    const T& operator[](int i) const noexcept { return data[i]; }

    T* begin() noexcept { return data; }
    T* end() noexcept { return data + N; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + N; }

    /** The frame at a float pointer (a frame is laid out exactly as its values). */
    static span& fromPointer(T* p) noexcept { return *reinterpret_cast<span*>(p); }

    T data[N];
};

static_assert(sizeof(span<float, 2>) == 2 * sizeof(float), "a frame must be laid out as its values");

/** Per-channel node state holds NumMaxChannels entries: a node with such state refuses a wider
    configuration at prepare (node error 3, expected 16), so no block can index past its state. */
inline void throwIfTooManyChannels(const PrepareSpecs& ps)
{
    if (ps.numChannels > NumMaxChannels)
        scriptnode::Error::throwError(scriptnode::Error::ChannelMismatch, NumMaxChannels, ps.numChannels);
}

using VoiceIndexHandler = PolyHandler;
} // namespace snex::Types

namespace scriptnode
{
using PrepareSpecs = snex::Types::PrepareSpecs;
using ProcessDataDyn = snex::Types::ProcessDataDyn;
using NodeSpecs = snex::Types::PrepareSpecs;
using BlockData = snex::Types::ProcessDataDyn;
using PolyHandler = snex::Types::PolyHandler;
using snex::Types::NumMaxChannels;

template <int N>
using FrameType = snex::Types::span<float, N>;
} // namespace scriptnode
