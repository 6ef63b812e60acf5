/*
 * Evaluates the modulators of the gain chain once per block and passes the results on, by lookup
 * or by pushing them to connected targets. Changes to that chain and prepareToPlay rebuild the
 * list of per-modulator records, note-ons fill the per-note values in it, and the block render
 * refills the control-rate values. One read-write lock guards the records and both kinds of
 * connection. Lookups wait for its read side, while rendering tries it once and skips the block if
 * a rebuild or a connection change holds it.
 */
#include "modules/synths/GlobalModulatorContainer.h"

#include "modules/core/ProcessorHelpers.h"

namespace mivo
{
namespace
{
// Indices into cables. The render loop at the end of renderNextBlock runs from envelopeList to
// timeVariantList, so the voice-start list has to stay in front of those two.
constexpr int voiceStartList = 0, envelopeList = 1, timeVariantList = 2;

int listFor(Processor* m)
{
    if (dynamic_cast<VoiceStartModulator*>(m) != nullptr)
        return voiceStartList;

    return dynamic_cast<EnvelopeModulator*>(m) != nullptr ? envelopeList : timeVariantList;
}
} // namespace

GlobalModulatorContainer::GlobalModulatorContainer(MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth(mc, id, numVoices)
{
    // The chains must be finalised before the loop below can reach their factories. Each factory
    // then keeps a pointer to the constrainer member of this object.
    finaliseModulationChains();

    for (int i = 0; i < modChains.size(); ++i)
        if (auto f = modChains.getChain(i)->getFactoryType())
            f->setConstrainer(&constrainer, false);

    getGainChain()->getHandler()->addListener(this);
}

GlobalModulatorContainer::~GlobalModulatorContainer()
{
    // The constrainer is a member of this class and is destroyed before the base destructor clears
    // the chains, so the factories have to drop their pointer to it here.
    if (auto g = getGainChain())
    {
        g->getHandler()->removeListener(this);

        if (auto f = g->getFactoryType())
            f->setConstrainer(nullptr, false);
    }

    if (auto p = getPitchChain())
        if (auto f = p->getFactoryType())
            f->setConstrainer(nullptr, false);
}

void GlobalModulatorContainer::chainChanged(EventType, Processor*)
{
    rebuildData();
}

void GlobalModulatorContainer::rebuildData()
{
    // The new list is filled before the write lock is taken, which keeps the locked part down to a
    // swap. The old records end up in newData, declared before the lock and therefore deleted
    // after the lock is released.
    juce::OwnedArray<ModulatorData> newData;
    // One value per 8 samples plus two spare ones: a largest block of 512 gives 66 values, of
    // which a full block fills 64.
    const int numValues = juce::jmax(0, getLargestBlockSize()) / 8 + 2;
    auto& handler = getGainChain()->getModulatorHandler();

    for (auto m : handler.allModulators)
    {
        auto d = newData.add(new ModulatorData());
        d->modulator = m;
        d->voiceStart = dynamic_cast<VoiceStartModulator*>(m);
        d->timeVariant = dynamic_cast<TimeVariantModulator*>(m);
        // A negative entry means that no note-on has stored a value for this note;
        // getConstantVoiceValue tests for it.
        d->noteValues.fill(-1.0f);

        // Keep what was computed for a modulator that stays.
        if (auto old = findData(m))
            d->noteValues = old->noteValues;

        // Unlike the note values, these are not carried over: they read 1 until the next rendered
        // block writes them.
        if (d->timeVariant != nullptr)
            d->values.assign(size_t(numValues), 1.0f);
    }

    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    data.swapWith(newData);
}

GlobalModulatorContainer::ModulatorData* GlobalModulatorContainer::findData(const Modulator* m) const
{
    // The result points into a record owned by data, so it is good only until a rebuild swaps the
    // list.
    for (auto d : data)
        if (d->modulator.get() == m)
            return d;

    return nullptr;
}

void GlobalModulatorContainer::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // The base class goes first because rebuildData sizes its buffers from getLargestBlockSize.
    ModulatorSynth::prepareToPlay(sampleRate, samplesPerBlock);
    rebuildData();
}

int GlobalModulatorContainer::getNumModulators() const
{
    return getGainChain()->getHandler()->getNumProcessors();
}

Modulator* GlobalModulatorContainer::getModulator(int index) const
{
    return dynamic_cast<Modulator*>(getGainChain()->getHandler()->getProcessor(index));
}

float GlobalModulatorContainer::computeVoiceStartValue(VoiceStartModulator& m, const MivoEvent& e)
{
    const float raw = juce::jlimit(0.0f, 1.0f, m.calculateVoiceStartValue(e));
    return m.applyIntensity(raw);
}

float GlobalModulatorContainer::getConstantVoiceValue(Modulator* m, int noteNumber)
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    auto d = findData(m);

    if (d == nullptr || d->voiceStart == nullptr || ! juce::isPositiveAndBelow(noteNumber, 128))
        return 1.0f;

    const float stored = d->noteValues[size_t(noteNumber)];

    if (stored >= 0.0f)
        return stored;

    // No note-on of this note reached the container yet: the value of a plain note-on.
    MivoEvent e(juce::MidiMessage::noteOn(1, noteNumber, (uint8_t) 127));
    // The result is not stored, so each lookup of this note computes it again until a note-on
    // fills the entry.
    return computeVoiceStartValue(*d->voiceStart, e);
}

const float* GlobalModulatorContainer::getModulationValuesForModulator(Modulator* m, int startIndex) const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    auto d = findData(m);

    // Voice-start modulators and envelopes have no value buffer and give null. The index counts
    // control-rate steps: sample 256 of a block is index 32.
    if (d == nullptr || d->timeVariant == nullptr || ! juce::isPositiveAndBelow(startIndex, (int) d->values.size()))
        return nullptr;

    return d->values.data() + startIndex;
}

void GlobalModulatorContainer::connectToGlobalCable(Modulator* m, GlobalModulatorValueTarget* target, bool add)
{
    if (m == nullptr)
        return;

    ReadWriteSpinLock::ScopedWriteLock sl(lock);

    if (add)
    {
        if (target == nullptr)
            return;

        auto& list = cables[size_t(listFor(m))];

        // A pair that is already connected is left alone, otherwise the target would receive each
        // value twice.
        for (const auto& c : list)
            if (c.modulator.get() == m && c.target.get() == target)
                return;

        list.push_back({ m, target });
        return;
    }

    // A given target loses only its own connection; without one every connection of the modulator goes.
    for (auto& list : cables)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [m, target](const CableConnection& c) {
                                      return c.modulator.get() == m && (target == nullptr || c.target.get() == target);
                                  }),
                   list.end());
}

int GlobalModulatorContainer::getNumCableConnections() const
{
    ReadWriteSpinLock::ScopedReadLock sl(lock);
    return int(cables[0].size() + cables[1].size() + cables[2].size());
}

void GlobalModulatorContainer::connectToAttribute(Modulator* m, Processor* target, int attributeIndex, bool add)
{
    if (m == nullptr || target == nullptr)
        return;

    ReadWriteSpinLock::ScopedWriteLock sl(lock);
    auto& list = attributeConnections;

    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const AttributeConnection& c) {
                                  // With add, whichever modulator drove this attribute is dropped,
                                  // so an attribute has one driver at most. Without add, the entry
                                  // goes only if it belongs to m. Entries whose modulator or
                                  // target has been deleted are cleared out in the same pass.
                                  const bool sameTarget = c.target.get() == target && c.attributeIndex == attributeIndex;
                                  return c.target.get() == nullptr || c.modulator.get() == nullptr
                                         || (sameTarget && (add || c.modulator.get() == m));
                              }),
               list.end());

    if (add)
        list.push_back({ m, target, attributeIndex });
}

Modulator* GlobalModulatorContainer::findModulatorForTarget(Processor* target, int attributeIndex) const
{
    if (target == nullptr)
        return nullptr;

    ReadWriteSpinLock::ScopedReadLock sl(lock);

    for (const auto& c : attributeConnections)
        if (c.target.get() == target && c.attributeIndex == attributeIndex)
            return dynamic_cast<Modulator*>(c.modulator.get());

    return nullptr;
}

// Called from renderNextBlock, which already holds the read side of the lock for data and cables.
void GlobalModulatorContainer::handleNoteOn(const MivoEvent& e)
{
    // Values are stored under the transposed number: note 60 with a transpose amount of 12 fills
    // entry 72, and a lookup has to ask for 72.
    const int note = e.getNoteNumber() + e.getTransposeAmount();

    if (! juce::isPositiveAndBelow(note, 128))
        return;

    for (auto d : data)
    {
        // A bypassed modulator keeps the note values it stored before.
        if (d->voiceStart == nullptr || d->voiceStart->isBypassed())
            continue;

        const float v = computeVoiceStartValue(*d->voiceStart, e);
        d->noteValues[size_t(note)] = v;
        d->voiceStart->setOutputValue(v);

        for (const auto& c : cables[voiceStartList])
            if (c.modulator.get() == d->voiceStart)
                if (auto t = c.target.get())
                    t->sendModulatorValue(v);
    }
}

void GlobalModulatorContainer::renderNextBlock(juce::AudioBuffer<float>& outputBuffer, const MivoEventBuffer& events)
{
    const int numSamples = outputBuffer.getNumSamples();

    if (numSamples <= 0 || isBypassed())
        return;

    // Rendering must not wait for a writer. If the try fails, the block is left out and receivers
    // go on reading the values of an earlier one.
    ReadWriteSpinLock::ScopedTryRead sl(lock);

    if (! sl)
        return;

    eventBuffer.copyFrom(events);
    midiProcessorChain->processEventBuffer(eventBuffer, numSamples);

    for (const auto& e : eventBuffer)
        if (! e.isIgnored() && e.isNoteOn())
            handleNoteOn(e);

    for (const auto& e : eventBuffer)
        if (! e.isIgnored())
            getGainChain()->handleMivoEvent(e);

    // The container's output is its modulators' values, not audio.
    const int n = (numSamples + 7) / 8;

    for (auto d : data)
    {
        auto tv = d->timeVariant;

        // A block larger than the prepared size would write past the buffer, so the modulator is
        // skipped and keeps its earlier values.
        if (tv == nullptr || tv->isBypassed() || (int) d->values.size() < n)
            continue;

        tv->calculateBlock(0, n);
        const float* raw = tv->getValueBuffer();

        for (int i = 0; i < n; ++i)
            d->values[size_t(i)] = tv->applyIntensity(juce::jlimit(0.0f, 1.0f, raw[i]), tv->getNextIntensity(1));

        // The last value of the block becomes the modulator's output value. The cable loop below
        // sends exactly that, so it has to run after this loop.
        tv->setOutputValue(d->values[size_t(n - 1)]);
    }

    // Voice-start cables are left out because handleNoteOn has served them at each note-on.
    // Connections whose modulator or target is gone are passed over.
    for (int list = envelopeList; list <= timeVariantList; ++list)
        for (const auto& c : cables[size_t(list)])
            if (auto m = c.modulator.get())
                if (auto t = c.target.get())
                    t->sendModulatorValue(m->getOutputValue());
}

// Lookups of the module tree -------------------------------------------------------------------

GlobalModulatorContainer* ProcessorHelpers::getFirstGlobalModulatorContainer(Processor* root)
{
    ProcessorIterator<GlobalModulatorContainer> it(root);
    return it.getNextProcessor();
}

juce::Array<juce::WeakReference<Processor>> ProcessorHelpers::getListOfGlobalModulators(Processor* root)
{
    juce::Array<juce::WeakReference<Processor>> list;

    // The entries follow the order of the gain chain, so position i matches getModulator(i).
    // Without a container in the tree the list stays empty.
    if (auto gmc = getFirstGlobalModulatorContainer(root))
        for (int i = 0; i < gmc->getNumModulators(); ++i)
            list.add(gmc->getModulator(i));

    return list;
}
} // namespace mivo
