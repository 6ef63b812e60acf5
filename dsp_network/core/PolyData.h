#pragma once

#include "dsp_network/core/PolyHandler.h"
#include "toolkit/RelaxedValue.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace scriptnode
{
/** A parameter value that the audio thread and the message thread may both write (a connection
    sends from the audio thread while a rebuild re-sends the last value): the toolkit's relaxed
    value, copyable so it can sit in a PolyData. */
template <typename T>
using relaxed_value = mivo::RelaxedValue<T>;

/** Per-voice state of a node: one element for a one-voice node, 256 for a polyphonic one.

    Callbacks resolve the voice through the network's handler: while a voice renders only that
    voice's element is touched; from the all-voices thread, or before prepare, every element is.
    A one-voice instance always uses its single element and never asks the handler.
*/
template <typename T, int NumVoices>
class PolyData
{
public:
    static_assert(NumVoices == 1 || NumVoices == snex::Types::PolyHandler::NumVoices, "1 or 256 voices");

    static constexpr bool isPolyphonic() noexcept { return NumVoices > 1; }
    static constexpr int getNumVoices() noexcept { return NumVoices; }

    PolyData() = default;

    explicit PolyData(const T& initialValue)
    {
        for (auto& e : data)
            e = initialValue;
    }

    PolyData(const PolyData& other) : handler(other.handler), lastVoiceIndex(other.getLastVoiceIndex())
    {
        std::copy(std::begin(other.data), std::end(other.data), std::begin(data));
    }

    PolyData& operator=(const PolyData& other)
    {
        handler = other.handler;
        lastVoiceIndex.store(other.getLastVoiceIndex(), std::memory_order_relaxed);
        std::copy(std::begin(other.data), std::end(other.data), std::begin(data));
        return *this;
    }

    /** Binds the network's handler (the specs' voice index). */
    void prepare(const PrepareSpecs& ps) noexcept { handler = ps.voiceIndex; }
    void setHandler(snex::Types::PolyHandler* h) noexcept { handler = h; }
    snex::Types::PolyHandler* getHandler() const noexcept { return handler; }

    /** The voice the calling thread addresses: -1 for all voices, else the voice (0 for mono). */
    int getVoiceIndex() const noexcept
    {
        if constexpr (NumVoices == 1)
            return 0;
        else
            return handler != nullptr ? handler->getVoiceIndex() : -1;
    }

    /** The element of the current voice (the first one when all voices are addressed). */
    T& get() noexcept
    {
        const auto v = resolve();
        return data[std::max(v, 0)];
    }

    const T& get() const noexcept { return data[std::max(getVoiceIndex(), 0)]; }

    T& currentVoiceSlot() noexcept { return get(); }

    /** The first and one-past-the-last element of the voices in scope. */
    T* begin() noexcept { return data + std::max(resolve(), 0); }

    T* end() noexcept
    {
        const auto v = getVoiceIndex();
        return v < 0 ? data + NumVoices : data + v + 1;
    }

    /** Direct access to one voice's element, for tests and displays. */
    T& getVoice(int index) noexcept { return data[index]; }
    const T& getVoice(int index) const noexcept { return data[index]; }

    /** Writes the value into every element, whatever the scope. */
    void setAll(const T& value)
    {
        for (auto& e : data)
            e = value;
    }

    /** The voice index resolved by the last access; always 0 for a one-voice instance, which
        never asks the handler (its accesses run per frame and store nothing). */
    int getLastVoiceIndex() const noexcept
    {
        if constexpr (NumVoices == 1)
            return 0;
        else
            return lastVoiceIndex.load(std::memory_order_relaxed);
    }

private:
    int resolve() noexcept
    {
        const auto v = getVoiceIndex();

        if constexpr (NumVoices > 1)
            lastVoiceIndex.store(v, std::memory_order_relaxed);

        return v;
    }

    snex::Types::PolyHandler* handler = nullptr;
    // Resolved by the audio thread and by parameter threads alike.
    std::atomic<int> lastVoiceIndex { -1 };
    T data[NumVoices] {};
};
} // namespace scriptnode

namespace snex::Types
{
template <typename T, int NumVoices>
using PolyData = scriptnode::PolyData<T, NumVoices>;
}
