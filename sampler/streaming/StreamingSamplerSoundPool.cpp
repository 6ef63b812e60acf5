#include "sampler/streaming/StreamingSamplerSoundPool.h"

#include "codec/MlacAudioFormat.h"

namespace mivo
{
StreamingSamplerSoundPool::StreamingSamplerSoundPool()
{
    afm.registerBasicFormats();
    afm.registerFormat (new mlac::MivoLosslessAudioFormat(), false);
}
} // namespace mivo
