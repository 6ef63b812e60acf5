/*
 * Hosts one exchangeable effect and moves each replacement through a chain of atomic pointers. On
 * air, a new effect goes from pending to active, while the one it replaces goes through fadingOut
 * to retired, where a timer on the message side collects it. Off air, or under the engine lock,
 * settleOffline() completes the same steps directly. The module tree follows the shown pointer,
 * which may be ahead of what the audio thread is playing.
 */
#include "modules/effects/SlotFX.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/effects/EmptyFX.h"

namespace mivo
{
namespace
{
// Null counts as empty, so a caller may dereference the pointer once this has returned false.
bool isEmptyEffect(const MasterEffectProcessor* fx) noexcept
{
    return fx == nullptr || dynamic_cast<const EmptyFX*>(fx) != nullptr;
}
} // namespace

// Compares whole names, which is why both harmonic filter variants are listed. Refusing the slot's
// own type keeps slots from being nested.
bool SlotFX::Constrainer::allowType(const juce::Identifier& type)
{
    static const char* const refused[] = { "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono",
                                           "StereoFX", "RouteFX", "SlotFX" };

    for (auto r : refused)
        if (type.toString() == r)
            return false;

    return true;
}

SlotFX::SlotFX(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    finaliseModulationChains();

    EffectProcessorChainFactoryType factory(1, this);
    factory.setConstrainer(new Constrainer());

    // The position in this list is what currentIndex refers to; -1 stands for the cleared slot.
    for (const auto& e : factory.getAllowedTypes())
        effectList.add(e.type.toString());

    // From here on the slot holds an effect object even when it is clear, so its single child
    // processor exists.
    clearEffect();
}

SlotFX::~SlotFX()
{
    // The timer goes first, so that no collection starts while the pointers are being emptied.
    stopTimer();

    for (auto* a : { &pending, &fadingOut, &retired, &active })
        delete a->exchange(nullptr);

    // Only an alias of an effect deleted above, so it is reset and not deleted.
    shown = nullptr;
}

// Loading (message or scripting thread) ---------------------------------------------------------

juce::String SlotFX::getCurrentEffectId() const
{
    return juce::isPositiveAndBelow(currentIndex, effectList.size()) ? effectList[currentIndex] : juce::String("No Effect");
}

void SlotFX::clearEffect()
{
    auto e = new EmptyFX(getMainController(), "Empty");
    e->setId(getId() + "_" + e->getId());
    install(e, -1);
}

// Returns true only if the slot ends up holding the requested type. An unknown name or an
// unsuitable effect leaves the slot cleared and returns false.
bool SlotFX::setEffect(const juce::String& typeName, bool /*synchronously*/)
{
    const int i = effectList.indexOf(typeName);

    if (i == -1)
    {
        clearEffect();
        return false;
    }

    // Asking for the type already loaded keeps the existing object together with its settings.
    if (i == currentIndex)
        return true;

    EffectProcessorChainFactoryType factory(1, this);
    factory.setConstrainer(new Constrainer());

    const juce::Identifier type(typeName);
    const int typeIndex = factory.getProcessorTypeIndex(type);
    Processor* created = typeIndex >= 0 && factory.allowType(type) ? factory.createProcessor(typeIndex, typeName) : nullptr;

    // A polyphonic effect passes the constrainer but cannot run as a master effect: it must not
    // stay half-installed.
    auto fx = dynamic_cast<MasterEffectProcessor*>(created);

    if (fx == nullptr)
    {
        delete created;
        clearEffect();
        return false;
    }

    // The slot's id makes the effect's id distinct: slots A and B both holding Degrade get
    // A_Degrade and B_Degrade.
    fx->setId(getId() + "_" + typeName);
    install(fx, i);
    return true;
}

// All preparation and wiring happens before the exchange that publishes the pointer, because the
// audio thread may start rendering the effect straight after it.
void SlotFX::install(MasterEffectProcessor* fx, int newIndex)
{
    collectReplacedEffects();

    // A slot that has no sample rate yet skips this; its own prepareToPlay() prepares the active
    // effect later.
    if (getSampleRate() > 0.0)
        fx->prepareToPlay(getSampleRate(), getLargestBlockSize());

    fx->setParentProcessor(this);
    fx->setDryBuffer(&wrappedDryBuffer);
    fx->setOwnerEventBuffer(getOwnerEventBuffer());

    const bool live = isOnAir();
    fx->setIsOnAir(live);

    if (live)
    {
        // One that the audio thread never picked up can go at once.
        dispose(pending.exchange(fx, std::memory_order_acq_rel));
        // Every 50 ms the timer looks for a retired effect, and it stops once no hand-over is
        // left.
        startTimer(50);
    }
    else
    {
        // Moves a waiting effect into active first, so that the exchange below replaces the newest
        // one and none is left behind in pending.
        settleOffline();
        dispose(active.exchange(fx, std::memory_order_acq_rel));
    }

    shown = fx;
    currentIndex = newIndex;
    isClear = isEmptyEffect(fx);
    Processor::treeChanged();
}

// Accepts null, which lets callers pass the result of an exchange directly. The pointer must
// already be out of all four atomic slots.
void SlotFX::dispose(MasterEffectProcessor* fx)
{
    if (fx == nullptr)
        return;

    fx->setIsOnAir(false);

    if (auto mc = getMainController())
        ModuleTreeHooks::get(mc).removeProcessorSafely(fx);
    else
        delete fx;
}

// Call this only while the audio thread is out of the slot: it empties fadingOut and writes
// fadePosition, which rendering otherwise owns.
void SlotFX::settleOffline()
{
    if (auto p = pending.exchange(nullptr))
        dispose(active.exchange(p));

    dispose(fadingOut.exchange(nullptr));
    dispose(retired.exchange(nullptr));
    fadePosition = 0;
}

bool SlotFX::isSwapPending() const noexcept
{
    return pending.load() != nullptr || fadingOut.load() != nullptr || retired.load() != nullptr;
}

void SlotFX::collectReplacedEffects()
{
    // Taking the pointer with acquire pairs with the release store in renderWholeBuffer(), so the
    // audio thread's last use of the effect comes before its disposal.
    dispose(retired.exchange(nullptr, std::memory_order_acq_rel));

    if (! isOnAir())
        settleOffline();

    if (! isSwapPending())
        stopTimer();
}

void SlotFX::timerCallback()
{
    collectReplacedEffects();
}

// Exchanges the effects of two slots without rebuilding them. Returns false if the other side is
// no SlotFX or is this very slot.
bool SlotFX::swap(HotswappableProcessor* other)
{
    auto o = dynamic_cast<SlotFX*>(other);

    if (o == nullptr || o == this)
        return false;

    {
        std::unique_ptr<ScopedEngineLock> al;

        if (auto mc = getMainController())
            al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, isOnAir() || o->isOnAir());

        // The audio thread is out of both slots here: any hand-over in flight completes now.
        settleOffline();
        o->settleOffline();

        // With both slots settled, active is the only pointer left in each, so trading it along
        // with the message-side fields moves everything.
        auto mine = active.load();
        auto theirs = o->active.load();
        active.store(theirs);
        o->active.store(mine);
        std::swap(shown, o->shown);
        std::swap(currentIndex, o->currentIndex);
        std::swap(isClear, o->isClear);

        // Each effect still points to its former slot's parent and dry buffer, so both are rewired
        // before the lock is released.
        for (auto* s : { this, o })
        {
            if (auto fx = s->audioEffect())
            {
                fx->setParentProcessor(s);
                fx->setDryBuffer(&s->wrappedDryBuffer);
                fx->setIsOnAir(s->isOnAir());
            }
        }
    }

    // The lock's scope has ended, so the notifications run without holding up the audio thread.
    Processor::treeChanged();

    for (auto* s : { this, o })
    {
        if (auto mc = s->getMainController())
            ModuleTreeHooks::get(mc).sendProcessorChangeMessage(s->shown, 3);

        s->sendChangeMessage();
    }

    return true;
}

// Module ----------------------------------------------------------------------------------------

void SlotFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    std::unique_ptr<ScopedEngineLock> al;

    if (auto mc = getMainController())
        al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, isOnAir());

    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // Nothing renders while the slot prepares: a hand-over in flight completes now.
    settleOffline();

    if (sampleRate > 0.0 && samplesPerBlock > 0)
    {
        // Sized here so that renderWholeBuffer() can crossfade without allocating.
        fadeBuffer.setSize(RoutableProcessor::maxChannels, samplesPerBlock, false, true, false);
        wrappedDryBuffer.setSize(2, samplesPerBlock, false, true, false);
        // At 48000 Hz the 0.02 s fade lasts 960 samples. The minimum of 1 keeps the division by
        // fadeLength valid.
        fadeLength = std::max(1, juce::roundToInt(sampleRate * swapFadeSeconds));
    }

    if (auto fx = audioEffect())
    {
        fx->prepareToPlay(sampleRate, samplesPerBlock);
        fx->setDryBuffer(&wrappedDryBuffer);
    }
}

bool SlotFX::hasTail() const
{
    auto fx = audioEffect();
    return fx != nullptr && fx->hasTail();
}

bool SlotFX::isFadingOut() const noexcept
{
    auto fx = audioEffect();
    return fx != nullptr && fx->isFadingOut();
}

void SlotFX::resetEffectState()
{
    if (auto fx = audioEffect())
        fx->resetEffectState();
}

void SlotFX::updateSoftBypass()
{
    if (auto fx = audioEffect())
        fx->updateSoftBypass();
}

void SlotFX::setSoftBypass(bool shouldBeBypassed, bool useRamp)
{
    // The slot itself never fades: the effect it holds does.
    if (auto fx = audioEffect(); ! isEmptyEffect(fx))
        fx->setSoftBypass(shouldBeBypassed, useRamp);
}

// Events reach the active effect only, not one that is still pending or already fading out.
void SlotFX::handleMivoEvent(const MivoEvent& e)
{
    if (auto fx = audioEffect(); ! isEmptyEffect(fx) && ! fx->isSoftBypassed())
        fx->handleMivoEvent(e);
}

void SlotFX::startMonophonicVoice(const MivoEvent& noteOn)
{
    if (auto fx = audioEffect(); ! isEmptyEffect(fx) && ! fx->isSoftBypassed())
        fx->startMonophonicVoice(noteOn);
}

void SlotFX::stopMonophonicVoice()
{
    if (auto fx = audioEffect(); ! isEmptyEffect(fx) && ! fx->isSoftBypassed())
        fx->stopMonophonicVoice();
}

void SlotFX::resetMonophonicVoice()
{
    if (auto fx = audioEffect(); ! isEmptyEffect(fx) && ! fx->isSoftBypassed())
        fx->resetMonophonicVoice();
}

// Rendering (audio thread, no locks) ---------------------------------------------------------------

void SlotFX::renderWrapped(MasterEffectProcessor* fx, juce::AudioSampleBuffer& view)
{
    // Leaving the view untouched passes the input through, so a crossfade from or to an empty slot
    // blends with the dry signal.
    if (isEmptyEffect(fx) || fx->isSoftBypassed())
        return;

    fx->renderNextBlock(view, 0, view.getNumSamples());
    fx->renderWholeBuffer(view);
}

void SlotFX::renderWholeBuffer(juce::AudioSampleBuffer& buffer)
{
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A new effect is taken over only when the last hand-over is complete.
    if (fadingOut.load(std::memory_order_relaxed) == nullptr && retired.load(std::memory_order_acquire) == nullptr)
    {
        // Pending is emptied in one atomic step, so either this thread gets the effect or
        // install() takes it back for disposal, never both.
        if (auto incoming = pending.exchange(nullptr, std::memory_order_acq_rel))
        {
            auto old = active.exchange(incoming, std::memory_order_acq_rel);

            if (old != nullptr)
            {
                fadePosition = 0;
                fadingOut.store(old, std::memory_order_release);
            }
        }
    }

    // A pair other than 0/1 of a multi-channel block is processed as a stereo view.
    const int l = leftSourceChannel;
    const int r = rightSourceChannel;
    // Channels 2 and 3 of a four-channel block use the pair view; 0 and 1 add up to 1 and keep the
    // whole buffer, as does an index out of range.
    const bool usePair = numChannels > 2 && l + r != 1 && juce::isPositiveAndBelow(l, numChannels)
                         && juce::isPositiveAndBelow(r, numChannels);
    float* pair[2] = { usePair ? buffer.getWritePointer(l) : nullptr, usePair ? buffer.getWritePointer(r) : nullptr };
    // Refers to the buffer's own memory, so effects write straight into the block.
    juce::AudioSampleBuffer pairView(pair, usePair ? 2 : 0, usePair ? n : 0);
    juce::AudioSampleBuffer& view = usePair ? pairView : buffer;

    auto* current = active.load(std::memory_order_acquire);
    auto* old = fadingOut.load(std::memory_order_relaxed);

    if (old == nullptr)
    {
        renderWrapped(current, view);
        return;
    }

    const int numViewChannels = view.getNumChannels();

    // Also covers a slot that was never prepared, where fadeLength is still 0.
    if (numViewChannels > fadeBuffer.getNumChannels() || n > fadeBuffer.getNumSamples() || fadeLength <= 0)
    {
        // Not prepared for a crossfade of this block: switch at once.
        fadingOut.store(nullptr, std::memory_order_relaxed);
        retired.store(old, std::memory_order_release);
        renderWrapped(current, view);
        return;
    }

    // Both effects need the same input and render in place, so the copy has to be made before
    // either of them runs.
    for (int c = 0; c < numViewChannels; ++c)
        juce::FloatVectorOperations::copy(fadeBuffer.getWritePointer(c), view.getReadPointer(c), n);

    juce::AudioSampleBuffer oldView(fadeBuffer.getArrayOfWritePointers(), numViewChannels, n);
    renderWrapped(old, oldView);
    renderWrapped(current, view);

    const float step = 1.0f / (float) fadeLength;

    for (int c = 0; c < numViewChannels; ++c)
    {
        float* out = view.getWritePointer(c);
        const float* previous = oldView.getReadPointer(c);

        for (int i = 0; i < n; ++i)
        {
            // With a fade of 960 samples and blocks of 512, the gain starts at 1/960, opens the
            // second block at 513/960 and reaches 1 at its sample 447. The limit holds it there
            // for the rest of the block.
            const float g = std::min(1.0f, (float) (fadePosition + i + 1) * step);
            // The two gains add up to 1, so a signal common to both effects keeps its level.
            out[i] = out[i] * g + previous[i] * (1.0f - g);
        }
    }

    fadePosition += n;

    if (fadePosition >= fadeLength)
    {
        fadingOut.store(nullptr, std::memory_order_relaxed);
        // After this store the message side may delete the old effect, so it must not be touched
        // here again.
        retired.store(old, std::memory_order_release);
    }
}

// State -----------------------------------------------------------------------------------------

juce::ValueTree SlotFX::exportAsValueTree() const
{
    return MasterEffectProcessor::exportAsValueTree();
}

void SlotFX::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // Only the first child is read, as the slot holds a single effect.
    const auto child = v.getChildWithName("ChildProcessors").getChild(0);
    const auto type = child.isValid() ? child.getProperty("Type").toString() : juce::String();

    // On a failed load the slot has been cleared and the child's state is skipped. The state goes
    // to shown because on air the new effect may still be waiting in pending.
    if (setEffect(type, true) && shown != nullptr)
        shown->restoreFromValueTree(child);
}
} // namespace mivo
