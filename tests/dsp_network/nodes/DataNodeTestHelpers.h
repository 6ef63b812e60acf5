#pragma once

#include "ControlNodeTestHelpers.h"
#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <cmath>
#include <functional>

namespace scriptnode::test
{
/** Binds a data object to a node as a data slot does: a fresh view under the object's write lock. */
inline void bindData(OpaqueNode& n, mivo::ComplexDataUIBase* obj, int index = 0)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(obj->getDataLock());
    n.bindExternalData(snex::ExternalData(obj), index);
}

/** The callback of a node's parameter, looked up by id before a real-time guard starts (the
    lookup itself makes strings). */
inline parameter::callback callbackOf(const OpaqueNode& n, const juce::String& id)
{
    for (const auto& p : n.getParameterList())
        if (p.getId() == id)
            return p.callback;

    ADD_FAILURE() << "no parameter " << id;
    return {};
}

/** Keeps a node bound to an object: every redirect or content change rebinds it, as its slot would. */
struct Rebinder : public mivo::ComplexDataUIUpdaterBase::EventListener
{
    Rebinder(OpaqueNode& n, mivo::ComplexDataUIBase* o) : node(n), obj(o)
    {
        obj->addEventListener(this);
        bindData(node, obj);
    }

    ~Rebinder() override { obj->removeEventListener(this); }

    void onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        if (t == mivo::ComplexDataUIUpdaterBase::EventType::ContentRedirect)
            bindData(node, obj);
    }

    OpaqueNode& node;
    mivo::ComplexDataUIBase* obj;
};

/** Serves audio made in the test under any reference. */
struct MemoryAudioProvider : public mivo::MultiChannelAudioBuffer::DataProvider
{
    mivo::MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& referenceText) override
    {
        auto r = new mivo::MultiChannelAudioBuffer::SampleReference(true, referenceText);
        r->buffer.makeCopyOf(audio);
        r->sampleRate = sampleRate;
        r->loopRange = loop;
        return r;
    }

    juce::AudioSampleBuffer audio;
    double sampleRate = 44100.0;
    juce::Range<int> loop;
};

/** An audio-file object holding the given audio, loaded through a provider as files are. */
inline mivo::MultiChannelAudioBuffer::Ptr makeAudioFile(const juce::AudioSampleBuffer& audio, double sampleRate,
                                                        juce::Range<int> loop = {})
{
    mivo::MultiChannelAudioBuffer::Ptr b = new mivo::MultiChannelAudioBuffer();
    auto* p = new MemoryAudioProvider();
    p->audio.makeCopyOf(audio);
    p->sampleRate = sampleRate;
    p->loop = loop;
    b->setProvider(p);
    b->fromBase64String("{MEMORY}file.wav");
    return b;
}

/** Channel c holds f(c, i) at sample i. */
inline juce::AudioSampleBuffer makeAudio(int numChannels, int numSamples, const std::function<float(int, int)>& f)
{
    juce::AudioSampleBuffer b(numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, f(c, i));

    return b;
}

/** A ramp that tells the index of a sample: i / scale (plus an offset per channel). */
inline juce::AudioSampleBuffer indexRamp(int numChannels, int numSamples, float scale = 100000.0f)
{
    return makeAudio(numChannels, numSamples, [scale](int c, int i) { return (float) i / scale + (float) c; });
}

inline mivo::MivoEvent noteOn(int note, int velocity = 100, uint16_t eventId = 1)
{
    mivo::MivoEvent e(mivo::MivoEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity);
    e.setEventId(eventId);
    return e;
}

inline mivo::MivoEvent noteOff(int note, uint16_t eventId = 1)
{
    mivo::MivoEvent e(mivo::MivoEvent::Type::NoteOff, (uint8_t) note, 0);
    e.setEventId(eventId);
    return e;
}
} // namespace scriptnode::test
