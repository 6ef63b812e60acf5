#include "dsp_network/core/PolyHandler.h"

#include "toolkit/ReadWriteSpinLock.h"

#include <thread>

namespace snex::Types
{
int64_t PolyHandler::getCurrentThreadId() noexcept
{
    return (int64_t) mivo::ReadWriteSpinLock::getCurrentThreadId();
}

void PolyHandler::sendVoiceResetMessage() const
{
    const auto v = getVoiceIndex();

    if (v < 0)
        return;

    if (auto* r = voiceResetter.get())
        r->resetVoice(false, v);
}

PolyHandler::ScopedAllVoiceSetter::ScopedAllVoiceSetter(PolyHandler* h) noexcept : handler(h)
{
    if (handler == nullptr)
        return;

    id = getCurrentThreadId();

    // Parameter calls under the mark are short: a bounded wait, then go on unmarked rather than
    // stall the caller (which may be the audio thread).
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        int64_t expected = 0;

        if (handler->allVoiceThread.compare_exchange_strong(expected, id))
        {
            owns = true;
            return;
        }

        if (expected == id)
            return;

        if (attempt < 50)
            continue;

        std::this_thread::yield();
    }
}

PolyHandler::ScopedAllVoiceSetter::~ScopedAllVoiceSetter()
{
    if (! owns)
        return;

    auto expected = id;
    handler->allVoiceThread.compare_exchange_strong(expected, 0);
}
} // namespace snex::Types
