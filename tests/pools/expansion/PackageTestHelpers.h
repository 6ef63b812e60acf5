#pragma once

#include "codec/MlacArchiver.h"
#include "pools/expansion/ExpansionPackage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mivo::test::expansions
{
/** The words of an mlac file, channel after channel; empty when it cannot be read. */
inline std::vector<int> wordsOf(const juce::File& mlacFile)
{
    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(mlacFile.createInputStream().release(), true));
    std::vector<int> words;

    if (reader == nullptr)
        return words;

    juce::AudioBuffer<float> b((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            words.push_back(juce::roundToInt(b.getSample(c, i) * 32767.0f));

    return words;
}

/** A monolith of sines, as the expansion tools write one. */
inline void writeMonolith(const juce::File& file, int numChannels, int numFrames)
{
    juce::AudioBuffer<float> audio(numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            audio.setSample(c, i, 0.5f * (float) std::sin(0.01 * (c + 1) * i));

    file.getParentDirectory().createDirectory();
    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(new juce::FileOutputStream(file), 44100.0,
                                                                      (unsigned int) numChannels, 16, {}, 0));
    ASSERT_NE(w, nullptr);
    w->writeFromAudioSampleBuffer(audio, 0, numFrames);
}

/** A folder expansion as a developer has it before packing: info, a sample map, an image, a
    stereo and a mono monolith and a wavetable file. */
inline void writeSourceExpansion(const juce::File& root, const juce::String& name)
{
    const auto write = [&root](const juce::String& path, const juce::String& text)
    {
        const auto f = root.getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
    };

    write("expansion_info.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + name + "\" Version=\"1.2.0\"/>\n");
    write("SampleMaps/Keys.xml", "<samplemap ID=\"Keys\" SaveMode=\"2\"/>");
    write("Images/Logo/logo.png", "PNGBYTES");
    write("Samples/wavetables.mwm", "TABLES");
    writeMonolith(root.getChildFile("Samples/Keys.ch1"), 2, 3000);
    writeMonolith(root.getChildFile("Samples/Keys.ch2"), 1, 1000);
}

/** Packs the expansion folder into the archive with the product's metadata. */
inline juce::File writePackage(const juce::File& root, const juce::File& archive,
                               juce::int64 partSize = 1048576000)
{
    archive.getParentDirectory().createDirectory();
    auto* meta = new juce::DynamicObject();
    meta->setProperty("Name", "Orvandel Lumivex");
    meta->setProperty("BitDepth", 24);
    const auto r = ExpansionPackage::write(root, archive, juce::var(meta), partSize);
    EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    return archive;
}
} // namespace mivo::test::expansions
