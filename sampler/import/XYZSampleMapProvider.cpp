/*
 * Converts sample map trees to items with key, velocity and root data plus audio that is ready to
 * play. parseReference finds the map in a pool and picks a loader by its SaveMode;
 * convertSampleMap then makes one item per child, loads its audio and applies gain, pitch, trim
 * and loop. The loader must therefore be chosen before the conversion starts. Loaded records can
 * be shared between items, so an edit first replaces the item's record with a private copy. A
 * sample that is not found still yields a record, with the failure stored in its result.
 */
#include "sampler/import/XYZSampleMapProvider.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "controller/MainController.h"
#include "pools/PoolItemLoaders.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/SamplePropertyIds.h"
#include "codec/AudioFileChunkCheck.h"
#include "sampler/import/SfzImporter.h"
#include "sampler/streaming/MonolithInfo.h"

#include <cmath>

namespace mivo
{
namespace
{
using SampleReference = MultiChannelAudioBuffer::SampleReference;

// Gives a failed load the same shape as a good one: a record under the requested text, with the
// message in its result.
SampleReference::Ptr makeError (const juce::String& referenceText, const juce::String& error)
{
    SampleReference::Ptr r = new SampleReference (true, referenceText);
    r->r = juce::Result::fail (error);
    return r;
}

/** A private copy of the record, so that changing it leaves the pooled data and other items alone. */
SampleReference::Ptr copyOf (const SampleReference& source)
{
    SampleReference::Ptr c = new SampleReference (true, source.reference);
    c->buffer.makeCopyOf (source.buffer);
    c->r = source.r;
    c->loopRange = source.loopRange;
    c->sampleRate = source.sampleRate;
    return c;
}

int clampToMidi (int v)
{
    return juce::jlimit (0, 127, v);
}
} // namespace

//==============================================================================
XYZSampleMapProvider::Pools XYZSampleMapProvider::Pools::fromController (MainController& mc)
{
    Pools p;
    p.product = mc.getProductPoolCollection();

    // Without a handler both callbacks stay empty, which is why the lookups test them before
    // calling.
    if (auto* handler = mc.getExpansionHandlerIfCreated())
    {
        // Looked up at parse time: expansions come and go while the provider lives.
        juce::WeakReference<ExpansionHandler> weakHandler (handler);

        // Null means that the text names no expansion or the handler is gone; getPoolsForReference
        // then tries its next choice.
        p.forReference = [weakHandler] (const juce::String& text) -> PoolCollection* {
            if (auto* h = weakHandler.get())
                if (auto* e = h->getExpansionForWildcardReference (text))
                    return e->getPoolCollection();

            return nullptr;
        };

        p.current = [weakHandler]() -> PoolCollection* {
            if (auto* h = weakHandler.get())
                if (h->isEnabled())
                    if (auto* e = h->getCurrentExpansion())
                        return e->getPoolCollection();

            return nullptr;
        };
    }

    return p;
}

void XYZSampleMapProvider::attachToBuffer (MultiChannelAudioBuffer& buffer)
{
    // Pools that were passed in, or found by an earlier attach, are kept.
    if (pools.product != nullptr)
        return;

    // A provider made with empty pools gets them here, from the controller behind the buffer's own
    // loader. With another kind of loader the pools stay as they are.
    if (auto* loader = dynamic_cast<PooledAudioFileDataProvider*> (buffer.getProvider().get()))
        if (auto* mc = loader->getMainController())
            pools = Pools::fromController (*mc);
}

XYZSampleMapProvider::XYZSampleMapProvider (Pools p, XYZPool::Ptr pool) : XYZProviderBase (std::move (pool)), pools (std::move (p))
{
}

XYZSampleMapProvider::~XYZSampleMapProvider()
{
    // Weak references to this object must turn null before its members are destroyed.
    masterReference.clear();
}

namespace
{
XYZSampleMapProvider::EditorCreator& sampleMapEditorCreator()
{
    static XYZSampleMapProvider::EditorCreator c;
    return c;
}
} // namespace

void XYZSampleMapProvider::setEditorCreator (EditorCreator c)
{
    sampleMapEditorCreator() = std::move (c);
}

juce::Component* XYZSampleMapProvider::createProviderEditor()
{
    auto& c = sampleMapEditorCreator();
    return c ? c (*this) : nullptr;
}

// The expansion named in the text wins over the current expansion, and the product's pools come
// last. The result is null when none of the three exists.
PoolCollection* XYZSampleMapProvider::getPoolsForReference (const juce::String& referenceText) const
{
    if (pools.forReference)
        if (auto* p = pools.forReference (referenceText))
            return p;

    if (pools.current)
        if (auto* p = pools.current())
            return p;

    return pools.product;
}

juce::StringArray XYZSampleMapProvider::getSampleMapReferences() const
{
    // The list comes from a single collection: while an expansion is current, its maps are listed
    // instead of the product's, not together with them.
    auto* collection = pools.current ? pools.current() : nullptr;

    if (collection == nullptr)
        collection = pools.product;

    juce::StringArray references;

    if (auto* mapPool = collection != nullptr ? collection->getSampleMapPool() : nullptr)
        for (const auto& r : mapPool->getAllReferences())
            references.add (r.getReferenceString());

    return references;
}

bool XYZSampleMapProvider::parseReference (const juce::String& referenceText, XYZItemList& items)
{
    const auto wildcard = getWildcard();

    if (! referenceText.contains (wildcard))
        return false;

    // The pool is asked only for the part behind the wildcard, while the collection is chosen by
    // the full text, which may name an expansion.
    const auto ownReference = referenceText.fromFirstOccurrenceOf (wildcard, false, false);
    auto* collection = getPoolsForReference (referenceText);
    auto* mapPool = collection != nullptr ? collection->getSampleMapPool() : nullptr;

    if (mapPool == nullptr || ownReference.isEmpty())
        return false;

    auto entry = mapPool->loadFromReference (mapPool->createReference (ownReference, SubDirectoryType::SampleMaps), CacheWeak);
    auto* tree = entry.getData();

    if (tree == nullptr || ! tree->isValid())
        return false;

    // A copy: the items must not depend on the pool entry once the handle is released.
    const auto map = tree->createCopy();
    entry.clear();

    if (! map.hasType ("samplemap"))
        return false;

    // Made anew for each parse, so samples are not looked up through the loader of an earlier map.
    // SaveMode 2 reads from monolith files; another value, or none, reads single files.
    if ((int) map.getProperty ("SaveMode", 0) == 2)
        dataProvider = new MonolithDataProvider (collection, map);
    else
        dataProvider = new FileBasedDataProvider (collection);

    convertSampleMap (map, items);
    return true;
}

void XYZSampleMapProvider::convertSampleMap (const juce::ValueTree& sampleMap, XYZItemList& items)
{
    namespace sp = SamplePropertyIds;

    // Serves callers that convert a map without the parseReference above; a loader that is already
    // set is kept.
    if (dataProvider == nullptr)
        dataProvider = new FileBasedDataProvider (pools.product);

    for (const auto& sample : sampleMap)
    {
        const auto mapping = MlacMonolithInfo::readSampleMapping (sample);

        XYZItem item;
        const int loVel = clampToMidi (mapping.loVel), hiVel = clampToMidi (mapping.hiVel);
        const int loKey = clampToMidi (mapping.loKey), hiKey = clampToMidi (mapping.hiKey);
        // Upper limits become exclusive: keys 60 to 62 give { 60, 63 }, and the full span gives {
        // 0, 128 }. Reversed limits such as 72 to 60 give the empty range { 72, 72 } instead of a
        // negative length.
        item.velocityRange = { loVel, juce::jmax (loVel, hiVel + 1) };
        item.keyRange = { loKey, juce::jmax (loKey, hiKey + 1) };
        item.root = (double) clampToMidi (mapping.root);
        // 0 is "no group"; a hand-written map's negative group must not index anything.
        item.rrGroup = juce::jlimit (0, SfzImporter::maxRoundRobinGroups, (int) sample.getProperty (sp::RRGroup, 0));

        auto reference = sample.getProperty (sp::FileName).toString();

        // A sample without a file name of its own takes the name of its first child; further
        // children are not read.
        if (reference.isEmpty() && sample.getNumChildren() > 0)
            reference = sample.getChild (0).getProperty (sp::FileName).toString();

        item.data = loadCachedSample (reference);

        // Changed audio is a copy of the item's own; the pooled entry stays for other items.
        applySampleProperties (sample, item);
        // The item is added whether or not its audio loaded, so items match the map's children in
        // number and order.
        items.push_back (item);
    }
}

//==============================================================================
bool XYZSampleMapProvider::applySampleProperties (const juce::ValueTree& sample, XYZItem& item)
{
    namespace sp = SamplePropertyIds;

    if (item.data == nullptr)
        return false;

    // Lets gain, trim and loop work on one shared copy; an item that needs none of them keeps the
    // pooled record.
    bool owned = false;

    auto ownData = [&]() -> SampleReference& {
        if (! owned)
        {
            item.data = copyOf (*item.data);
            owned = true;
        }

        return *item.data;
    };

    // Refers to the record held at this point. Once ownData has replaced item.data this reference
    // may dangle, so both sizes are copied out now and later steps go through ownData.
    const auto& audio = item.data->buffer;
    const int numChannels = audio.getNumChannels();
    const int n = audio.getNumSamples();
    bool changed = false;

    // Gain: normalisation, volume, pan.
    float gainL = 1.0f, gainR = 1.0f;
    const auto peak = (double) sample.getProperty (sp::NormalizedPeak, 0.0);

    // The peak is a plain factor, not decibels: 0.5 halves both sides. Zero counts as not set.
    if (peak != 0.0 && std::isfinite (peak))
        gainL = gainR = (float) peak;

    const auto volume = (double) sample.getProperty (sp::Volume, 0.0);

    if (volume != 0.0)
    {
        // Decibels to a factor: 20 gives 10 and -6 gives about 0.5. Values of -100 or less are
        // silent, and anything above 100 counts as 100.
        const auto g = volume > -100.0 ? (float) std::pow (10.0, juce::jmin (volume, 100.0) * 0.05) : 0.0f;
        gainL *= g;
        gainR *= g;
    }

    const auto pan = (float) sample.getProperty (sp::Pan, 0.0f);

    // One channel has no image to place: it takes the common gain only.
    if (pan != 0.0f && numChannels >= 2 && std::isfinite (pan))
    {
        const float q = juce::jlimit (-1.0f, 1.0f, pan / 100.0f);
        // Maps -100..100 to an angle from 0 to a quarter turn, so the summed power of both sides
        // stays constant; the root of two brings the centre back to 1. A pan of 50 gives q = 0.5
        // and factors of about 0.54 left and 1.31 right.
        const float a = (q + 1.0f) * 3.1415927f * 0.25f;
        gainL *= std::cos (a) * 1.4142135f;
        gainR *= std::sin (a) * 1.4142135f;
    }

    if ((gainL != 1.0f || gainR != 1.0f) && numChannels > 0 && n > 0)
    {
        auto& b = ownData().buffer;
        b.applyGain (0, 0, n, gainL);

        if (numChannels >= 2)
            b.applyGain (1, 0, n, gainR);

        changed = true;
    }

    const auto pitch = (double) sample.getProperty (sp::Pitch, 0.0);

    // Hundredths of a semitone: a pitch of 50 moves root 60 to 59.5, which puts every key half a
    // semitone further above it. The audio is untouched, so no copy is needed.
    if (pitch != 0.0 && std::isfinite (pitch))
        item.root -= pitch / 100.0;

    // The used range and the loop inside it, kept within the audio.
    const int start = juce::jlimit (0, n, (int) sample.getProperty (sp::SampleStart, 0));
    // A missing SampleEnd reads as 0 and is lifted to start. The equal pair then means that
    // nothing is trimmed.
    const int end = juce::jlimit (start, n, (int) sample.getProperty (sp::SampleEnd, 0));
    const int loopStartProperty = (int) sample.getProperty (sp::LoopStart, 0);
    const int loopEndProperty = (int) sample.getProperty (sp::LoopEnd, 0);

    int loopStart = juce::jmax (loopStartProperty, start);
    // With a used range of 100 to 900, loop points 50 and 2000 become 100 and 900. A loop end
    // before its start, such as 500 and 300, collapses to 500 and 500, which the loop step below
    // skips.
    int loopEnd = juce::jmax (loopStart, juce::jmin (end, juce::jmax (loopStartProperty, loopEndProperty)));

    if (start != end && (start != 0 || end != n))
    {
        auto& data = ownData();
        juce::AudioSampleBuffer trimmed (numChannels, end - start);

        for (int c = 0; c < numChannels; ++c)
            trimmed.copyFrom (c, 0, data.buffer, c, start, end - start);

        data.buffer = std::move (trimmed);
        // Loop points count from the new first sample: after a trim to 100..900, a loop of 100 to
        // 900 becomes 0 to 800.
        loopStart -= start;
        loopEnd -= start;
        changed = true;
    }

    if ((bool) sample.getProperty (sp::LoopEnabled, false) && loopStart != loopEnd)
    {
        // The loop range is part of the record, so even a loop without a crossfade needs the
        // private copy, although changed then stays false.
        auto& data = ownData();
        data.loopRange = { loopStart, loopEnd };

        const int crossfadeProperty = (int) sample.getProperty (sp::LoopXFade, 0);

        if (crossfadeProperty != 0)
            changed = true;

        // The fade reads before the loop start and writes inside the loop: never more than either holds.
        const int length = data.buffer.getNumSamples();
        loopEnd = juce::jmin (loopEnd, length);
        // With a loop of 200 to 1000 and a requested fade of 500, only 200 samples lie before the
        // loop, so x is 200. A loop that starts at 0 gets no fade.
        const int x = juce::jmin (crossfadeProperty, loopStart, loopEnd - loopStart);

        if (x >= 1)
        {
            juce::AudioSampleBuffer fadeIn (data.buffer.getNumChannels(), x);

            for (int c = 0; c < data.buffer.getNumChannels(); ++c)
            {
                // In that example samples 0 to 199 fade in over 800 to 999 while the old ending
                // fades out, so the jump back to 200 continues the sound just mixed in. As x never
                // exceeds the loop length, the part read and the part written do not overlap.
                fadeIn.copyFrom (c, 0, data.buffer, c, loopStart - x, x);
                fadeIn.applyGainRamp (c, 0, x, 0.0f, 1.0f);
                data.buffer.applyGainRamp (c, loopEnd - x, x, 1.0f, 0.0f);
                data.buffer.addFrom (c, loopEnd - x, fadeIn, c, 0, x);
            }
        }
    }

    return changed;
}

//==============================================================================
XYZSampleMapProvider::SampleReference::Ptr XYZSampleMapProvider::loadWholeFile (juce::AudioFormatManager& formats,
                                                                                const juce::File& file,
                                                                                const juce::String& referenceText)
{
    if (! file.existsAsFile())
        return makeError (referenceText, referenceText + " not found");

    if (auto check = AudioFileChunkCheck::check (file); check.failed())
        return makeError (referenceText, referenceText + ": " + check.getErrorMessage());

    // Length and channels are checked before anything is allocated for the audio.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return makeError (referenceText, referenceText + ": no audio format can read this file");

    // Multiplied in 64 bits so that a huge length cannot wrap below the limit; a negative length
    // counts as 0.
    if ((juce::int64) reader->numChannels * juce::jmax ((juce::int64) 0, reader->lengthInSamples) > maxSamplesPerItem)
        return makeError (referenceText, referenceText + ": the sample is too long to load whole");

    // This reader served only to check the size; loadAudio gets a fresh stream of its own.
    reader.reset();

    SampleReference::Ptr record = new SampleReference (true, referenceText);
    juce::var metadata;

    if (auto result = PoolHelpers::loadAudio (formats, file.createInputStream(), record->buffer, metadata); result.failed())
        return makeError (referenceText, referenceText + ": " + result.getErrorMessage());

    record->sampleRate = (double) metadata.getProperty ("SampleRate", 0.0);
    record->loopRange = PoolHelpers::getLoopRange (metadata, record->buffer.getNumSamples());
    return record;
}

//==============================================================================
XYZSampleMapProvider::FileBasedDataProvider::FileBasedDataProvider (PoolCollection* p) : pools (p)
{
    CheckedFlacAudioFormat::registerBasicFormats(formats);
}

XYZSampleMapProvider::SampleReference::Ptr XYZSampleMapProvider::FileBasedDataProvider::loadReference (const juce::String& referenceText)
{
    auto* collection = pools.get();
    auto* pool = collection != nullptr ? collection->getSampleMapPool() : nullptr;

    if (pool == nullptr)
        return makeError (referenceText, referenceText + " not found");

    // The map pool only resolves the text to a file in the samples folder; the audio itself is
    // read straight from disk.
    const auto reference = pool->createReference (referenceText, SubDirectoryType::Samples);

    if (! reference.isValid() || reference.getFile() == juce::File())
        return makeError (referenceText, referenceText + " not found");

    return loadWholeFile (formats, reference.getFile(), referenceText);
}

//==============================================================================
XYZSampleMapProvider::MonolithDataProvider::MonolithDataProvider (PoolCollection* collection, const juce::ValueTree& map)
    : sampleMap (map)
{
    // Both error types are caught here, so a map whose monolith fails to open still converts:
    // monolith stays null and each loadReference answers with a "not found" record.
    try
    {
        MonolithFileReference files (sampleMap);

        if (collection != nullptr)
            if (auto* handler = collection->getParentHandler())
                files.sampleRoots.addIfNotAlreadyThere (handler->getSubDirectory (SubDirectoryType::Samples));

        const auto all = files.getAllFiles();

        if (all.isEmpty())
        {
            openError = "No monolith files found";
            return;
        }

        monolith = new MlacMonolithInfo (all);
        monolith->fillMetadataInfo (sampleMap);
    }
    catch (const juce::Result& r)
    {
        // The error may come from fillMetadataInfo, after the object was made; dropping it keeps
        // loadReference from using half-filled data.
        monolith = nullptr;
        openError = r.getErrorMessage();
    }
    catch (const SampleLoadingError& e)
    {
        monolith = nullptr;
        openError = e.fileName + ": " + e.errorDescription;
    }
}

XYZSampleMapProvider::MonolithDataProvider::~MonolithDataProvider() = default;

XYZSampleMapProvider::SampleReference::Ptr XYZSampleMapProvider::MonolithDataProvider::loadReference (const juce::String& referenceText)
{
    if (monolith == nullptr)
        return makeError (referenceText, referenceText + " not found");

    for (int i = 0; i < monolith->getNumSamples(); ++i)
    {
        // Names are compared exactly, and the first match decides the result.
        if (monolith->getFileName (0, i) != referenceText)
            continue;

        SampleReference::Ptr record = new SampleReference (true, referenceText);
        record->sampleRate = monolith->getMonolithSampleRate (i);

        std::unique_ptr<juce::AudioFormatReader> reader (monolith->createPreviewReader (i, 0));

        if (reader == nullptr)
            return record;

        const auto length = juce::jmax ((juce::int64) 0, reader->lengthInSamples);

        // Checked before the length is narrowed to int and the buffer is allocated.
        if ((juce::int64) reader->numChannels * length > maxSamplesPerItem)
            return makeError (referenceText, referenceText + ": the sample is too long to load whole");

        record->buffer.setSize ((int) reader->numChannels, (int) length);
        reader->read (&record->buffer, 0, (int) length, 0, true, true);
        return record;
    }

    return makeError (referenceText, referenceText + " not found");
}
} // namespace mivo
