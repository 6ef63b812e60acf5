/*
 * Combines a module's modulators into one gain, pitch, pan or offset signal per voice. A handler
 * owns the modulators and sorts the unbypassed ones into voice-start, envelope and time-variant
 * lists. Around the chain, a buffered wrapper keeps a constant per voice from the note-on, then
 * needs calculateMonophonicValues first in a block and calculateVoiceValues for a voice after it;
 * both work at one value per 8 samples, which can be expanded to audio rate. A collection holds a
 * module's chains in atomic slots and can put off making one until it is asked for, so its walks
 * visit just the chains that exist.
 */
#include "modules/modulators/ModulatorChain.h"

#include "modules/core/EffectProcessorChain.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ModuleTreeHooks.h"

#include <typeinfo>

namespace mivo
{
namespace
{
// The chain's neutral value is the identity of the operation chosen here, 0 for a sum and 1 for a
// product, so a fold that starts from it leaves the first modulator's value unchanged.
float combine(bool additive, float a, float b) noexcept { return additive ? a + b : a * b; }

// Rounds up to the next 16-byte boundary and leaves an aligned pointer where it is: 0x1004 becomes
// 0x1010. A float pointer moves by 12 bytes at most, so the caller's block needs three spare
// floats for it.
float* alignUp(float* p) noexcept
{
    auto address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<float*>((address + 15) & ~uintptr_t(15));
}

/** The iterator lock for a change of the chain's list while it is on air: the tree's walkers
    (which hold it) must see a new modulator only whole, and never a list half changed. It is
    taken before the audio lock, as the lock order asks. */
std::unique_ptr<ScopedEngineLock> lockIteratorWhileOnAir(Processor& chain)
{
    auto mc = chain.getMainController();

    if (mc == nullptr || ! chain.isOnAir())
        return nullptr;

    return std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock);
}
} // namespace

// Handler -------------------------------------------------------------------------------------

ModulatorChain::ModulatorChainHandler::~ModulatorChainHandler()
{
    for (auto m : allModulators)
        m->removeBypassListener(this);
}

// Takes ownership of newProcessor in every case: a refused one is deleted here, so the caller must
// not touch the pointer afterwards unless it knows that the processor was accepted.
void ModulatorChain::ModulatorChainHandler::add(Processor* newProcessor, Processor* sibling)
{
    auto m = dynamic_cast<Modulator*>(newProcessor);

    if (m == nullptr || dynamic_cast<Modulation*>(newProcessor) == nullptr)
    {
        // Only modulators live here; anything else would never be computed.
        delete newProcessor;
        return;
    }

    if (chain->isVoiceStartOnly() && dynamic_cast<VoiceStartModulator*>(m) == nullptr)
    {
        delete newProcessor;
        return;
    }

    m->setParentProcessor(chain);
    m->setColour(chain->getColour().withAlpha((uint8_t) juce::jmin(255, juce::roundToInt(chain->getColour().getAlpha() * 0.8f))));

    // Preparing comes before the locks, so the audio thread does not wait for the modulator's
    // set-up and finds it ready once it is listed. A chain that has no sample rate yet skips this;
    // its own prepareToPlay reaches the modulator later.
    if (chain->getSampleRate() > 0.0)
        m->prepareToPlay(chain->getSampleRate(), chain->getLargestBlockSize());

    {
        auto mc = chain->getMainController();
        const auto iteratorLock = lockIteratorWhileOnAir(*chain);
        std::unique_ptr<ScopedEngineLock> lock;

        if (mc != nullptr)
            lock = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock);

        // The new modulator goes in front of the sibling. With no sibling, or one that is not in
        // this chain, indexOf gives -1, and insert then appends at the end.
        const int index = allModulators.indexOf(dynamic_cast<Modulator*>(sibling));
        allModulators.insert(index, m);
        updateActiveLists();
    }

    Processor::treeChanged();

    m->addBypassListener(this);
    m->setIsOnAir(chain->isOnAir());

    notifyListeners(Listener::ProcessorAdded, m);
    notifyPostEventListeners(Listener::ProcessorAdded, m);
}

std::unique_ptr<ScopedEngineLock> ModulatorChain::ModulatorChainHandler::lockWhileOnAir() const
{
    // A chain off air (a replaced tree being deleted, a module not yet added) is out of the
    // audio thread's reach: its lists change without making a block wait.
    auto mc = chain->getMainController();

    if (mc == nullptr || ! chain->isOnAir())
        return nullptr;

    return std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock);
}

// Listeners hear of the removal while the modulator is still listed and alive. It is unlisted and
// taken off air under the locks, and deleted only after they are released. With deleteProcessor
// false the caller becomes its owner. A processor that is not in this chain is ignored.
void ModulatorChain::ModulatorChainHandler::remove(Processor* p, bool deleteProcessor)
{
    auto m = dynamic_cast<Modulator*>(p);

    if (m == nullptr || ! allModulators.contains(m))
        return;

    notifyListeners(Listener::ProcessorRemoved, p);
    notifyPostEventListeners(Listener::ProcessorRemoved, p);

    {
        const auto iteratorLock = lockIteratorWhileOnAir(*chain);
        const auto lock = lockWhileOnAir();
        allModulators.removeFirstMatchingValue(m);
        updateActiveLists();
        m->setIsOnAir(false);
    }

    Processor::treeChanged();

    m->removeBypassListener(this);

    if (deleteProcessor)
        ModuleTreeHooks::get(chain->getMainController()).removeProcessorSafely(m);
}

void ModulatorChain::ModulatorChainHandler::clear()
{
    notifyListeners(Listener::ChainCleared, nullptr);
    notifyPostEventListeners(Listener::ChainCleared, nullptr);

    juce::Array<Modulator*> old;

    {
        const auto iteratorLock = lockIteratorWhileOnAir(*chain);
        const auto lock = lockWhileOnAir();
        // The swap keeps the locked section short: the audio thread finds empty lists at once, and
        // the modulators, now reachable only through the local array, are deleted after both locks
        // are released.
        old.swapWith(allModulators);
        updateActiveLists();
    }

    Processor::treeChanged();

    for (auto m : old)
    {
        m->removeBypassListener(this);
        delete m;
    }
}

void ModulatorChain::ModulatorChainHandler::bypassStateChanged(Processor*, bool)
{
    updateActiveLists();
    notifyListeners(Listener::ProcessorsReordered, nullptr);
    notifyPostEventListeners(Listener::ProcessorsReordered, nullptr);
}

// Sorts by kind once per change, so the per-block and per-voice loops need neither casts nor
// bypass checks. A modulator lands in one list at most, as the tests are exclusive, and the order
// of allModulators is kept within each. Whatever changes allModulators has to call this under the
// same lock, or the lists would still point at a removed modulator.
void ModulatorChain::ModulatorChainHandler::updateActiveLists()
{
    activeVoiceStartList.clearQuick();
    activeEnvelopes.clearQuick();
    activeTimeVariants.clearQuick();

    for (auto m : allModulators)
    {
        if (m->isBypassed())
            continue;

        if (auto vs = dynamic_cast<VoiceStartModulator*>(m))
            activeVoiceStartList.add(vs);
        else if (auto env = dynamic_cast<EnvelopeModulator*>(m))
            activeEnvelopes.add(env);
        else if (auto tv = dynamic_cast<TimeVariantModulator*>(m))
            activeTimeVariants.add(tv);
    }
}

// ModulatorChain --------------------------------------------------------------------------------

ModulatorChain::ModulatorChain(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m,
                               Processor* p, bool onlyVoiceStart)
    : ModulatorChain(mc, id, numVoices, m, p, onlyVoiceStart, nullptr)
{
}

ModulatorChain::ModulatorChain(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m,
                               Processor* p, bool onlyVoiceStart, FactoryType* factory)
    : Modulator(mc, id, numVoices), Modulation(m), parent(p), voiceStartOnly(onlyVoiceStart), handler(this)
{
    // Modulation starts pitch at 0, which suits a single modulator; a chain reports full strength
    // in pitch mode as well.
    intensity = 1.0f;

    if (factory != nullptr)
        setFactoryType(factory);
    else if (voiceStartOnly)
        setFactoryType(new VoiceStartModulatorFactoryType(numVoices, m, this));
    else
        setFactoryType(new ModulatorChainFactoryType(numVoices, m, this));

    setOutputValue(getNeutralValue());

    if (parent != nullptr)
        setParentProcessor(parent);
}

ModulatorChain::~ModulatorChain()
{
    // The handler's own destructor merely detaches its bypass listener and deletes nothing, so the
    // modulators have to be deleted here.
    handler.clear();
}

ModulatorChain& ModulatorChain::getEmptyStandIn()
{
    // No controller, parent or modulators: it is only cast and read.
    static ModulatorChain standIn(nullptr, "Stand-in", 1, Modulation::GainMode, nullptr, false);
    return standIn;
}

void ModulatorChain::writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const
{
    // A chain's export is the module's common one (a class derived from it may add to it).
    if (typeid(*this) == typeid(ModulatorChain))
        writeProcessorState(writer);
    else
        Processor::writeExportedState(writer);
}

void ModulatorChain::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Modulator::prepareToPlay(sampleRate, samplesPerBlock);

    for (auto m : handler.allModulators)
        m->prepareToPlay(sampleRate, samplesPerBlock);
}

// Folds the voice-start values into one number that holds for the whole note, while the envelopes
// are only started and deliver their values block by block. In gain mode at intensity 1, two
// values of 0.5 and 0.8 give 1 * 0.5 * 0.8 = 0.4. The voice is noted even when the chain is
// bypassed, since the display follows the voice started last.
float ModulatorChain::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    lastStartedVoice = voiceIndex;
    float value = getNeutralValue();

    if (isBypassed())
        return value;

    const bool additive = isAdditive();

    for (auto vs : handler.activeVoiceStartList)
    {
        vs->startVoice(voiceIndex, noteOn);
        value = combine(additive, value, vs->applyIntensity(vs->getVoiceStartValue(voiceIndex)));
    }

    for (auto env : handler.activeEnvelopes)
        env->startVoiceFromChain(voiceIndex, noteOn);

    return value;
}

void ModulatorChain::stopVoice(int voiceIndex)
{
    if (isBypassed())
        return;

    for (auto vs : handler.activeVoiceStartList)
        vs->stopVoice(voiceIndex);

    for (auto env : handler.activeEnvelopes)
        env->stopVoiceFromChain(voiceIndex);
}

// Unlike startVoice and stopVoice this ignores the chain's bypass, so envelopes that were started
// before the chain was bypassed are still reset with their voice.
void ModulatorChain::resetVoice(int voiceIndex)
{
    for (auto env : handler.activeEnvelopes)
        env->resetVoiceFromChain(voiceIndex);
}

// Only envelopes can keep a voice sounding. A chain without an active one answers false, even
// while its voice-start or time-variant modulators are at work.
bool ModulatorChain::isPlaying(int voiceIndex) const
{
    if (isBypassed())
        return false;

    for (auto env : handler.activeEnvelopes)
        if (env->isPlayingFromChain(voiceIndex))
            return true;

    return false;
}

void ModulatorChain::handleMivoEvent(const MivoEvent& e)
{
    if (isBypassed())
        return;

    for (auto m : handler.allModulators)
        if (! m->isBypassed())
            m->handleMivoEvent(e);
}

void ModulatorChain::setDisplayValue(float v) noexcept
{
    // Pan values run from -1 to 1, while the display takes 0 to 1: -0.5 is shown as 0.25 and the
    // centre as 0.5. Other modes pass unchanged.
    setOutputValue(getMode() == PanMode ? juce::jlimit(0.0f, 1.0f, (v + 1.0f) * 0.5f) : v);
}

// BufferedChain ---------------------------------------------------------------------------------

namespace
{
FactoryType* createChainFactory(Processor* parent, ModulatorChain::ChainType type, Modulation::Mode m)
{
    // Made for the parent module, as the module would set it right after its chains exist.
    if (type == ModulatorChain::ChainType::TimeVariantOnly)
        return new TimeVariantModulatorFactoryType(m, parent);

    return nullptr;
}
} // namespace

ModulatorChain::BufferedChain::BufferedChain(Processor* p, const juce::String& id, ChainType type, Modulation::Mode m)
    : parent(p),
      chain(std::make_unique<ModulatorChain>(p != nullptr ? p->getMainController() : nullptr, id,
                                             p != nullptr ? p->getVoiceAmount() : 1, m, p,
                                             type == ChainType::VoiceStartOnly, createChainFactory(p, type, m))),
      numVoices(juce::jmax(1, chain->getVoiceAmount()))
{
    const float neutral = chain->getNeutralValue();
    currentConstantValue = neutral;
    monoConstant = neutral;

    // A single voice keeps its state inside the object and so costs no allocation. Chains with
    // more voices wait for prepareToPlay, which spares the memory in modules that are never
    // prepared.
    if (numVoices == 1)
        ensureVoiceStates();
}

ModulatorChain::BufferedChain::~BufferedChain() = default;

// Lays out three lists of n floats back to back: the note-on constants, the last computed values
// and the fresh flags. With 4 voices they start at 0, 4 and 8. Later calls return at once, so
// preparing again keeps the state of running voices.
void ModulatorChain::BufferedChain::ensureVoiceStates()
{
    if (numVoiceStates > 0)
        return;

    const auto n = size_t(numVoices);
    const float neutral = chain->getNeutralValue();
    float* states = singleVoiceState;

    // One block for the three per-voice lists: a module tree holds a hundred chains and more.
    if (n > 1)
    {
        voiceState.assign(3 * n, neutral);
        states = voiceState.data();
    }

    std::fill(states, states + 2 * n, neutral);
    constantVoiceValues = states;
    lastVoiceValues = constantVoiceValues + n;
    freshVoice = lastVoiceValues + n;
    std::fill(freshVoice, freshVoice + n, 1.0f);
    numVoiceStates = (int) n;
}

void ModulatorChain::BufferedChain::prepareToPlay(double sampleRate, int blockSize)
{
    chain->prepareToPlay(sampleRate, blockSize);
    ensureVoiceStates();

    // Rounding a range up to whole groups of 8 can write 7 floats past its end, and aligning the
    // next area can take 3 more; the 16 spare floats cover both. A block of 512 gives areas of 528
    // and 3 * 528 + 4 = 1588 floats in total. The memory only grows, so a smaller block size
    // reuses it.
    const size_t areaSize = size_t(blockSize) + 16;
    const size_t wanted = 3 * areaSize + 4;

    if (wanted > allocatedFloats)
    {
        memory.allocate(wanted, true);
        allocatedFloats = wanted;
    }

    voiceValues = alignUp(memory.get());
    monoValues = alignUp(voiceValues + areaSize);
    scratch = alignUp(monoValues + areaSize);
    currentVoiceValues = nullptr;
}

void ModulatorChain::BufferedChain::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    if (! juce::isPositiveAndBelow(voiceIndex, numVoices))
        return;

    // A prepared chain has its lists; one driven by hand before that (never by the audio
    // thread, which only runs prepared trees) makes them now.
    ensureVoiceStates();

    const auto v = chain->startVoice(voiceIndex, noteOn);
    constantVoiceValues[size_t(voiceIndex)] = v;
    lastVoiceValues[size_t(voiceIndex)] = v;
    // Marks the voice as having no past, so its first block does not ramp in from the value where
    // the previous note on this voice ended.
    freshVoice[size_t(voiceIndex)] = 1;
}

void ModulatorChain::BufferedChain::stopVoice(int voiceIndex)
{
    chain->stopVoice(voiceIndex);
}

void ModulatorChain::BufferedChain::resetVoice(int voiceIndex)
{
    chain->resetVoice(voiceIndex);

    if (juce::isPositiveAndBelow(voiceIndex, numVoiceStates))
    {
        constantVoiceValues[size_t(voiceIndex)] = chain->getNeutralValue();
        freshVoice[size_t(voiceIndex)] = 1;
    }
}

float ModulatorChain::BufferedChain::getConstantVoiceValue(int voiceIndex) const noexcept
{
    if (chain->isBypassed() || ! chain->hasActiveVoiceStartMods()
        || ! juce::isPositiveAndBelow(voiceIndex, numVoiceStates))
        return chain->getNeutralValue();

    return constantVoiceValues[size_t(voiceIndex)];
}

float ModulatorChain::BufferedChain::getLastVoiceValue(int voiceIndex) const noexcept
{
    return juce::isPositiveAndBelow(voiceIndex, numVoiceStates) ? lastVoiceValues[size_t(voiceIndex)]
                                                                                : chain->getNeutralValue();
}

// Computes the part that all voices share, so it has to run before calculateVoiceValues for the
// same range. numSamples must be at least 1, because the last value is read at n - 1, and
// startSample should be a multiple of 8, because the division drops any remainder. Samples 64 to
// 83 become s = 8 and n = 3, the last value standing for a partly used group.
void ModulatorChain::BufferedChain::calculateMonophonicValues(int startSample, int numSamples)
{
    const float neutral = chain->getNeutralValue();
    monoConstant = neutral;
    monoValuesUsed = false;

    // This comes before the early return because envelopes need it in chains without time-variant
    // modulators too: a monophonic result kept from the previous range must not serve the next
    // one.
    for (auto env : chain->getModulatorHandler().activeEnvelopes)
        env->invalidateMonophonicValues();

    if (monoValues == nullptr || ! chain->hasActiveTimeVariantMods())
        return;

    const int s = startSample / 8;
    const int n = (numSamples + 7) / 8;
    const bool additive = chain->isAdditive();

    juce::FloatVectorOperations::fill(monoValues + s, neutral, n);

    for (auto tv : chain->getModulatorHandler().activeTimeVariants)
    {
        tv->calculateBlock(s, n);
        const float* raw = tv->getValueBuffer();
        tv->pushPlotterValues(raw, s, n);

        // The intensity advances one step for each control value, so a running intensity ramp is
        // followed within the block and not just at its edges.
        for (int i = 0; i < n; ++i)
            monoValues[s + i] = combine(additive, monoValues[s + i], tv->applyIntensity(raw[s + i], tv->getNextIntensity(1)));

        tv->setOutputValue(raw[s + n - 1]);
    }

    monoValuesUsed = true;
    monoConstant = monoValues[s + n - 1];
}

// Starts from the note-on constant, folds in the envelopes and then the shared monophonic values.
// The result is either currentConstantValue alone, with currentVoiceValues null, or a buffer as
// well. It describes this voice and range only: the next call overwrites it, so it must be used
// before another voice is computed.
void ModulatorChain::BufferedChain::calculateVoiceValues(int voiceIndex, int startSample, int numSamples)
{
    currentVoiceValues = nullptr;
    currentStart = startSample;

    if (! juce::isPositiveAndBelow(voiceIndex, numVoiceStates) || scratch == nullptr)
    {
        currentConstantValue = chain->getNeutralValue();
        return;
    }

    const auto vi = size_t(voiceIndex);
    const bool additive = chain->isAdditive();
    const float base = chain->isBypassed() ? chain->getNeutralValue() : constantVoiceValues[vi];
    const bool useMono = monoValuesUsed && options.includeMonophonicValues;
    const bool useEnvelopes = chain->hasActiveEnvelopes();

    // With nothing that moves, the note-on constant is the whole answer and no buffer is filled.
    // The last value is still recorded, so that a modulator switched on later ramps from it.
    if (! useEnvelopes && ! useMono)
    {
        currentConstantValue = base;
        lastVoiceValues[vi] = base;
        freshVoice[vi] = 0;

        if (voiceIndex == chain->getLastStartedVoice())
            chain->setDisplayValue(base);

        return;
    }

    const int s = startSample / 8;
    const int n = (numSamples + 7) / 8;
    float* values = scratch + s;
    juce::FloatVectorOperations::fill(values, base, n);

    if (useEnvelopes)
    {
        float* raw = voiceValues + s; // free until the values are expanded below

        for (auto env : chain->getModulatorHandler().activeEnvelopes)
        {
            env->setCurrentVoice(voiceIndex);
            env->calculateBlockFromChain(voiceIndex, raw, s, n);
            const float i = env->getNextIntensity(n);

            for (int k = 0; k < n; ++k)
                values[k] = combine(additive, values[k], env->applyIntensity(raw[k], i));

            if (voiceIndex == chain->getLastStartedVoice())
            {
                env->setOutputValue(raw[n - 1]);
                // The raw pointer already includes the offset s, hence the start index 0 here,
                // where the monophonic code passes its whole buffer along with s.
                env->pushPlotterValues(raw, 0, n);
            }
        }
    }

    if (useMono)
    {
        if (additive)
            juce::FloatVectorOperations::add(values, monoValues + s, n);
        else
            juce::FloatVectorOperations::multiply(values, monoValues + s, n);
    }

    // A fresh voice takes its own first value as the previous one, which makes the first ramp
    // flat. A running voice continues from where its last range ended, and this has to be read
    // before lastVoiceValues is overwritten below.
    const float previous = freshVoice[vi] != 0 ? values[0] : lastVoiceValues[vi];
    const auto range = juce::FloatVectorOperations::findMinAndMax(values, n);
    const float last = values[n - 1];

    freshVoice[vi] = 0;
    lastVoiceValues[vi] = last;

    if (voiceIndex == chain->getLastStartedVoice())
        chain->setDisplayValue(last);

    // Both tests are needed. With a previous value of 0.5 and control values that are all 0.6, the
    // range is 0, yet the step of 0.1 has to be spread over a ramp. Only when neither moves by
    // 0.001 or more is one constant enough.
    if (range.getLength() < 0.001f && std::abs(previous - last) < 0.001f)
    {
        currentConstantValue = last;
        return;
    }

    currentConstantValue = last;

    // The combined values lie in scratch, so writing to voiceValues cannot overwrite values still
    // to be read. The two forms are indexed differently: audio-rate values start at startSample,
    // control-rate values at startSample / 8.
    if (options.expandToAudioRate)
        expand(values, previous, voiceValues + startSample, n);
    else
        juce::FloatVectorOperations::copy(voiceValues + s, values, n);

    currentVoiceValues = voiceValues;
}

// Scales the result of the last calculateVoiceValues in place, so it must follow that call for the
// same voice and range. Without an array only the constant applies, at whichever rate the buffer
// has. The constant result is kept in step, so a reader of either form gets the scaled value.
void ModulatorChain::BufferedChain::multiplyVoiceValues(const float* values, float constant, int startSample, int numSamples)
{
    if (values == nullptr)
    {
        if (currentVoiceValues != nullptr)
        {
            if (options.expandToAudioRate)
                juce::FloatVectorOperations::multiply(currentVoiceValues + startSample, constant, numSamples);
            else
                juce::FloatVectorOperations::multiply(currentVoiceValues + startSample / 8, constant, (numSamples + 7) / 8);
        }

        currentConstantValue *= constant;
        return;
    }

    // Control-rate chains keep one value per 8 samples: there is no room for audio-rate values.
    if (! options.expandToAudioRate || voiceValues == nullptr || startSample != currentStart)
        return;

    // A constant result has no buffer yet. It is written out at full length first, since the
    // incoming values can differ from sample to sample.
    if (currentVoiceValues == nullptr)
    {
        juce::FloatVectorOperations::fill(voiceValues + startSample, currentConstantValue, numSamples);
        currentVoiceValues = voiceValues;
    }

    juce::FloatVectorOperations::multiply(currentVoiceValues + startSample, values, numSamples);
    juce::FloatVectorOperations::multiply(currentVoiceValues + startSample, constant, numSamples);
    currentConstantValue = currentVoiceValues[startSample + numSamples - 1];
}

void ModulatorChain::BufferedChain::expand(const float* controlValues, float previousValue, float* destination,
                                          int numControlValues)
{
    // Each ramp starts at the previous value and reaches its control value where the next ramp
    // begins, so consecutive ranges and blocks join without a step.
    for (int k = 0; k < numControlValues; ++k)
    {
        const float target = controlValues[k];
        // An eighth of the distance per sample: going from 0.2 to 0.6 the step is 0.05, so the
        // eight samples run from 0.2 to 0.55, and 0.6 itself is the first sample of the next
        // group.
        const float delta = (target - previousValue) * 0.125f;

        for (int j = 0; j < 8; ++j)
            destination[8 * k + j] = previousValue + delta * (float) j;

        previousValue = target;
    }
}

// Collection ------------------------------------------------------------------------------------

ModulatorChain::Collection::~Collection()
{
    clear();
}

// Turns the collected records into slots and has to come after the last record is added, as the
// number of slots is fixed here. Chains are either all made now, after which the records are
// dropped, or left unmade, in which case the records stay because getOrMake builds from them.
void ModulatorChain::Collection::finalise(bool shouldLeaveUnmade)
{
    const auto n = records.size();
    slots = std::make_unique<std::atomic<BufferedChain*>[]>(n);
    numSlots = (int) n;
    leaveUnmade = shouldLeaveUnmade;
    finalised = true;

    if (leaveUnmade)
    {
        // A chain links to its module by a weak reference: the module's shared part is made now,
        // not by two threads making chains at once.
        for (const auto& r : records)
            if (r.parent != nullptr)
                juce::WeakReference<Processor> link(r.parent);

        unmadeModes.reserve(n);

        for (const auto& r : records)
            unmadeModes.push_back(r.mode);

        return;
    }

    for (size_t i = 0; i < n; ++i)
        slots[i].store(new BufferedChain(records[i].parent, records[i].id, records[i].type, records[i].mode));

    records.clear();
    records.shrink_to_fit();
}

void ModulatorChain::Collection::clear()
{
    for (int i = 0; i < numSlots; ++i)
        delete slots[(size_t) i].exchange(nullptr);
}

// Null means either an index out of range or a chain not made yet, so callers have to check. The
// acquire load pairs with the store in getOrMake: whoever sees the pointer also sees a fully built
// chain.
ModulatorChain::BufferedChain* ModulatorChain::Collection::operator[](int index) const noexcept
{
    return juce::isPositiveAndBelow(index, numSlots) ? slots[(size_t) index].load(std::memory_order_acquire) : nullptr;
}

ModulatorChain* ModulatorChain::Collection::getChain(int index) const noexcept
{
    auto c = (*this)[index];
    return c != nullptr ? c->getChain() : nullptr;
}

// Returns a made chain without locking. Otherwise it builds one under makeLock, which allocates
// and can wait for another thread, so the audio thread should use operator[] instead.
ModulatorChain::BufferedChain* ModulatorChain::Collection::getOrMake(int index) const
{
    if (! juce::isPositiveAndBelow(index, numSlots))
        return nullptr;

    if (auto* c = slots[(size_t) index].load(std::memory_order_acquire))
        return c;

    const std::lock_guard<std::mutex> sl(makeLock);

    // Another thread may have made this chain while we waited for the lock; without the second
    // look there would be two chains for one slot, and one would leak.
    if (auto* c = slots[(size_t) index].load(std::memory_order_acquire))
        return c;

    // As the module's constructor would have made it, then given what it was told since.
    const auto& r = records[(size_t) index];
    auto made = std::make_unique<BufferedChain>(r.parent, r.id, r.type, r.mode);
    auto* chain = made->getChain();

    if (unmadeModes[(size_t) index] != r.mode)
        chain->setMode(unmadeModes[(size_t) index], juce::dontSendNotification);

    // The flag is separate from the pointer because a null constrainer is also a setting that has
    // to be passed on.
    if (hasUnmadeConstrainer)
        if (auto f = chain->getFactoryType())
            f->setConstrainer(dynamic_cast<FactoryType::Constrainer*>(unmadeConstrainer), false);

    auto* parent = r.parent;

    if (parent != nullptr)
    {
        // As the effect chain coloured the chains that were made when the effect was added.
        if (dynamic_cast<EffectProcessorChain*>(parent->getParentProcessorLink()) != nullptr)
            chain->setColour(parent->getColour());

        if (parent->getSampleRate() > 0.0)
            made->prepareToPlay(parent->getSampleRate(), parent->getLargestBlockSize());

        chain->setIsOnAir(parent->isOnAir());

        if (parent->isPendingDelete())
            chain->setPendingDelete();
    }

    auto* c = made.release();
    // From here on other threads can reach the chain, which is why mode, constrainer, colour and
    // preparation are all settled above. The collection now owns it and deletes it in clear.
    slots[(size_t) index].store(c);

    // The module's walks skip a chain until it is listed: a flag they set meanwhile is read again.
    if (parent != nullptr)
    {
        chain->setIsOnAir(parent->isOnAir());

        if (parent->isPendingDelete())
            chain->setPendingDelete();
    }

    Processor::treeChanged();
    return c;
}

ModulatorChain* ModulatorChain::Collection::getOrMakeChain(int index) const
{
    auto c = getOrMake(index);
    return c != nullptr ? c->getChain() : nullptr;
}

void ModulatorChain::Collection::setMode(int index, Modulation::Mode m)
{
    if (! juce::isPositiveAndBelow(index, numSlots))
        return;

    // Without the lock, a mode set while getOrMake is building the chain could be stored after
    // that function had read it and so be lost. Under it, the mode goes either to the finished
    // chain or to the note that the build will read.
    const std::lock_guard<std::mutex> sl(makeLock);

    if (auto* c = slots[(size_t) index].load(std::memory_order_acquire))
        c->getChain()->setMode(m, juce::dontSendNotification);
    else if (leaveUnmade)
        unmadeModes[(size_t) index] = m;
}

// Lets a caller name a chain without making it. The pointer leads into the records, so it is valid
// only as long as the collection, and null means that the chain exists or was never left unmade.
const juce::String* ModulatorChain::Collection::getUnmadeId(int index) const noexcept
{
    if (! leaveUnmade || ! juce::isPositiveAndBelow(index, numSlots) || slots[(size_t) index].load() != nullptr)
        return nullptr;

    return &records[(size_t) index].id;
}

Processor* ModulatorChain::Collection::getStandIn() const
{
    return &ModulatorChain::getEmptyStandIn();
}

void ModulatorChain::Collection::setConstrainerForUnmade(BaseConstrainer* c)
{
    const std::lock_guard<std::mutex> sl(makeLock);
    unmadeConstrainer = c;
    hasUnmadeConstrainer = true;
}

void ModulatorChain::Collection::prepareToPlay(double sampleRate, int blockSize)
{
    // Waiting here lets a chain that is just being made reach its slot first, so the loop prepares
    // it as well and it does not stay at an older rate or block size.
    const std::lock_guard<std::mutex> sl(makeLock);
    forEachMade([&](BufferedChain& c) { c.prepareToPlay(sampleRate, blockSize); });
}

void ModulatorChain::Collection::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    // This takes no lock, so a note-on never waits for a chain under construction. A chain made
    // during a note has missed its start and holds the neutral value for that voice until the next
    // one.
    forEachMade([&](BufferedChain& c) { c.startVoice(voiceIndex, noteOn); });
}

void ModulatorChain::Collection::stopVoice(int voiceIndex)
{
    forEachMade([&](BufferedChain& c) { c.stopVoice(voiceIndex); });
}

void ModulatorChain::Collection::resetVoice(int voiceIndex)
{
    forEachMade([&](BufferedChain& c) { c.resetVoice(voiceIndex); });
}

void ModulatorChain::Collection::handleMivoEvent(const MivoEvent& e)
{
    forEachMade([&](BufferedChain& c) { c.getChain()->handleMivoEvent(e); });
}

void ModulatorChain::Collection::calculateMonophonicValues(int startSample, int numSamples)
{
    forEachMade([&](BufferedChain& c) { c.calculateMonophonicValues(startSample, numSamples); });
}
} // namespace mivo
