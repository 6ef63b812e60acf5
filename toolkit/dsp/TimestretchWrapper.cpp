/*
 * Gives a player one time-stretch engine at a time, either made here by setEngine() or borrowed
 * from a shared pool for a note. The lock guards the engine: configuring calls wait for it, while
 * the calls made during playback only try it and do without the engine when it is busy. With a
 * pool, setEngine() records the wish, borrowEngine() fetches an engine, and skipLatency() and
 * process() then run it until returnEngine(). hasEngine mirrors whether an engine is held.
 */
#include "toolkit/dsp/TimestretchWrapper.h"

#include "toolkit/LibraryStubs.h"

namespace mivo
{
timestretch_wrapper::timestretch_wrapper (bool enabled)
{
    // The built-in engines are asked first without a stored factory: a sampler makes a wrapper per
    // voice, and each list of one factory would hold room for eight.
    setEngine (enabled, {});
}

timestretch_wrapper::~timestretch_wrapper()
{
    const juce::ScopedLock sl (lock);

    if (pool != nullptr && engine != nullptr)
        pool->giveBack (std::move (engine));

    // Deletes an engine made by setEngine(); one lent by the pool has already been moved out
    // above.
    engine.reset();
}

std::unique_ptr<timestretch_engine_base> timestretch_wrapper::createBuiltInEngine (const juce::Identifier& id)
{
    // Rubber Band is loaded with the first engine (off the audio thread, where engines are made); without
    // it there is no built-in engine and the caller plays unstretched.
    if (rubberband_stretcher::matchesId (id) && LibraryStubs::load (mivo_stubs_rubberband).isEmpty())
        return std::make_unique<rubberband_stretcher>();

    return nullptr;
}

void timestretch_wrapper::registerEngine (const Factory& f)
{
    factories.add (f);
}

void timestretch_wrapper::setEngine (bool enabled, const juce::Identifier& preferredId)
{
    if (pool != nullptr)
    {
        // The pool's engines are lent per note: only the wish is kept, and a held engine goes back when off.
        wantsEngine.store (enabled);

        // The wish is cleared before the lock is taken, so a borrowEngine() that gets the lock
        // after this one finds it off and takes nothing.
        if (! enabled)
        {
            const juce::ScopedLock sl (lock);

            if (engine != nullptr)
                pool->giveBack (std::move (engine));

            hasEngine.store (false);
        }

        return;
    }

    auto id = preferredId.isValid() && preferredId.toString().isNotEmpty() ? preferredId : getDefaultEngineId();

    // Nothing to do when the on/off state already fits and the held engine answers to the id. Both
    // Rubber Band ids count as one engine, so asking for the legacy id does not rebuild it.
    if ((engine != nullptr) == enabled && (engine == nullptr || engine->getEngineId() == id
                                           || (rubberband_stretcher::matchesId (id) && rubberband_stretcher::matchesId (engine->getEngineId()))))
        return;

    // Declared outside the locked scope so that the replaced engine is deleted after the lock is
    // released, which keeps the time short in which process() finds it busy.
    std::unique_ptr<timestretch_engine_base> old;

    {
        const juce::ScopedLock sl (lock);

        if (enabled)
        {
            auto create = [this] (const juce::Identifier& engineId) -> std::unique_ptr<timestretch_engine_base>
            {
                if (auto e = createBuiltInEngine (engineId))
                    return e;

                // Registered factories are asked in the order they were added, and the first one
                // to return an engine wins.
                for (auto& f : factories)
                    if (auto e = f (engineId))
                        return e;

                return nullptr;
            };

            if (auto e = create (id))
            {
                old = std::move (engine);
                engine = std::move (e);
            }

            // Reached with no engine only if the wanted id could not be made and none was held
            // before. An engine already held stays in use when the new id is unknown.
            if (engine == nullptr && id != getDefaultEngineId())
                engine = create (getDefaultEngineId());

            if (engine != nullptr)
            {
                if (numChannels != 0 && sampleRate != 0.0)
                    engine->configure (numChannels, sampleRate);

                engine->reset();
            }
        }
        else
        {
            old = std::move (engine);
        }

        hasEngine.store (engine != nullptr);
    }
}

// Swaps the source of engines. A held engine goes back to the old pool before the pointer changes,
// because that pool counts it. The wish is cleared too, so setEngine (true) has to follow before
// borrowEngine() can take from the new pool.
void timestretch_wrapper::setEnginePool (std::shared_ptr<timestretch_engine_pool> newPool)
{
    if (newPool == pool)
        return;

    std::unique_ptr<timestretch_engine_base> old;
    const juce::ScopedLock sl (lock);

    if (pool != nullptr && engine != nullptr)
        pool->giveBack (std::move (engine));

    old = std::move (engine);
    hasEngine.store (false);
    wantsEngine.store (false);
    pool = std::move (newPool);
}

// True means an engine is held, whether just taken, kept from before or made without a pool. False
// also covers a busy lock and a pool with none ready.
bool timestretch_wrapper::borrowEngine() noexcept
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false;

    if (pool != nullptr && engine == nullptr && wantsEngine.load())
    {
        engine = pool->take();
        hasEngine.store (engine != nullptr);
    }

    return engine != nullptr;
}

void timestretch_wrapper::returnEngine() noexcept
{
    const juce::ScopedTryLock sl (lock);

    // Without a pool the engine belongs to this wrapper and stays. If the lock is busy the engine
    // also stays, and a later borrowEngine() finds it still held.
    if (sl.isLocked() && pool != nullptr && engine != nullptr)
    {
        pool->giveBack (std::move (engine));
        hasEngine.store (false);
    }
}

void timestretch_wrapper::prepare (int newNumChannels, double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    // An unchanged layout returns here, so a sounding engine is neither configured nor reset.
    if (newNumChannels == numChannels && newSampleRate == sampleRate)
        return;

    numChannels = newNumChannels;
    sampleRate = newSampleRate;

    // The pre-roll's scratch output: one chunk at the smallest ratio.
    preRollLength = (int) std::ceil (preRollChunk / minimumRatio) + 1;
    // Two channels back to back, the second starting at preRollLength.
    preRollScratch.allocate ((size_t) (2 * preRollLength), true);

    if (engine != nullptr && numChannels > 0 && sampleRate > 0.0)
    {
        engine->configure (numChannels, sampleRate);
        engine->reset();
    }
}

void timestretch_wrapper::reset()
{
    const juce::ScopedLock sl (lock);

    if (engine != nullptr)
        engine->reset();
}

bool timestretch_wrapper::tryReset()
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || engine == nullptr)
        return false;

    engine->reset();
    return true;
}

// The memory is borrowed, not owned, and must outlive its use in process(). It is split into two
// halves: 1024 floats give 512 per channel. A ratio of 1 drops the pointers.
void timestretch_wrapper::setResampleRatio (double ratio, float* memory, int numFloats)
{
    if (ratio == resampleRatio)
        return;

    resampleRatio = ratio;

    const bool refers = ratio != 1.0 && memory != nullptr;
    resampleLength = refers ? juce::jmax (0, numFloats / 2) : 0;
    resampleChannels[0] = refers ? memory : nullptr;
    resampleChannels[1] = refers ? memory + resampleLength : nullptr;
}

void timestretch_wrapper::process (const float* const* input, int numInput, float* const* output, int numOutput)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked() || engine == nullptr)
        return;

    // If the memory is too short for numOutput samples, the engine writes straight to the output
    // and no resampling happens.
    const bool resampling = resampleRatio != 1.0 && resampleChannels[0] != nullptr && resampleLength >= numOutput;
    float* targets[2] = { output[0], output[1] };

    if (resampling)
    {
        targets[0] = resampleChannels[0];
        targets[1] = resampleChannels[1];
    }

    engine->process (input, numInput, targets, numOutput);

    if (! resampling)
        return;

    // numOutput counts the engine's samples, not those written: 512 at ratio 2 leave 256, and at
    // ratio 0.5 they become 1024, for which the output needs room.
    const int n = (int) std::nearbyint ((double) numOutput / resampleRatio);

    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
    {
        const float* src = resampleChannels[c];
        float* dst = output[c];
        double p = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const int idx = (int) p;
            const float f = (float) (p - idx);
            // Linear interpolation, with both indices held at the last sample. With 512 samples at
            // ratio 0.5 the last position is 511.5, whose right neighbour 512 is read as 511.
            dst[i] = (1.0f - f) * src[juce::jmin (idx, numOutput - 1)] + f * src[juce::jmin (idx + 1, numOutput - 1)];
            p += resampleRatio;
        }
    }
}

// Feeds the engine its latency's worth of input at the start of a note and returns how many input
// samples that used. The ratio is input per output.
double timestretch_wrapper::skipLatency (const float* const* input, double ratio, int numAvailable)
{
    const juce::ScopedTryLock sl (lock);

    // Unprepared there is no scratch output to run the pre-roll into.
    if (! sl.isLocked() || engine == nullptr || ! (ratio > 0.0) || preRollLength == 0)
        return 0.0;

    // The scratch is sized for this smallest ratio, so chunk / ratio fits in it.
    ratio = juce::jmax (minimumRatio, ratio);
    engine->reset();

    int remaining = juce::jmin (numAvailable, (int) std::nearbyint (engine->getLatency (ratio)));
    int consumed = 0;
    engine->setEnableOutput (false);

    float* scratch[2] = { preRollScratch.get(), preRollScratch.get() + preRollLength };

    while (remaining > 0)
    {
        const int chunk = juce::jmin (remaining, (int) preRollChunk);
        const int outCount = juce::jmin ((int) (chunk / ratio), preRollLength);
        const float* in[2] = { input[0] + consumed, input[1] + consumed };
        // At least one output is requested, since 3 inputs at ratio 4 would round down to 0 and
        // give the engine a stretch ratio of zero.
        engine->process (in, chunk, scratch, juce::jmax (1, outCount));
        consumed += chunk;

        if (consumed >= preRollOutputStart)
            engine->setEnableOutput (true);

        remaining -= chunk;
    }

    // A short pre-roll can end before preRollOutputStart, and the output would then stay off for
    // the note itself.
    engine->setEnableOutput (true);
    return (double) consumed;
}

// The audio thread calls these while another thread may configure the engine, which rebuilds the library's
// stretcher: without the lock the two met inside the library and freed its buffers twice.
void timestretch_wrapper::setTransposeSemitones (double semitones, double tonality)
{
    const juce::ScopedTryLock sl (lock);

    if (sl.isLocked() && engine != nullptr)
        engine->setTransposeSemitones (semitones, tonality);
}

// The factor is not stored here, so it reaches only the engine held now; set it after
// borrowEngine().
void timestretch_wrapper::setTransposeFactor (double factor, double tonality)
{
    const juce::ScopedTryLock sl (lock);

    if (sl.isLocked() && engine != nullptr)
        engine->setTransposeFactor (factor, tonality);
}

double timestretch_wrapper::getLatency (double ratio) const
{
    const juce::ScopedTryLock sl (lock);
    // Zero can also mean that the lock was busy or no engine is held.
    return sl.isLocked() && engine != nullptr ? engine->getLatency (ratio) : 0.0;
}
} // namespace mivo
