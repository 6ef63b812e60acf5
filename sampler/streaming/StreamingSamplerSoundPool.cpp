/*
 * Fills the pool's format manager at construction, before any sound can use it.
 */
#include "sampler/streaming/StreamingSamplerSoundPool.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacAudioFormat.h"

namespace mivo
{
StreamingSamplerSoundPool::StreamingSamplerSoundPool()
{
    CheckedFlacAudioFormat::registerBasicFormats (afm);
    // The manager owns and deletes the format; false leaves the default format unchanged.
    afm.registerFormat (new mlac::MivoLosslessAudioFormat(), false);
}
} // namespace mivo
