/*
 * Captures incoming audio into a fixed-length buffer and loads it into the bound audio file once
 * it is full. The audio side runs record, which moves the state from Recording to Finished and
 * raises flushPending; the timer then calls updateOnMessageThread, which copies the buffer out and
 * returns the state to Idle. Resizing goes through the same timer, and the lock keeps record away
 * from a buffer that is being swapped.
 */
#include "dsp_network/nodes/file/RecorderNode.h"

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

namespace scriptnode::core
{
recorder::~recorder()
{
    // The timer goes first: it calls back into this object.
    updater.reset();
}

void recorder::setExternalData(const snex::ExternalData& d, int)
{
    // The timer is created once, from the first data object that offers an updater, and is kept
    // when other data is bound later.
    if (updater == nullptr && d.obj != nullptr)
        if (auto* u = d.obj->getUpdater())
            updater = std::make_unique<InternalUpdater>(*this, u);

    // Multi-sample sources cannot take a recording.
    if (auto* b = dynamic_cast<mivo::MultiChannelAudioBuffer*>(d.obj))
    {
        b->deactivateXYZProvider("SampleMap");
        b->deactivateXYZProvider("SFZ");
    }

    audioFile = d;
}

void recorder::prepare(PrepareSpecs ps)
{
    sampleRate = ps.sampleRate;
    numChannels = ps.numChannels;

    if (updater != nullptr)
        resizePending = true;
}

void recorder::setState(void* obj, double v)
{
    auto& r = *static_cast<recorder*>(obj);
    const bool on = v > 0.5;

    // A finished recording waits for its hand-over; until then the buffer belongs to the copy.
    const auto current = r.state.load();

    if (current == Finished || (current == Recording) == on)
        return;

    // Rewound before the state changes, so record starts at the first sample once it sees
    // Recording.
    r.position = 0;
    r.state = on ? Recording : Idle;
}

void recorder::setRecordingLength(void* obj, double v)
{
    auto& r = *static_cast<recorder*>(obj);

    if (r.recordingLength.load() != v)
    {
        r.recordingLength = v;
        r.resizePending = true;
    }
}

void recorder::createParameters(ParameterDataList& list)
{
    parameter::description stateParameter("State");
    stateParameter.setParameterValueNames({ "On", "Off" });
    stateParameter.index = 0;
    stateParameter.setCallback(this, setState);
    list.add(stateParameter);

    parameter::description lengthParameter("RecordingLength", ParameterRange(0.0, 2000.0, 0.1));
    lengthParameter.index = 1;
    lengthParameter.setCallback(this, setRecordingLength);
    list.add(lengthParameter);
}

void recorder::record(float* const* channels, int numInputChannels, int numSamples)
{
    if (state.load(std::memory_order_acquire) != Recording)
        return;

    mivo::ReadWriteSpinLock::ScopedTryRead sl(lock);

    // The buffer is being replaced: these samples are not recorded.
    if (! sl.ok())
        return;

    const auto length = recordBuffer.getNumSamples();
    const auto numRecorded = juce::jmin(numInputChannels, recordBuffer.getNumChannels());

    if (length == 0 || numRecorded == 0)
        return;

    auto pos = position.load(std::memory_order_relaxed);

    // Brings a position beyond the current buffer back to its start.
    if (pos >= length)
        pos = 0;

    // The block is cut at the buffer end: with 1000 frames and position 900, a block of 256 stores
    // 100 and drops 156.
    const auto num = juce::jmin(numSamples, length - pos);

    for (int c = 0; c < numRecorded; ++c)
        juce::FloatVectorOperations::copy(recordBuffer.getWritePointer(c, pos), channels[c], num);

    pos += num;

    if (pos == length)
    {
        position.store(0, std::memory_order_relaxed);
        // Set before flushPending: the other way round, the hand-over could write Idle first and
        // this store would then leave the recorder stuck in Finished.
        state.store(Finished, std::memory_order_release);
        flushPending = true;
    }
    else
    {
        position.store(pos, std::memory_order_relaxed);
    }
}

void recorder::updateOnMessageThread()
{
    if (resizePending.exchange(false))
        resizeBuffer();

    if (flushPending.exchange(false))
        flushRecording();
}

void recorder::resizeBuffer()
{
    // 500 ms at 44100 Hz are 22050 frames; before prepare has set a rate the length is 0, and
    // record ignores an empty buffer.
    const auto wanted = sampleRate > 0.0 ? juce::roundToInt(recordingLength.load() / 1000.0 * sampleRate) : 0;
    const auto wantedChannels = juce::jlimit(1, 2, numChannels);

    if (wanted == recordBuffer.getNumSamples() && wantedChannels == recordBuffer.getNumChannels())
        return;

    // Allocated and cleared before the lock is taken, so record can miss blocks only during the
    // short swap.
    juce::AudioSampleBuffer newBuffer(wantedChannels, juce::jmax(0, wanted));
    newBuffer.clear();

    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(lock);
        std::swap(recordBuffer, newBuffer);
        position = 0;
    }

    // The old buffer is freed here, outside the lock.
}

void recorder::flushRecording()
{
    {
        mivo::ReadWriteSpinLock::ScopedReadLock sl(lock);

        if (auto* b = dynamic_cast<mivo::MultiChannelAudioBuffer*>(audioFile.obj))
            b->loadBuffer(recordBuffer, sampleRate, getInternalReference());
    }

    // Reached even when the slot holds no MultiChannelAudioBuffer; the take is then dropped, but a
    // new recording can start.
    state = Idle;
}
} // namespace scriptnode::core
