// Input: mode byte, then a sample file a sample map names (any file of the user's sample folder).
// Mode value mod 4 names it ".wav", ".aif", ".flac" or ".ogg". A streaming sound opens it as the
// sampler does, preloads its start, loops over it and streams blocks past the preload the way a
// voice asks for them, then reads it through its preview reader.

#include "FuzzSupport.h"

#include "codec/SampleBuffer.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/streaming/StreamingSamplerSoundPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    static const char* extensions[] = { ".wav", ".aif", ".flac", ".ogg" };
    ScopedRunFolder run;
    const auto file = run.folder.getChildFile(juce::String("sample") + extensions[input.mode % 4]);
    writeFile(file, input.data, input.size);

    StreamingSamplerSoundPool pool;
    {
        StreamingSamplerSound::Ptr sound = new StreamingSamplerSound(file.getFullPathName(), &pool);
        sound->checkFileReference();
        sound->setPreloadSize(2048, true);
        const auto length = sound->getSampleLength();

        if (length > 0)
        {
            SampleBuffer target(true, 2, 1024);
            sound->increaseVoiceCount();

            for (const int uptime : { 0, 1500, 2048, juce::jmax(0, length - 300) })
                sound->fillSampleBuffer(target, 1024, uptime);

            if (length > 100)
            {
                sound->setLoopEnabled(true);
                sound->setLoopEnd(length - 10);
                sound->setLoopStart(length / 3);
                sound->fillSampleBuffer(target, 1024, length / 2);
            }

            sound->decreaseVoiceCount();

            if (std::unique_ptr<juce::AudioFormatReader> preview(sound->createReaderForPreview()); preview != nullptr)
            {
                juce::AudioBuffer<float> buffer(2, 512);
                preview->read(&buffer, 0, 512, 0, true, true);
                preview->read(&buffer, 0, 512, juce::jmax((juce::int64) 0, preview->lengthInSamples - 200), true, true);
            }
        }
    }

    dispatchPendingMessages();
    return 0;
}
