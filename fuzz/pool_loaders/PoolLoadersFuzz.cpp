// Input: mode byte, then a file a pool loads from a product's, an expansion's or a user's folder.
// The mode byte picks the loader: text when bit 7 is set, else by its value mod 4 in the order
// of the pools: 0 audio file (WAV, AIFF, FLAC, Ogg, mlac), 1 image (PNG, JPEG, GIF), 2 sample
// map (XML), 3 MIDI file.

#include "FuzzSupport.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacAudioFormat.h"
#include "pools/PoolItemLoaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);

    // Pools read these from files in their folders.
    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("input.dat");
    writeFile(file, input.data, input.size);
    auto stream = std::make_unique<juce::FileInputStream>(file);

    if (! stream->openedOk())
        return 0;

    juce::var metadata;

    switch ((input.mode & 0x80) != 0 ? 4 : input.mode % 4)
    {
        case 0:
        {
            // The formats the audio-file pool registers.
            auto& formats = fuzz::getSharedAudioFormats();

            if (formats.getNumKnownFormats() == 0)
            {
                mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);
                formats.registerFormat(new mlac::MivoLosslessAudioFormat(), false);
            }

            juce::AudioBuffer<float> buffer;
            PoolHelpers::loadAudio(formats, std::move(stream), buffer, metadata);
            PoolHelpers::getLoopRange(metadata, buffer.getNumSamples());
            break;
        }
        case 1:
        {
            juce::Image image;
            PoolHelpers::loadImage(std::move(stream), 1, image, metadata);
            break;
        }
        case 2:
        {
            juce::ValueTree tree;
            PoolHelpers::loadSampleMap(std::move(stream), tree, metadata);
            break;
        }
        case 3:
        {
            SharedFileReference<juce::MidiFile> midi;
            PoolHelpers::loadMidiFile(std::move(stream), midi, metadata);
            break;
        }
        default:
        {
            SharedFileReference<juce::String> text;
            PoolHelpers::loadText(std::move(stream), text, metadata);
            break;
        }
    }

    return 0;
}
