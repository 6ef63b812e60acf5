/*
 * Plays samples polyphonically: it picks the zones a note starts, renders their voices and manages
 * preload and streaming memory. Settings arrive through setInternalAttribute() or
 * restoreFromValueTree(); work that rebuilds voices or changes zones goes through
 * callOnLoadingThread(), which silences the voices first. handleMivoEvent() advances the round
 * robin group before the base handles the event, collectSoundsToBeStarted() then filters the zones
 * and preStartSamplerVoice() sets up the voice. soundLock keeps note starts and map loads apart,
 * voicePreparationLock covers the building of voices and shared buffers. Voices exist from the
 * first prepareToPlay() on; until then their settings are just stored.
 */
#include "sampler/module/ModulatorSampler.h"

#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "controller/logging/DebugLogger.h"
#include "modules/core/FactoryType.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/GroupedRoundRobinCollector.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit/SafePaths.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
using KSH = MainController::KillStateHandler;

namespace
{
// These names are the keys of the saved state. Saving and restoring share them, so a changed
// string makes existing states read back as the fallback value.
const juce::Identifier preloadSizeId = IdentifierTable::get("PreloadSize");
const juce::Identifier bufferSizeId = IdentifierTable::get("BufferSize");
const juce::Identifier voiceAmountId = IdentifierTable::get("VoiceAmount");
const juce::Identifier rrGroupAmountAttributeId = IdentifierTable::get("RRGroupAmount");
const juce::Identifier repeatModeId = IdentifierTable::get("SamplerRepeatMode");
const juce::Identifier pitchTrackingId = IdentifierTable::get("PitchTracking");
const juce::Identifier oneShotId = IdentifierTable::get("OneShot");
const juce::Identifier crossfadeGroupsId = IdentifierTable::get("CrossfadeGroups");
const juce::Identifier purgedId = IdentifierTable::get("Purged");
const juce::Identifier reversedId = IdentifierTable::get("Reversed");
const juce::Identifier useStaticMatrixId = IdentifierTable::get("UseStaticMatrix");
const juce::Identifier lowPassOrderId = IdentifierTable::get("LowPassEnvelopeOrder");
const juce::Identifier timestretchingId = IdentifierTable::get("Timestretching");
const juce::Identifier numChannelsId = IdentifierTable::get("NumChannels");
const juce::Identifier channelsId = IdentifierTable::get("channels");
const juce::Identifier channelDataId = IdentifierTable::get("channelData");
const juce::Identifier enabledId = IdentifierTable::get("enabled");
const juce::Identifier levelId = IdentifierTable::get("level");
const juce::Identifier suffixId = IdentifierTable::get("suffix");
const juce::Identifier sampleMapId = IdentifierTable::get("samplemap");
const juce::Identifier sampleMapIdId = IdentifierTable::get("SampleMapID");
const juce::Identifier voiceLimitId = IdentifierTable::get("VoiceLimit");
const juce::Identifier timestretchOptionsId = IdentifierTable::get("TimestretchOptions");

/** The state keys of the crossfade tables, made once (from the identifier table, by their literal
    names): every save and restore of a sampler writes or reads all of them. */
const juce::Identifier& groupTableId (int i)
{
    // The index is 0 to 7 and is not checked here; the callers loop up to numCrossfadeTables.
    const auto& ids = MIVO_STATIC_ID_LIST ("Group0Table", "Group1Table", "Group2Table", "Group3Table",
                                           "Group4Table", "Group5Table", "Group6Table", "Group7Table");
    // Ties the list to the table count: raising numCrossfadeTables without adding a key stops the
    // build instead of reading past the list.
    static_assert (ModulatorSampler::numCrossfadeTables == 8, "one key per table");
    return ids[(size_t) i];
}

// Turns a gain factor into decibels with one decimal: 0.5 gives 20 * log10 (0.5) = -6.02, shown as
// "-6.0 dB". Zero and negative gains have no logarithm and show as -100.0 dB.
juce::String decibelText (float v)
{
    const float db = v > 0.0f ? 20.0f * std::log10 (v) : -100.0f;
    return juce::String (db, 1) + " dB";
}

/** A number of the state, or the fallback when it is absent or not a finite number. */
double readNumber (const juce::ValueTree& v, const juce::Identifier& id, double fallback)
{
    if (! v.hasProperty (id))
        return fallback;

    const auto value = v.getProperty (id);
    // A state that went through XML holds its numbers as text. Text without a leading number reads
    // as 0 here, not as the fallback, which is kept for absent and non-finite values.
    const double d = value.isString() ? value.toString().getDoubleValue() : (double) value;
    return std::isfinite (d) ? d : fallback;
}

/** The sound pool of the product's or an expansion's pools: each collection makes one as it is
    made (the factory this layer registers); one whose pool was taken out gets a new one here. */
ModulatorSamplerSoundPool* installSoundPool (PoolCollection* pc)
{
    if (pc == nullptr)
        return nullptr;

    if (pc->getSamplePool() == nullptr && pc->getParentHandler() != nullptr)
        pc->setSamplePool (std::make_unique<ModulatorSamplerSoundPool> (pc->getMainController(), pc->getParentHandler()));

    // The cast gives null when the collection holds no pool or one of another type, so the result
    // has to be checked.
    return dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool());
}

/** The controller's sample lock (typed lock 2), held while the sound list changes. */
std::unique_ptr<juce::ScopedLock> lockSamples (MainController* mc)
{
    // The lock sits on the heap so that it can be handed to the caller, who holds it until the
    // pointer goes out of scope. Without a controller there is nothing to lock and the result is
    // null.
    return mc != nullptr ? std::make_unique<juce::ScopedLock> (mc->getLockForType (LockHelpers::SampleLock)) : nullptr;
}

/** a mod b for any sign of a, in 0..b-1. */
int positiveModulo (int a, int b) noexcept
{
    // The C++ remainder takes the sign of a: -1 % 8 is -1, and adding 8 gives 7. b must be greater
    // than zero.
    const int r = a % b;
    return r < 0 ? r + b : r;
}
} // namespace

// ChannelData -----------------------------------------------------------------------------------

juce::ValueTree ModulatorSampler::ChannelData::exportAsValueTree() const
{
    juce::ValueTree v (channelDataId);
    const float gain = level.load();
    v.setProperty (enabledId, enabled.load(), nullptr);
    // The level is stored in decibels with a floor of -100, which the restore reads back as
    // silence: a gain of 0.5 is stored as about -6.02, a gain of 0 as -100.
    v.setProperty (levelId, gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f, nullptr);
    v.setProperty (suffixId, suffix, nullptr);
    return v;
}

// An invalid tree, which is what a state with too few channel children hands in, gives a disabled
// channel at 0 dB with no suffix.
void ModulatorSampler::ChannelData::restoreFromValueTree (const juce::ValueTree& v)
{
    enabled = (bool) v.getProperty (enabledId, false);
    const double db = readNumber (v, levelId, 0.0);
    // -100 dB and below become exactly zero gain, and +24 dB is the ceiling: a stored 30 is cut to
    // 24, a gain of about 15.85.
    level = db > -100.0 ? (float) std::pow (10.0, juce::jmin (db, 24.0) / 20.0) : 0.0f;
    suffix = v.getProperty (suffixId, juce::String()).toString();
}

// Documentation --------------------------------------------------------------------------------

ModulatorSampler::Documentation::Documentation()
{
    title = "Sampler";
    description << "A Sampler is a synthesiser which allows playback of samples." << "\n"
                << "Features:" << "\n"
                << "- Disk Streaming with fast MemoryMappedFile reading" << "\n"
                << "- Looping with crossfades & sample start modulation" << "\n"
                << "- Round - Robin groups" << "\n"
                << "- Application - wide sample pool with reference counting to ensure minimal memory usage." << "\n"
                << "- Different playback modes(pitch tracking / one shot, etc.)" << "\n";

    // The index ties each entry to the attribute that getAttribute() and setInternalAttribute()
    // switch on.
    auto add = [this] (int index, const char* id, const char* name, const char* help) {
        parameters.add ({ index, juce::Identifier (id), name, help });
    };

    add (PreloadSize, "PreloadSize", "Preload Size",
         "The preload size in samples for all samples that are loaded into the sampler. If the preload size is `-1`, then the whole sample will be loaded into memory.");
    add (BufferSize, "BufferSize", "Buffer Size",
         "The buffer size of the streaming buffers (2 per voice) in samples.  The sampler uses two buffers which are swapped (one is used for reading from disk and one is used to supply the sampler with the audio data)");
    add (VoiceAmount, "VoiceAmount", "Soft Limit", "The amount of voices that the sampler can play. ");
    add (RRGroupAmount, "RRGroupAmount", "RR Groups",
         "The number of groups that are cycled in a round robin manier. This is effectively just another dimension for mapping samples and can be used for many different purposes (handling round robins is just the default).");
    add (SamplerRepeatMode, "SamplerRepeatMode", "Retrigger", "Determines how the sampler treats repeated notes.  ");
    add (PitchTracking, "PitchTracking", "PitchTracking",
         "Enables pitch ratio modification for different notes than the root note. Disable this for drum samples.");
    add (OneShot, "OneShot", "OneShot", "Plays the whole sample (ignores the note off) if set to enabled.");
    add (CrossfadeGroups, "CrossfadeGroups", "Group XF",
         "If enabled, the groups are played simultanously and can be crossfaded with the Group-Fade Modulation Chain.");
    add (Purged, "Purged", "Purged",
         "If *Enabled*, it will unload all preload buffers and deactivate the sample playback to save memory. The **Lazy load** option unloads all preload buffers and delays the preloading of a sample until it is triggered for the first time.");
    add (Reversed, "Reversed", "Reversed", "If this is true, the samples will be fully loaded into preload buffer and reversed");
    add (UseStaticMatrix, "UseStaticMatrix", "UseStaticMatrix",
         "If this is true, then the routing matrix will not be resized when you load a sample map with another mic position amount.");

    childChains.add ({ SampleStartModulation, "SampleStartModulation", "Sample Start",
                       "Allows modification of the sample start if the sound allows this. The modulation range is depending on the *SampleStartMod* value of each sample." });
    childChains.add ({ CrossFadeModulation, "CrossFadeModulation", "Group Fade",
                       "Fades between the RR groups. This can be used for crossfading dynamics samples." });
}

// Construction ----------------------------------------------------------------------------------

ModulatorSampler::ModulatorSampler (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      LookupTableProcessor (mc, numCrossfadeTables, true),
      voiceLimit (juce::jmax (2, numVoices))
{
    // The crossfade tables are made when first asked for, and all of them by the first prepare:
    // most samplers never change them from the plain ramp.
    addYValueConverter ([] (float v) { return decibelText (v); }, this);

    sampleMap = std::make_unique<SampleMap> (*this);
    // The engine pool calls this when it wants more engines. request() just queues a job, so the
    // engines are built on the loading thread and not by the caller.
    stretchEngines->setRefillRequest ([this] { stretchRefill.request(); });
    // Sized for the highest possible group count at once, so setRRGroupVolume() can write an entry
    // without resizing the list.
    groupGains.assign ((size_t) maxRRGroupAmount, 1.0f);

    // The records have to be added in the order that SampleStartChain and GroupFadeChain index,
    // and before finaliseModulationChains(). The sample start is worked out once per voice start,
    // while the group fade keeps moving during a note.
    modChains.addChainRecord ({ this, "Sample Start", ModulatorChain::Collection::Type::VoiceStartOnly, Modulation::GainMode });
    modChains.addChainRecord ({ this, "Group Fade", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();

    if (auto* c = modChains.getChain (SampleStartChain))
        c->setColour (juce::Colour (0xff5e8127));

    if (auto* c = modChains.getChain (GroupFadeChain))
        c->setColour (juce::Colour (0xff884b29));

    setGain (1.0f);

    const auto& parameterIds = MIVO_STATIC_ID_LIST ("PreloadSize", "BufferSize", "VoiceAmount", "RRGroupAmount", "SamplerRepeatMode",
                                                    "PitchTracking", "OneShot", "CrossfadeGroups", "Purged", "Reversed",
                                                    "UseStaticMatrix", "LowPassEnvelopeOrder", "Timestretching");
    parameterNames.addArray (parameterIds.data(), (int) parameterIds.size());

    const auto& stateIds = MIVO_STATIC_ID_LIST ("SampleStartChainShown", "SettingsShown", "WaveformShown", "MapPanelShown",
                                                "TableShown", "MidiSelectActive", "CrossfadeTableShown", "BigSampleMap",
                                                "ChannelShown");
    editorStateIdentifiers.addArray (stateIds.data(), (int) stateIds.size());

    setEditorState (MIVO_STATIC_ID ("MapPanelShown"), true);
    setEditorState (MIVO_STATIC_ID ("BigSampleMap"), true);

    if (mc != nullptr)
    {
        // Hard disk mode doubles the streaming buffers: updateVoiceBuffers() multiplies bufferSize
        // by this factor, so 4096 becomes 8192.
        diskFactor = mc->getSampleManager().isUsingHddMode() ? 2 : 1;
        installSoundPool (mc->getProductPoolCollection());
    }

    // Pairs with removeSampleMapOwner() in the destructor.
    if (auto* pool = getServingSoundPool())
        pool->addSampleMapOwner (this);

    // The voices themselves are made at the first prepare: no voice plays before it.
    voiceAmount = juce::jlimit (1, maxNumVoices, numVoices);

    // voiceLimit was initialised from the unclamped numVoices, so a request above maxNumVoices is
    // brought down together with the voice amount. setSamplerVoiceLimit() still keeps at least 2.
    if (voiceLimit > voiceAmount)
        setSamplerVoiceLimit (voiceAmount);
}

// The order matters. The release job stops before the zones it walks go away, the owner entry is
// taken out while sampleMap can still name its pool, and the map goes before deleteAllZones(),
// which then skips the steps that need a map, such as sizing buffers again.
ModulatorSampler::~ModulatorSampler()
{
    // Its run walks the zones.
    replacedSoundsRelease.stop();
    soundCollector.reset();

    if (tempoListenerRegistered && getMainController() != nullptr)
        getMainController()->removeTempoListener (this);

    if (auto* pool = getServingSoundPool())
        pool->removeSampleMapOwner (this);

    sampleMap.reset();
    deleteAllZones();
    deleteAllVoices();
}

// The pool of the loaded map comes first, because a map of an expansion plays from that
// expansion's sounds. The product's pool serves the rest, and the result is null when there is no
// controller or no pool of this type.
ModulatorSamplerSoundPool* ModulatorSampler::getServingSoundPool() const
{
    if (sampleMap != nullptr)
        if (auto* p = sampleMap->getSoundPool())
            return p;

    if (auto* mc = getMainController())
        if (auto* pc = mc->getProductPoolCollection())
            return dynamic_cast<ModulatorSamplerSoundPool*> (pc->getSamplePool());

    return nullptr;
}

// Hands f to the kill state handler, which runs it with the voices silenced. f may run after this
// call has returned, so it captures its values by copy and reaches the sampler through its
// argument, not through references to the caller's locals. scriptThreadMayRunIt matters only when
// the caller is the script thread.
void ModulatorSampler::callOnLoadingThread (std::function<void (ModulatorSampler&)> f, bool scriptThreadMayRunIt)
{
    auto* mc = getMainController();

    // Being off air is no licence to run here: the audio thread's kill state walks the whole root chain and
    // resets its voices, on air or not. The handler runs the work at once only while the engine is not running
    // or on the target thread.
    if (mc == nullptr)
    {
        // With no controller there is no loading thread and no handler to ask, so the work is done
        // at once.
        f (*this);
        return;
    }

    auto& ksh = mc->getKillStateHandler();

    // A script waits for the silent voices on its own thread instead of queueing the work.
    const auto target = scriptThreadMayRunIt && ksh.getCurrentThreadType() == KSH::JavascriptThread ? KSH::JavascriptThread
                                                                                                      : KSH::SampleLoadingThread;

    ksh.killVoicesAndCall (this, [f] (Processor* p) {
        if (auto* s = dynamic_cast<ModulatorSampler*> (p))
            f (*s);

        return SafeFunctionCall::OK;
    }, target);
}

// Attributes ------------------------------------------------------------------------------------

float ModulatorSampler::getAttribute (int index) const
{
    if (index < 0)
        return 0.0f;

    // Answered before the base gets its turn: the base holds the limit already multiplied by the
    // active groups (see refreshVoiceLimit()), while this attribute is the user's own value.
    if (index == VoiceLimit)
        return (float) voiceLimit;

    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case PreloadSize: return (float) preloadSize;
        case BufferSize: return (float) bufferSize;
        case VoiceAmount: return (float) voiceAmount;
        case RRGroupAmount: return (float) rrGroupAmount;
        case SamplerRepeatMode: return (float) repeatMode;
        case PitchTracking: return pitchTrackingEnabled ? 1.0f : 0.0f;
        case OneShot: return oneShot ? 1.0f : 0.0f;
        case CrossfadeGroups: return crossfadeGroups ? 1.0f : 0.0f;
        // Uses the same codes that setPurgeState() takes: 0 loaded, 1 purged, 2 lazy loading. Lazy
        // loading is looked at first, since it wins over the purged flag.
        case Purged: return lazyLoading.load() ? 2.0f : (purged.load() ? 1.0f : 0.0f);
        case Reversed: return reversed ? 1.0f : 0.0f;
        case UseStaticMatrix: return useStaticMatrix ? 1.0f : 0.0f;
        // Each filter stage counts as 6 in the attribute, so two stages read as 12.
        case LowPassEnvelopeOrder: return (float) (lowPassEnvelopeStages * 6);
        default: return -1.0f;
    }
}

float ModulatorSampler::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain: return 1.0f;
        case VoiceLimit: return 64.0f;
        case KillFadeTime: return 20.0f;
        default: return 0.0f;
    }
}

void ModulatorSampler::setInternalAttribute (int index, float value)
{
    // Converting NaN, infinity or an out-of-range float to int is undefined in C++, and most cases
    // below convert. Non-finite values are therefore dropped here and the old setting stays.
    if (! std::isfinite (value))
        return;

    if (index == VoiceLimit)
    {
        setSamplerVoiceLimit ((int) value);
        return;
    }

    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::setInternalAttribute (index, value);
        return;
    }

    switch (index)
    {
        case PreloadSize: setPreloadSize ((int) value); break;
        case BufferSize: setBufferSize ((int) value); break;
        case VoiceAmount: setVoiceAmount ((int) value); break;
        case RRGroupAmount:
            // The total voice limit is the user's limit times the active groups, so a new group
            // count has to be followed by refreshVoiceLimit(). The crossfade switch below needs
            // the same.
            setRRGroupAmountAndRefresh ((int) value);
            refreshVoiceLimit();
            break;
        case SamplerRepeatMode: repeatMode = juce::jlimit (0, 3, (int) value); break;
        case PitchTracking: pitchTrackingEnabled = value > 0.5f; break;
        case OneShot: oneShot = value > 0.5f; break;
        case CrossfadeGroups:
            crossfadeGroups = value > 0.5f;
            refreshVoiceLimit();
            break;
        case Purged: setPurgeState (juce::roundToInt (value)); break;
        case Reversed: setReversed (value > 0.5f); break;
        case UseStaticMatrix: useStaticMatrix = value > 0.5f; break;
        case LowPassEnvelopeOrder:
            // Rounds to whole stages of 6: 12 gives 2 stages, while 16 gives 2.67, which becomes 3
            // and reads back as 18.
            lowPassEnvelopeStages = juce::jlimit (0, SamplerEnvelopeFilter::maxStages, juce::roundToInt (value / 6.0f));

            // Without a filter the stored count is enough; createEnvelopeFilter() reads it when
            // one is made.
            if (envelopeFilter != nullptr)
                envelopeFilter->setNumActiveStages (lowPassEnvelopeStages);
            break;
        default: break;
    }
}

Processor* ModulatorSampler::getChildProcessor (int index)
{
    switch (index)
    {
        case SampleStartModulation: return modChains.getChain (SampleStartChain);
        case CrossFadeModulation: return modChains.getChain (GroupFadeChain);
        default: return ModulatorSynth::getChildProcessor (index);
    }
}

const Processor* ModulatorSampler::getChildProcessor (int index) const
{
    return const_cast<ModulatorSampler*> (this)->getChildProcessor (index);
}

void ModulatorSampler::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The voices read the crossfade tables: they exist before the audio thread can start.
    makeAllObjects();

    const juce::ScopedLock sl (voicePreparationLock);
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The base has seen the values by now, but the buffers below can't be sized without a real
    // block size and rate.
    if (samplesPerBlock <= 0 || sampleRate <= 0.0)
        return;

    // Grows and does not shrink, so a host that switches between block sizes doesn't allocate each
    // time. calculateCrossfadeGain() checks this size before it writes.
    if (crossfadeValuesSize < samplesPerBlock)
    {
        crossfadeValues.allocate ((size_t) samplesPerBlock, true);
        crossfadeValuesSize = samplesPerBlock;
    }

    // Has to come before refreshStreamingBuffers(), which asks the engines for their latency when
    // it sizes the stretch buffers.
    if (timestretchOptions.isEnabled())
        prepareStretchEngines();

    // The streaming buffers and the envelope filter depend on the block size, so they are made
    // again when it changes. A filter is replaced only if one was already in use.
    if (samplesPerBlock != lastBlockSize)
    {
        lastBlockSize = samplesPerBlock;
        refreshStreamingBuffers (false);

        if (envelopeFilter != nullptr)
            createEnvelopeFilter();
    }

    // After the shared buffers: the new voices take them in their final form.
    if (! voicesCreated.load())
        createVoicesNow();
}

// Voices --------------------------------------------------------------------------------------

void ModulatorSampler::setVoiceAmount (int n)
{
    // Clamped before the comparison, so an out-of-range request that ends at the present amount
    // does not rebuild the voices. setNumChannels() relies on this comparison too: it sets
    // voiceAmount to -1 first to get a rebuild with an unchanged amount.
    n = juce::jlimit (1, maxNumVoices, n);

    if (n == voiceAmount)
        return;

    voiceAmount = n;

    // The soft limit follows the amount down, but not up again when the amount is raised later.
    if (voiceLimit > voiceAmount)
        setSamplerVoiceLimit (voiceAmount);

    callOnLoadingThread ([] (ModulatorSampler& s) { s.createVoices(); }, true);
}

// The flag is set before the call, because createVoices() returns at once while it is false.
// exchange() lets the first caller through and turns later ones away. createVoices() takes the
// same lock again, which works because a juce::CriticalSection can be re-entered by its owner.
void ModulatorSampler::createVoicesNow()
{
    const juce::ScopedLock sl (voicePreparationLock);

    if (! voicesCreated.exchange (true))
        createVoices();
}

void ModulatorSampler::createVoices()
{
    // Until the first prepare the settings are only kept; the voices are made with them then.
    if (! voicesCreated.load())
        return;

    // A host's first prepare makes the voices while a rebuild may be queued on the loading thread.
    const juce::ScopedLock sl (voicePreparationLock);
    deleteAllVoices();

    // Voices made while the host renders offline (a voice amount or a map restored for a bounce) stream
    // offline too: the switch reached only the voices that existed then.
    auto* mc = getMainController();
    const bool offline = mc != nullptr && mc->getSampleManager().isNonRealtime();
    const bool lazy = lazyLoading.load();

    // Each voice takes the loader buffer size at its construction and its purge job here, as
    // updateVoiceBuffers() would give them.
    const int numVoicesToMake = voiceAmount;

    // One change for the walkers on other threads (a restore's notes-off, the kill state): they
    // see the voices before the rebuild or all new ones, never a half-made list.
    ReadWriteSpinLock::ScopedWriteLock listChange (getVoiceListLock());

    for (int i = 0; i < numVoicesToMake; ++i)
    {
        // The class is chosen here for good: several microphone positions need the multi-mic
        // voice. A change of numChannels therefore needs new voices, which setNumChannels() sees
        // to.
        ModulatorSamplerVoice* v = numChannels > 1 ? new MultiMicModulatorSamplerVoice (this, numChannels)
                                                   : new ModulatorSamplerVoice (this);
        addVoice (v);
        v->setStreamingBufferDataType (temporaryVoiceBuffer.isFloatingPoint());

        // A new voice does not stretch: the default options would change nothing on it (the engine pool
        // comes with the options that turn stretching on, to every voice).
        if (timestretchOptions.isEnabled() || timestretchOptions.skipLatency || timestretchOptions.tonality != 0.0)
            v->setTimestretchOptions (timestretchOptions);

        // Before the zones have asked for buffers the voices stay without them, and
        // prepareVoicesForZones() allocates them later. Afterwards, rebuilt voices must get theirs
        // here.
        if (voicesHaveStreamBuffers.load())
            v->allocateStreamBuffers();

        v->setNonRealtime (offline);
        v->setPurgeJobEnabled (lazy);

        // An optional callback, called with the voice's index after each voice is set up and while
        // the list is still held for writing.
        if (auto* probe = voiceRebuildProbe.load())
            probe (*this, i);
    }

    // The memory figure counts the voices, so it is worked out again now that the list is full.
    refreshStreamingBuffers (false);

    // Published once the first set is complete: a script's voice count on another thread reads the
    // voices only after that (they are made while scripts may already run).
    firstVoicesMade.store (true, std::memory_order_release);
}

// createVoices() fills the list with ModulatorSamplerVoice objects or the multi-mic class derived
// from it, which is what makes the static cast valid. A voice of another type must not be added.
ModulatorSamplerVoice* ModulatorSampler::getSamplerVoice (int index) const
{
    return static_cast<ModulatorSamplerVoice*> (getVoice (index));
}

// The limit counts voices per group and is kept at 2 or more. refreshVoiceLimit() turns it into
// the total the base applies.
void ModulatorSampler::setSamplerVoiceLimit (int limit)
{
    voiceLimit = juce::jmax (2, limit);
    refreshVoiceLimit();
}

// With crossfading, all groups sound together, so each one counts. Otherwise the enabled multi
// groups count, and at least one does, so the voice limit can't be multiplied by zero.
int ModulatorSampler::getNumActiveGroups() const
{
    return crossfadeGroups ? rrGroupAmount.load() : juce::jmax (1, multiGroupCount);
}

// A note may start one voice per active group, so the limit is scaled by them: a limit of 64 with
// 4 crossfaded groups allows 256 voices. Call this after a change to the limit, the group amount,
// the crossfade switch or the multi groups.
void ModulatorSampler::refreshVoiceLimit()
{
    setVoiceLimit (voiceLimit * getNumActiveGroups());
}

int ModulatorSampler::getNumActiveVoices() const
{
    // The acquire pairs with the release at the end of createVoices(): a thread that sees the flag
    // set also sees the finished first set of voices.
    if (purged.load() || ! firstVoicesMade.load (std::memory_order_acquire))
        return 0;

    int enabled = 0;

    for (int i = 0; i < numChannels; ++i)
        enabled += channelData[(size_t) i].enabled ? 1 : 0;

    // Each enabled microphone position counts as a voice of its own: 3 sounding voices with 2
    // enabled positions give 6. With none enabled the plain count is returned.
    return ModulatorSynth::getNumActiveVoices() * juce::jmax (1, enabled);
}

// Stops sounding voices before their preload data is replaced. If the voice list can't be read at
// the moment, nothing is reset.
void ModulatorSampler::resetStreamingVoices()
{
    const ScopedVoiceListRead vr (*this);

    if (! vr.ok())
        return;

    for (int i = 0; i < getNumVoices(); ++i)
        if (getVoice (i)->isActive())
            getVoice (i)->resetVoice();
}

void ModulatorSampler::nonRealtimeModeChanged (bool isNonRealtime)
{
    // The switch may come from the message thread while the host's thread prepares and adds voices.
    const juce::ScopedLock sl (getSynthLock());

    for (int i = 0; i < getNumVoices(); ++i)
        getSamplerVoice (i)->setNonRealtime (isNonRealtime);
}

// Zones ----------------------------------------------------------------------------------------

ModulatorSamplerSound* ModulatorSampler::getZone (int index) const
{
    return static_cast<ModulatorSamplerSound*> (getSound (index));
}

// Gives the existing voices their stream buffers once. Later calls return at the first test, and
// voices made afterwards get theirs in createVoices().
void ModulatorSampler::prepareVoicesForZones()
{
    if (voicesHaveStreamBuffers.load())
        return;

    // In the form of the map's data, so that the buffers are made once. Before this the voices hold no
    // stream buffers: a sampler without zones (an empty slot of an instrument) costs no memory for them.
    const bool useFloat = sampleMap == nullptr || ! sampleMap->isMonolith();
    const ScopedVoiceListRead vr (*this);

    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* v = getSamplerVoice (i);
        v->setStreamingBufferDataType (useFloat);
        v->allocateStreamBuffers();
    }

    // Set after the loop, because from here on createVoices() takes over the allocation for new
    // voices.
    voicesHaveStreamBuffers.store (true);
}

// The zone learns the group amount before it joins the list; later changes reach it through
// setRRGroupAmount(). The list holds a counted reference to it.
void ModulatorSampler::addZone (ModulatorSamplerSound* sound)
{
    sound->setMaxRRGroupIndex (rrGroupAmount);
    addSound (sound);
}

// Works in three steps: reset the voices that play the zone, rebuild the list without it, then
// size the buffers for what is left once the locks are released.
void ModulatorSampler::deleteZone (ModulatorSamplerSound* sound)
{
    {
        const ScopedVoiceListRead vr (*this);

        for (int i = 0; vr.ok() && i < getNumVoices(); ++i)
            if (auto* v = getVoice (i); v->isActive() && v->getCurrentlyPlayingSound() == sound)
                v->resetVoice();
    }

    // Holds a counted reference to each remaining zone, so they outlive clearSounds() and go back
    // in their old order.
    juce::ReferenceCountedArray<ModulatorSynthSound> kept;

    {
        // The sample lock is taken before the synth lock. Keep this order, since two threads that
        // take the same pair in opposite orders can block each other for good.
        const auto sampleLock = lockSamples (getMainController());
        const juce::ScopedLock sl (getSynthLock());

        for (int i = 0; i < getNumSounds(); ++i)
            if (getSound (i) != sound)
                kept.add (getSound (i));

        clearSounds();

        for (auto* s : kept)
            addSound (s);
    }

    refreshStreamingBuffers (false);
    sendChangeMessage();
}

// An empty sampler returns at once, with no change message and no buffer work. Otherwise the
// voices are reset first, so none still plays a zone when the list lets go of it.
void ModulatorSampler::deleteAllZones()
{
    if (getNumSounds() == 0)
        return;

    {
        const ScopedVoiceListRead vr (*this);

        for (int i = 0; vr.ok() && i < getNumVoices(); ++i)
            if (getVoice (i)->isActive())
                getVoice (i)->resetVoice();
    }

    {
        const auto sampleLock = lockSamples (getMainController());

        // Has to happen before clearSounds(), while the list still leads to the zones.
        for (int i = 0; i < getNumSounds(); ++i)
            getZone (i)->setDeletePending();

        clearSounds();
        // The filter goes with the zones that wanted it; envelopeFilterNeeded() makes a new one on
        // demand.
        envelopeFilter.reset();
    }

    // A monolith can lose its last user only once the zones are gone, so this follows
    // clearSounds(). The destructor drops the map beforehand and so skips it.
    if (sampleMap != nullptr)
        if (auto* pool = getServingSoundPool())
            pool->clearUnreferencedMonoliths();

    refreshStreamingBuffers (false);
    sendChangeMessage();
}

void ModulatorSampler::envelopeFilterNeeded()
{
    if (envelopeFilter == nullptr)
        createEnvelopeFilter();
}

void ModulatorSampler::createEnvelopeFilter()
{
    auto f = std::make_unique<SamplerEnvelopeFilter>();
    // An order of 0 still gives one stage here, because the filter is made when something asks for
    // it.
    f->setNumActiveStages (juce::jmax (1, lowPassEnvelopeStages));

    if (getSampleRate() > 0.0)
        f->prepare (getSampleRate(), getLargestBlockSize(), 2);

    // Installed as the last step, so the member points to the old filter or to one that is fully
    // prepared.
    envelopeFilter = std::move (f);
}

// Sample maps ----------------------------------------------------------------------------------

void ModulatorSampler::loadSampleMap (const PoolReference& reference)
{
    if (sampleMap == nullptr)
        return;

    // Clears the message of an earlier attempt. loadSampleMapById() counts on this happening at
    // the start and reports its own message after the call.
    setMissingSampleMapMessage ({});

    // Loading the map that already plays is skipped. A reference with hash code 0 does not count
    // as a match, and a map that ended up without zones is tried again.
    if (reference.getHashCode() != 0 && reference.getHashCode() == sampleMap->getReference().getHashCode() && getNumSounds() > 0)
        return;

    // A map of an expansion plays its samples from the expansion's sound pool.
    if (auto* mc = getMainController())
        if (auto* handler = mc->getExpansionHandlerIfCreated(); handler != nullptr && handler->isEnabled())
            if (auto* e = handler->getExpansionForWildcardReference (reference.getReferenceString()))
                installSoundPool (e->getPoolCollection());

    // The map itself runs the load on the loading thread, so its zones exist before the
    // round-robin and buffer refreshes that follow.
    sampleMap->load (reference);
}

void ModulatorSampler::loadSampleMapFromTree (const juce::ValueTree& tree)
{
    setMissingSampleMapMessage ({});

    if (sampleMap != nullptr)
        sampleMap->loadFromValueTree (tree, true);
}

void ModulatorSampler::loadSampleMapById (const juce::String& referenceText)
{
    auto* mc = getMainController();

    if (mc == nullptr || referenceText.isEmpty())
        return;

    // Looked up before anything loads: the check may make the expansion read its pools again, and
    // the load below must not find an entry whose file has gone.
    const auto missing = findMissingSampleMap (referenceText);

    auto* handler = mc->getExpansionHandlerIfCreated();

    if (missing.isEmpty() && handler != nullptr && handler->isEnabled())
    {
        const bool namesExpansion = referenceText.startsWith (PoolReference::expansionWildcardStart);
        auto* e = handler->getExpansionForWildcardReference (referenceText);

        // A plain name is looked for in the current expansion first.
        if (e == nullptr && ! namesExpansion)
            e = handler->getCurrentExpansion();

        if (e != nullptr && e->getPoolCollection() != nullptr)
        {
            // A plain name is turned into a reference of the current expansion by putting its
            // wildcard in front. Text that already names an expansion is used as it is.
            const auto text = namesExpansion ? referenceText : e->getWildcard() + referenceText;
            const auto ref = e->getPoolCollection()->getSampleMapPool()->createReference (text, SubDirectoryType::SampleMaps);

            // When the expansion does not hold the map, control falls through to the product's
            // pool below.
            if (expansionHoldsSampleMap (ref))
            {
                loadSampleMap (ref);
                return;
            }
        }
    }

    // The product's pool takes what no expansion holds. A missing map of an expansion loads
    // nothing there but stays the map's reference, so that the state names it again and plays
    // once the expansion is back.
    if (auto* pc = mc->getProductPoolCollection(); pc != nullptr && pc->getSampleMapPool() != nullptr)
        if (const auto ref = pc->getSampleMapPool()->createReference (referenceText, SubDirectoryType::SampleMaps); ref.isValid())
            loadSampleMap (ref);

    // Reported after the load, because loadSampleMap() clears the message when it starts.
    if (missing.isNotEmpty())
        reportMissingSampleMap (missing);
}

bool ModulatorSampler::expansionHoldsSampleMap (const PoolReference& ref)
{
    // A packed expansion's maps have no files; a map file is named by the map's whole name, dots
    // included, with ".xml" after it.
    return ref.isValid()
           && (ref.getFile() == juce::File() || ref.getFile().existsAsFile()
               || SafePaths::withExtensionAdded (ref.getFile(), ".xml").existsAsFile());
}

// Returns text for the user when the reference names an expansion that is not installed or that
// lacks the map. An empty result means the map is there or the question doesn't apply: a plain
// name, no controller, or expansions not in use.
juce::String ModulatorSampler::findMissingSampleMap (const juce::String& referenceText)
{
    auto* mc = getMainController();

    if (mc == nullptr || ! referenceText.startsWith (PoolReference::expansionWildcardStart))
        return {};

    auto* handler = mc->getExpansionHandlerIfCreated();

    if (handler == nullptr || ! handler->isEnabled())
        return {};

    const auto expansionName = "\"" + Expansion::getWildcardName (referenceText) + "\"";
    // The map's name is what follows the first closing brace of the reference.
    const auto mapName = "\"" + referenceText.fromFirstOccurrenceOf ("}", false, false) + "\"";
    auto* e = handler->getExpansionForWildcardReference (referenceText);

    if (e == nullptr)
        return "The sample map " + mapName + " of the expansion " + expansionName
               + " is missing: the expansion is not installed. Install it to play the map.";

    if (auto* pools = e->getPoolCollection())
        if (expansionHoldsSampleMap (pools->getSampleMapPool()->createReference (referenceText, SubDirectoryType::SampleMaps)))
            return {};

    // The bank changed on disk since its maps were read: read them again, so that neither its
    // list nor a load finds the map that has gone.
    e->rereadPools();

    return "The expansion " + expansionName + " has no sample map " + mapName
           + ". Install the version of the expansion that has it to play the map.";
}

void ModulatorSampler::reportMissingSampleMap (const juce::String& message)
{
    setMissingSampleMapMessage (message);

    if (auto* mc = getMainController())
    {
        mc->writeToConsole (getId() + ": " + message, 1, this);
        mc->sendOverlayMessage (DeactiveOverlayState::ErrorMessage, message);
    }
}

juce::String ModulatorSampler::getMissingSampleMapMessage() const
{
    // A juce::String must not be read while another thread assigns to it, so the copy is made
    // under the lock that the setter also takes.
    const juce::ScopedLock sl (missingMapLock);
    return missingMapMessage;
}

void ModulatorSampler::setMissingSampleMapMessage (const juce::String& message)
{
    const juce::ScopedLock sl (missingMapLock);
    missingMapMessage = message;
}

void ModulatorSampler::clearSampleMap()
{
    if (sampleMap == nullptr)
        return;

    callOnLoadingThread ([] (ModulatorSampler& s) {
        // While the write side is held, collectSoundsToBeStarted() gets no read access and starts
        // nothing, so no note can pick a zone that is being deleted. The map's data is cleared
        // after its zones are gone.
        ReadWriteSpinLock::ScopedWriteLock sl (s.soundLock);
        s.deleteAllZones();
        s.sampleMap->clear (juce::sendNotificationAsync);
    });
}

bool ModulatorSampler::isNoteNumberMapped (int note) const
{
    for (int i = 0; i < getNumSounds(); ++i)
        if (getSound (i)->appliesToNote (note))
            return true;

    return false;
}

bool ModulatorSampler::hasPendingLoadJob() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getSampleManager().hasPendingFunction (const_cast<ModulatorSampler*> (this));
}

// Events ------------------------------------------------------------------------------------------

void ModulatorSampler::handleMivoEvent (const MivoEvent& e)
{
    if (e.isNoteOn())
    {
        // With the logic switched off, the group chosen through setActiveGroup() stays until it is
        // set again.
        if (roundRobinLogic)
        {
            // Groups count from 1: with 3 groups the note-ons play 1, 2, 3, 1 and so on. This runs
            // before the base handles the event, so the note already uses the new group.
            ++currentRRGroup;

            if (currentRRGroup > rrGroupAmount)
                currentRRGroup = 1;
        }

        lastStartedGroup = currentRRGroup;
    }

    if (e.isNoteOn() || e.isNoteOff())
    {
        // Transposing can leave the key range: note 120 moved up by 12 is 132, which is held at
        // 127 so that the index stays inside keyState.
        const int key = juce::jlimit (0, 127, e.getNoteNumber() + e.getTransposeAmount());
        keyState[(size_t) key] = e.isNoteOn() ? (juce::uint8) juce::jlimit (0, 127, (int) e.getVelocity()) : (juce::uint8) 0;
    }

    // A one shot sample plays to its end, so the note-off stops here. It comes after the key state
    // update, or the key would stay shown as pressed.
    if (e.isNoteOff() && oneShot)
        return;

    ModulatorSynth::handleMivoEvent (e);
}

// Called for a voice v that already plays the repeated note. The repeat mode decides whether v is
// cut, released or left alone, or whether older voices of the note are cut instead.
void ModulatorSampler::handleRetriggeredNote (ModulatorSynthVoice* v)
{
    switch (repeatMode)
    {
        case KillNote:
            // The cut is announced before the kill, while the voice still holds its note.
            tellCut (*v, NoteObserver::Cut::retrigger);
            v->killVoice();
            break;
        case NoteOff: v->stopNote (1.0f, true); break;
        case DoNothing: break;
        case KillSecondOldestNote:
        {
            const int note = v->getCurrentlyPlayingNote();
            const ScopedVoiceListRead vr (*this);

            for (int i = 0; vr.ok() && i < getNumVoices(); ++i)
            {
                auto* other = getVoice (i);

                // Voices of the same note that started before v are killed, and v itself plays on
                // next to the new note. With start orders 4 and 7, and v being 7, voice 4 goes.
                if (other != v && other->isActive() && other->getCurrentlyPlayingNote() == note
                    && other->getStartOrder() < v->getStartOrder())
                {
                    tellCut (*other, NoteObserver::Cut::retrigger);
                    other->killVoice();
                }
            }

            break;
        }
        default: break;
    }
}

bool ModulatorSampler::isSoundPlayable (ModulatorSamplerSound* sound, int channel, int note, float velocity) const
{
    if (sound == nullptr || ! sound->appliesToChannel (channel) || ! sound->appliesToNote (note)
        || ! sound->appliesToVelocity (juce::jlimit (0, 127, (int) (velocity * 127.0f))))
        return false;

    const int g = sound->getRRGroup();

    // With multi groups in use the flags decide for every zone. Without them, and without
    // crossfading, a zone of another group than the current one is tested against its flag, which
    // is off, and so rejected. With crossfading alone all groups pass. Groups count from 1, so
    // group 3 reads flag 2.
    if (multiGroupCount > 0 || (! crossfadeGroups && g != currentRRGroup))
        if (! multiGroupFlags[(size_t) positiveModulo (g - 1, numMultiGroups)])
            return false;

    // With lazy loading the preload buffers stay empty until a note asks for them, so the test
    // below would reject every zone.
    if (lazyLoading.load())
        return true;

    // One microphone position with preloaded samples is enough for the zone to sound.
    for (int i = 0; i < sound->getNumMultiMicSamples(); ++i)
        if (auto* s = sound->getReferenceToSound (i); s != nullptr && ! s->isPurged() && s->getPreloadBuffer().getNumSamples() > 0)
            return true;

    return false;
}

void ModulatorSampler::collectSoundsToBeStarted (const MivoEvent& noteOn, juce::Array<ModulatorSynthSound*>& list)
{
    // Purged samples have no preload data to start from, so the search is skipped as a whole.
    if (purged.load())
        return;

    // When sorting by group is on, the collector takes over the whole search and the loop below
    // does not run.
    if (soundCollector != nullptr)
    {
        soundCollector->collectSounds (noteOn, list);
        return;
    }

    // Map loading holds the write side; a note-on that meets it starts nothing.
    ReadWriteSpinLock::ScopedTryRead sl (soundLock);

    if (! sl.ok())
        return;

    const int note = noteOn.getNoteNumber() + noteOn.getTransposeAmount();
    const float velocity = (float) noteOn.getVelocity() / 127.0f;

    for (int i = 0; i < getNumSounds(); ++i)
    {
        auto* sound = getZone (i);

        if (! isSoundPlayable (sound, noteOn.getChannel(), note, velocity))
            continue;

        // A full list has its last slot overwritten instead of growing, so the audio thread
        // doesn't allocate for more matches. Of the surplus zones the last match stays.
        if (list.size() >= maxCollectedSounds)
            list.set (maxCollectedSounds - 1, sound);
        else
            list.add (sound);
    }
}

void ModulatorSampler::preStartSamplerVoice (ModulatorSamplerVoice& voice, const MivoEvent& noteOn, ModulatorSynthSound* firstSound)
{
    // The start value: the "Sample Start" chain's value for the voice, else minus the event's start offset.
    auto* chain = modChains.getChain (SampleStartChain);

    if (chain != nullptr && ! chain->isBypassed() && chain->hasActiveVoiceStartMods())
        voice.setStartModValue (modChains[SampleStartChain]->getConstantVoiceValue (voice.getVoiceIndex()));
    else
        voice.setStartModValue (-(float) noteOn.getStartOffset());

    const int mode = timestretchOptions.mode;

    if (mode == (int) TimestretchOptions::Mode::Disabled)
        return;

    if (mode == (int) TimestretchOptions::Mode::TempoSynced)
    {
        // One ratio serves the whole voice. It comes from the first zone: the length and rate of
        // its first microphone sample, its number of quarters, and the host tempo.
        auto* zone = dynamic_cast<ModulatorSamplerSound*> (firstSound);

        if (zone != nullptr)
            if (auto* s = zone->getReferenceToSound (0))
            {
                const double ratio = timestretchOptions.getTempoSyncedRatio (hostTempo.load(), s->getSampleLength(),
                                                                            s->getKnownSampleRate(), zone->getNumQuarters());
                voice.setTimestretchRatio (ratio);
                return;
            }
    }

    // Also reached in tempo-synced mode when there is no zone or no sample to measure; the
    // manually set ratio is used then.
    voice.setTimestretchRatio (getCurrentTimestretchRatio());
}

// Rendering --------------------------------------------------------------------------------------

bool ModulatorSampler::takesOverPreparedRanges() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getKillStateHandler().test()
           && juce::Time::getMillisecondCounterHiRes() - lastBlockTimeMs.load() < blocksPauseMs;
}

bool ModulatorSampler::isSoundStreamed (const void* streamingSound) const
{
    const ScopedVoiceListRead vr (*this);

    for (int i = 0; vr.ok() && i < getNumVoices(); ++i)
    {
        auto* v = getSamplerVoice (i);

        if (v == nullptr)
            continue;

        // A loader that may be reading counts as a user whichever sound it reads, because the one
        // in its hands isn't known here. The answer can be true too often, but releasing a sound
        // during a read is avoided.
        if (v->getStreamingVoice().getLoadedSound() == streamingSound || v->getStreamingVoice().getLoader().mayReadSound())
            return true;

        if (auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (v))
            for (int m = 0; m < multi->getNumMicPositions(); ++m)
                if (auto* mv = multi->getStreamingVoice (m);
                    mv != nullptr && (mv->getLoadedSound() == streamingSound || mv->getLoader().mayReadSound()))
                    return true;
    }

    // Without the voice list nothing can be told: the sound stays for a later look.
    return ! vr.ok();
}

void ModulatorSampler::takeOverPreparedRanges() noexcept
{
    if (! preparedRangesWaiting.load (std::memory_order_acquire))
        return;

    bool nested = false;

    // A writer of the sound list (a map load) holds it: the next block looks again.
    if (! soundLock.tryEnterWrite (nested))
        return;

    // Cleared before the walk, so a range announced while it runs raises the flag again and the
    // next block picks it up.
    preparedRangesWaiting.store (false, std::memory_order_relaxed);

    for (int i = 0; i < getNumSounds(); ++i)
        if (auto* zone = getZone (i))
            zone->takeOverPreparedRange();

    // nested means that this thread already held the write side. Leaving it here would end the
    // outer hold too early.
    if (! nested)
        soundLock.exitTryWrite();
}

void ModulatorSampler::renderNextBlock (juce::AudioBuffer<float>& output, const MivoEventBuffer& events)
{
    if (purged.load())
        return;

    // takesOverPreparedRanges() measures the time since this stamp. It is set after the purged
    // test, so a purged sampler counts as not rendering.
    lastBlockTimeMs.store (juce::Time::getMillisecondCounterHiRes());

    // Only offline blocks find edits waiting (see streamingEditsWaitForBlock).
    if (streamingEditsWaiting.exchange (false, std::memory_order_acq_rel))
        if (auto* map = getSampleMap())
            map->getNotifier().applyEditsBeforeBlock();

    takeOverPreparedRanges();

    // Now and then while replaced sounds wait: a block is far shorter than most notes.
    if (replacedSoundsRelease.wanted.load (std::memory_order_acquire) && --replacedSoundsRelease.blocksUntilRequest <= 0)
    {
        replacedSoundsRelease.blocksUntilRequest = ReplacedSoundsRelease::blocksBetweenRequests;
        replacedSoundsRelease.request();
    }

    // In this mode sounding voices follow the current ratio block by block, on top of the value
    // preStartSamplerVoice() gave them at their start.
    if (timestretchOptions.mode == (int) TimestretchOptions::Mode::TimeVariant)
    {
        const double ratio = getCurrentTimestretchRatio();
        const ScopedVoiceListRead vr (*this);

        for (int i = 0; vr.ok() && i < getNumVoices(); ++i)
            if (getVoice (i)->isActive())
                getSamplerVoice (i)->setTimestretchRatio (ratio);
    }

    ModulatorSynth::renderNextBlock (output, events);

    // The base adds as many channels as the output has; microphone pairs beyond them follow the
    // routing matrix (source i goes to its connected output).
    const int numOut = output.getNumChannels();
    auto& internal = getInternalBuffer();
    const int numSamples = output.getNumSamples();

    // Nothing is left to mix when the output covers all internal channels. The second test keeps
    // the loop from reading more samples than the internal buffer holds.
    if (internal.getNumChannels() <= numOut || numSamples > internal.getNumSamples())
        return;

    const float g = getGain();
    const float balance = getBalance();
    // Balance runs from -100 to 100 and lowers the opposite side: 50 gives left 0.5 and right 1.0,
    // and -50 the reverse.
    const float leftGain = balance > 0.0f ? 1.0f - balance / 100.0f : 1.0f;
    const float rightGain = balance < 0.0f ? 1.0f + balance / 100.0f : 1.0f;

    // Starts where the base stopped: with 4 internal channels and a stereo output, channels 2 and
    // 3 are mixed here.
    for (int c = numOut; c < internal.getNumChannels(); ++c)
    {
        const int destination = getMatrix().getConnectionForSourceChannel (c);

        // A source without a connection, or one routed beyond this output, is left out. Even
        // destinations count as left, odd ones as right.
        if (juce::isPositiveAndBelow (destination, numOut))
            output.addFrom (destination, 0, internal, c, 0, numSamples, g * (destination % 2 == 0 ? leftGain : rightGain));
    }
}

// Round robin and groups -------------------------------------------------------------------------

void ModulatorSampler::setRRGroupAmount (int n)
{
    rrGroupAmount = juce::jlimit (1, maxRRGroupAmount, n);

    // An attribute change from a script or the host may meet a map load on the loading thread.
    ReadWriteSpinLock::ScopedReadLock sl (soundLock);

    for (int i = 0; i < getNumSounds(); ++i)
        getZone (i)->setMaxRRGroupIndex (rrGroupAmount);

    if (soundCollector != nullptr)
        soundCollector->requestRebuild();
}

void ModulatorSampler::setRRGroupAmountAndRefresh (int n)
{
    setRRGroupAmount (n);

    // The voices have one owner while they may be rebuilt: the loading thread, with them faded out
    // (a restore queues a rebuild there just before it sets the group amount).
    callOnLoadingThread ([] (ModulatorSampler& s) {
        s.allNotesOff (1, true);
        // Gains set through setRRGroupVolume() stop applying after a change of the amount, until
        // one is set again.
        s.groupGainsActive = false;

        // A current group beyond the new amount would match no valid group: with group 6 of 8
        // playing and the amount cut to 4, playing goes on from group 1.
        if (s.currentRRGroup > s.rrGroupAmount)
            s.currentRRGroup = 1;
    }, true);
}

// Takes the highest group found in the zones as the amount: zones in groups 1, 2 and 5 give 5
// groups. It starts from 1, so a sampler without zones still has one group.
void ModulatorSampler::refreshRRGroupAmountFromSounds()
{
    int highest = 1;

    for (int i = 0; i < getNumSounds(); ++i)
        highest = juce::jmax (highest, ZoneProperties::toInt (getZone (i)->getSampleProperty (SamplePropertyIds::RRGroup)));

    setRRGroupAmount (highest);
    refreshVoiceLimit();
    refreshRRMap();
}

bool ModulatorSampler::setActiveGroup (int group)
{
    if (group > rrGroupAmount || group < 1)
        return false;

    currentRRGroup = group;
    return true;
}

bool ModulatorSampler::setMultiGroupIndex (int index, bool enabled)
{
    // -1 addresses all flags at once. Other indices count from 1 and wrap around, so index 1 is
    // flag 0 and so is numMultiGroups + 1.
    if (index == -1)
    {
        multiGroupFlags.fill (enabled);
        multiGroupCount = enabled ? numMultiGroups : 0;
    }
    else
    {
        multiGroupFlags[(size_t) positiveModulo (index - 1, numMultiGroups)] = enabled;
        // Counted afresh instead of adjusted by one, so enabling the same group twice counts once.
        multiGroupCount = (int) std::count (multiGroupFlags.begin(), multiGroupFlags.end(), true);
    }

    refreshVoiceLimit();
    return index <= rrGroupAmount;
}

// Copies the given flags into the first places and leaves the flags after them as they were.
// newCount is taken on trust, so the caller must pass the number of flags that are set: both the
// voice limit and the group filter depend on it.
bool ModulatorSampler::setFirstMultiGroups (const bool* flags, int numFlags, int newCount)
{
    for (int i = 0; i < juce::jmin (numFlags, numMultiGroups); ++i)
        multiGroupFlags[(size_t) i] = flags[i];

    multiGroupCount = newCount;
    refreshVoiceLimit();
    return true;
}

void ModulatorSampler::setSortByGroup (bool shouldSort)
{
    // The collector's presence is the setting itself, so no separate flag has to be kept in step.
    if (shouldSort == (soundCollector != nullptr))
        return;

    // Built outside the lock; the audio thread sees it installed or removed between two blocks.
    std::unique_ptr<GroupedRoundRobinCollector> replacement;

    if (shouldSort)
        replacement = std::make_unique<GroupedRoundRobinCollector> (*this);

    if (auto* mc = getMainController())
    {
        // Just the pointer swap happens under the audio lock. The old collector moves into
        // replacement and is destroyed at the end of the function, after the lock is released.
        ScopedEngineLock sl (*mc, LockHelpers::AudioLock);
        soundCollector.swap (replacement);
    }
    else
    {
        soundCollector.swap (replacement);
    }

    if (soundCollector != nullptr)
        soundCollector->rebuild();
}

void ModulatorSampler::setTimersSuspended (bool shouldBeSuspended)
{
    if (shouldBeSuspended == timersSuspended)
        return;

    timersSuspended = shouldBeSuspended;

    if (sampleMap != nullptr)
        sampleMap->getNotifier().setTimerSuspended (shouldBeSuspended);
}

void ModulatorSampler::setRRGroupVolume (int group, float gain)
{
    // -1 stands for the group that plays now.
    if (group == -1)
        group = currentRRGroup;

    // From the first call on, getGroupGain() uses the list. Groups that were not set keep the gain
    // of 1 from the constructor.
    groupGainsActive = true;

    // isnormal() is false for NaN, infinity, denormals and zero, and all of them become plain
    // silence.
    if (! std::isnormal (gain))
        gain = 0.0f;

    if (juce::isPositiveAndNotGreaterThan (group, (int) groupGains.size()) && group >= 1)
        groupGains[(size_t) group - 1] = gain;
}

// Gives the gain for the current group from one of two sources: the modulated crossfade when
// crossfading is on, otherwise the volumes set by hand. An out-of-range group is silent once such
// volumes are in use.
float ModulatorSampler::getGroupGain() const noexcept
{
    if (crossfadeGroups)
    {
        auto* chain = modChains.getChain (GroupFadeChain);
        // calculateCrossfadeGain() leaves 1 in crossfadeGain whenever it hands out gains per
        // sample, so the fade isn't applied twice.
        return (chain != nullptr && chain->isActive()) ? crossfadeGain : 1.0f;
    }

    if (groupGainsActive)
        return juce::isPositiveAndNotGreaterThan (currentRRGroup, (int) groupGains.size()) && currentRRGroup >= 1
                   ? groupGains[(size_t) currentRRGroup - 1]
                   : 0.0f;

    return 1.0f;
}

float ModulatorSampler::getCrossfadeTableValue (int group, float input)
{
    // The index counts from 0 here. Groups beyond the available tables play without a fade.
    if (! juce::isPositiveAndBelow (group, numCrossfadeTables))
        return 1.0f;

    // Before the first prepare a table may not be made yet: it is the plain ramp then.
    const auto position = juce::jlimit (0.0f, 1.0f, input);
    // Pairs with the release store in dataObjectMade(): whoever sees the pointer also sees the
    // finished table.
    auto* table = crossfadeTables[(size_t) group].load (std::memory_order_acquire);
    return table != nullptr ? table->getInterpolatedValue (position, juce::dontSendNotification)
                            : SampleLookupTable::getDefaultInterpolatedValue (position);
}

void ModulatorSampler::dataObjectMade (int index, ComplexDataUIBase* object, bool madeHere)
{
    LookupTableProcessor::dataObjectMade (index, object, madeHere);

    if (juce::isPositiveAndBelow (index, numCrossfadeTables))
        crossfadeTables[(size_t) index].store (dynamic_cast<SampleLookupTable*> (object), std::memory_order_release);
}

// Works out the group fade for a part of a block in one of two forms. While the fade moves, it
// returns a pointer to one gain per sample. While it stands still, it returns null and leaves a
// single gain in crossfadeGain, which getGroupGain() picks up.
const float* ModulatorSampler::calculateCrossfadeGain (int voiceIndex, int startSample, int numSamples, int group)
{
    // Active multi groups share the tables in turn: with 4 of them, group 5 uses table 1.
    if (multiGroupCount > 0)
        group = positiveModulo (group, multiGroupCount);

    if (! juce::isPositiveAndBelow (group, numCrossfadeTables))
        return nullptr;

    auto* buffered = modChains[GroupFadeChain];

    if (buffered == nullptr)
        return nullptr;

    juce::ignoreUnused (voiceIndex);
    const float* values = buffered->getValuesFrom (startSample);

    // The first and last values stand for the whole stretch: below a difference of 0.001 it counts
    // as constant and the lookup per sample is saved. The size test falls back to the single gain
    // when the buffer from prepareToPlay() is too short.
    if (values != nullptr && numSamples > 0 && crossfadeValuesSize >= startSample + numSamples
        && std::abs (values[0] - values[numSamples - 1]) >= 0.001f)
    {
        // Written at the same offset as the modulation values. The memory belongs to the sampler
        // and a later call for the same stretch overwrites it.
        float* out = crossfadeValues.get() + startSample;

        for (int i = 0; i < numSamples; ++i)
            out[i] = getCrossfadeTableValue (group, values[i]);

        crossfadeGain = 1.0f;
        return out;
    }

    const float v = values != nullptr ? values[0] : buffered->getConstantValue();
    crossfadeGain = getCrossfadeTableValue (group, v);
    return nullptr;
}

void ModulatorSampler::refreshRRMap()
{
    auto* map = rrMap.load();

    // An existing map is emptied in place and not replaced, because getRRGroupsForMessage() may be
    // reading through the pointer on another thread.
    if (map != nullptr)
        for (auto& row : *map)
            row.fill (0);

    for (int i = 0; i < getNumSounds(); ++i)
    {
        auto* zone = getZone (i);

        if (zone->isPurged() || ! zone->allFilesExistOnDisk())
            continue;

        // Made when the first usable zone turns up, so a sampler without zones spends no memory on
        // the table.
        if (map == nullptr)
        {
            rrMapStorage = std::make_unique<RRMap>();
            map = rrMapStorage.get();
            rrMap.store (map);
        }

        const auto keys = zone->getNoteRange();
        const auto velocities = zone->getVelocityRange();
        const auto group = (juce::uint8) juce::jlimit (0, 255, zone->getRRGroup());

        // A juce::Range ends before its end value: 60 to 65 fills keys 60 to 64. The limits keep
        // odd mappings inside the 128 by 128 table.
        for (int k = juce::jmax (0, keys.getStart()); k < juce::jmin (128, keys.getEnd()); ++k)
            for (int v = juce::jmax (0, velocities.getStart()); v < juce::jmin (128, velocities.getEnd()); ++v)
                (*map)[(size_t) k][(size_t) v] = juce::jmax ((*map)[(size_t) k][(size_t) v], group);
    }
}

// Returns -1 for a note or velocity outside 0 to 127, and 0 when no usable zone covers the pair.
int ModulatorSampler::getRRGroupsForMessage (int note, int velocity) const
{
    if (! juce::isPositiveAndBelow (note, 128) || ! juce::isPositiveAndBelow (velocity, 128))
        return -1;

    const auto* map = rrMap.load();
    return map != nullptr ? (*map)[(size_t) note][(size_t) velocity] : 0;
}

// Preloading, buffers and memory ---------------------------------------------------------------------

void ModulatorSampler::setPreloadSize (int n)
{
    callOnLoadingThread ([n] (ModulatorSampler& s) {
        // 0 leaves the size alone, which is also what a restore passes when the state has no
        // entry. -1 loads samples whole, and positive sizes are capped at 16777216 samples.
        if (n != 0 && n != s.preloadSize)
        {
            s.preloadSize = juce::jlimit (-1, 1 << 24, n);
            s.requestPreloadSizeRefresh();
        }

        s.refreshStreamingBuffers (false);
    });
}

void ModulatorSampler::setBufferSize (int n)
{
    bufferSize = juce::jlimit (1024, 1 << 18, n);
    callOnLoadingThread ([] (ModulatorSampler& s) { s.updateVoiceBuffers(); }, true);
}

void ModulatorSampler::requestPreloadSizeRefresh()
{
    if (getNumSounds() == 0)
        return;

    if (auto* mc = getMainController(); mc != nullptr && mc->getSampleManager().isPreloadingSkipped())
    {
        // While preloading is skipped the wish is just noted. The flag falls again once
        // refreshPreloadSizes() has run through.
        preloadRefreshPending.store (true);
        return;
    }

    callOnLoadingThread ([] (ModulatorSampler& s) { s.refreshPreloadSizes(); });
}

// Reloads the preload part of all zones and reports progress as it goes. It stops early with false
// when the loading thread is asked to exit or a sample can't be loaded, so zones after that point
// keep what they had.
bool ModulatorSampler::refreshPreloadSizes()
{
    // Lazy loading turns into a size of 0, which preloadOne() below treats as an empty preload.
    const int size = lazyLoading.load() ? 0 : getPreloadSizeWithDiskFactor();

    resetStreamingVoices();
    preloadingInProgress.store (true);

    auto* mc = getMainController();
    ReadWriteSpinLock::ScopedReadLock sl (soundLock);

    // At least 1, so an empty sampler doesn't divide by zero when progress is worked out.
    const int total = juce::jmax (1, numChannels * getNumSounds());
    int counter = 0;

    auto preloadOne = [mc, size] (ModulatorSamplerSound& zone, StreamingSamplerSound& s) {
        // Fetched before the try block, since the message in the handler needs it.
        const auto fileName = s.getFileName (true);

        try
        {
            const bool empty = s.isMissing() || s.isPurged() || size == 0;
            // A missing or purged sample keeps nothing in memory. A zone that can be pitched up
            // more than 8 times is loaded whole (-1) instead of being streamed.
            s.setPreloadSize (empty ? 0 : (zone.getMaxPitchRatio() > 8.0 ? -1 : size), true);
            s.closeFileHandles (true);
            return true;
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            const auto text = "Error at preloading sample " + fileName + ": " + e.errorDescription;

            if (mc != nullptr)
            {
                mc->getDebugLogger().logMessage (text);
                mc->sendOverlayMessage (12, text);
            }

            return false;
        }
    };

    for (int i = 0; i < getNumSounds(); ++i)
    {
        if (mc != nullptr)
            if (auto* pool = mc->getSampleManager().getGlobalSampleThreadPool(); pool != nullptr && pool->threadShouldExit())
                return false;

        auto* zone = getZone (i);
        zone->checkFileReference();

        if (numChannels == 1)
        {
            if (mc != nullptr)
                mc->getSampleManager().setPreloadProgress ((double) counter / (double) total);

            ++counter;

            if (auto s = zone->holdSound (0); s != nullptr && ! preloadOne (*zone, *s))
                return false;
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                if (mc != nullptr)
                    mc->getSampleManager().setPreloadProgress ((double) counter / (double) total);

                // Counted before the null test, so progress also advances for positions a zone
                // doesn't have: 10 zones with 2 positions make 20 steps in any case.
                ++counter;

                auto s = zone->holdSound (c);

                if (s == nullptr)
                    continue;

                if (channelData[(size_t) c].enabled)
                {
                    if (! preloadOne (*zone, *s))
                        return false;
                }
                else
                    zone->setChannelPurged (c, true);
            }
        }

        // Applied after the reload, so zones that joined the list after the last setReversed()
        // follow the setting too.
        zone->setReversed (reversed);
    }

    refreshStreamingBuffers (false);
    preloadingInProgress.store (false);
    preloadRefreshPending.store (false);
    sendChangeMessage();
    return true;
}

// Sizes the buffers the voices share and then works out the memory figure. memoryOnly skips the
// first half and leaves the buffers alone. Without a map or a known block size there is nothing to
// size, so early calls return.
void ModulatorSampler::refreshStreamingBuffers (bool memoryOnly)
{
    const int blockSize = getLargestBlockSize();

    if (sampleMap == nullptr || blockSize <= 0)
        return;

    const bool useFloat = ! sampleMap->isMonolith();

    if (! memoryOnly)
    {
        // A host's prepareToPlay may run while the loading thread rebuilds the voices: both resized the same
        // buffers.
        const juce::ScopedLock sl (voicePreparationLock);
        bool changed = false;

        if (temporaryVoiceBuffer.isFloatingPoint() != useFloat || temporaryVoiceBuffer.getNumSamples() == 0)
        {
            // The new buffer starts with no samples, so the grow() calls below give it its size in
            // the new format.
            temporaryVoiceBuffer = SampleBuffer (useFloat, 2, 0);
            changed = true;

            for (int i = 0; i < getNumVoices(); ++i)
                getSamplerVoice (i)->setStreamingBufferDataType (useFloat);
        }

        auto grow = [this, &changed] (int numSamples) {
            // The buffer only grows, so it ends at the largest size asked for, and changed stays
            // false when it was already big enough.
            if (temporaryVoiceBuffer.getNumSamples() < numSamples)
            {
                StreamingSamplerVoice::ensureTemporaryBufferSize (temporaryVoiceBuffer, numSamples);
                changed = true;
            }
        };

        // Covers pitching up to 8 times: a block of 512 needs up to 4096 source samples.
        grow (blockSize * 8);

        // A stretched note pre-rolls the engine's latency from the head it has in memory: the
        // buffers must hold it without growing on the audio thread.
        if (timestretchOptions.isEnabled() && getNumVoices() > 0)
        {
            // Measured at a ratio of 2, the highest that setTimestretchRatio() lets through. With
            // a latency of 3000 and a block of 512 the buffer must hold 3000 + 4096 + 8 = 7104
            // samples.
            const int latency = (int) std::ceil (stretchEngines->getLatency (2.0));
            grow (latency + blockSize * 8 + 8);

            if (stretchBuffer.getNumSamples() < latency + blockSize * 8 || stretchBuffer.getNumChannels() != 2)
                stretchBuffer.setSize (2, latency + blockSize * 8);
        }

        if (stretchBuffer.getNumSamples() < blockSize * 8 || stretchBuffer.getNumChannels() != 2)
            stretchBuffer.setSize (2, blockSize * 8);

        // 8 is what the buffer already covers, so only zones above it ask for more.
        double maxRatio = 8.0;

        {
            ReadWriteSpinLock::ScopedReadLock sl (soundLock);

            for (int i = 0; i < getNumSounds(); ++i)
                maxRatio = juce::jmax (maxRatio, getZone (i)->getMaxPitchRatio());
        }

        // Adds a fifth as headroom: a ratio of 16 with a block of 512 gives 512 * 16 * 1.2, about
        // 9830 samples. The ratio is capped at 1024 to keep one extreme zone from asking for huge
        // buffers.
        if (maxRatio > 8.0)
            grow (juce::roundToInt ((double) blockSize * juce::jmin (maxRatio, 1024.0) * 1.2));

        if (conversionScratch.getNumSamples() < temporaryVoiceBuffer.getNumSamples() + 4)
        {
            conversionScratch.setSize (2, temporaryVoiceBuffer.getNumSamples() + 4);
            changed = true;
        }

        if (changed)
            for (int i = 0; i < getNumVoices(); ++i)
                getSamplerVoice (i)->prepareToPlay (-1.0, blockSize);
    }

    juce::int64 sum = 0;

    {
        ReadWriteSpinLock::ScopedReadLock sl (soundLock);

        for (int i = 0; i < getNumSounds(); ++i)
        {
            auto* zone = getZone (i);

            for (int c = 0; c < numChannels; ++c)
                if (auto* s = zone->getReferenceToSound (c))
                    sum += (juce::int64) s->getActualPreloadSize();
        }
    }

    // For one channel of float data and a buffer of 4096 this is 65536 bytes per voice, so 64
    // voices add 4194304. The 64-bit cast keeps large settings from overflowing an int.
    const juce::int64 bytesPerVoice = (useFloat ? 16 : 8) * (juce::int64) numChannels * bufferSize;
    memoryUsage.store (sum + bytesPerVoice * getNumVoices());

    sendChangeMessage();

    if (auto* pool = getServingSoundPool())
        pool->sendChangeMessage();
}

void ModulatorSampler::updateVoiceBuffers()
{
    const bool lazy = lazyLoading.load();
    const ScopedVoiceListRead vr (*this);

    for (int i = 0; i < getNumVoices(); ++i)
    {
        auto* v = getSamplerVoice (i);

        // A sounding voice is stopped before its loader buffers change size under it.
        if (v->isActive())
            v->resetVoice();

        v->setLoaderBufferSize (bufferSize * diskFactor);
        v->setPurgeJobEnabled (lazy);
    }
}

// Takes the mode plus one, so the clamped value is the disk factor itself: 1 for normal, 2 for
// doubled buffers. A changed factor alters both preload and streaming sizes, so both are
// refreshed.
void ModulatorSampler::setStoredDiskMode (int modePlusOne)
{
    const int f = juce::jlimit (1, 2, modePlusOne);

    if (f == diskFactor)
        return;

    diskFactor = f;

    if (hasSounds())
        requestPreloadSizeRefresh();

    updateVoiceBuffers();
    refreshStreamingBuffers (false);
}

void ModulatorSampler::setReversed (bool shouldBeReversed)
{
    if (shouldBeReversed == reversed)
        return;

    callOnLoadingThread ([shouldBeReversed] (ModulatorSampler& s) {
        // Set inside the job, next to the zones, so a preload run earlier in the queue still sees
        // the setting its zones have.
        s.reversed = shouldBeReversed;

        {
            ReadWriteSpinLock::ScopedReadLock sl (s.soundLock);

            for (int i = 0; i < s.getNumSounds(); ++i)
                s.getZone (i)->setReversed (shouldBeReversed);
        }

        s.refreshStreamingBuffers (false);
    });
}

// Purging --------------------------------------------------------------------------------------

void ModulatorSampler::setPurgeState (int state)
{
    if (state == 2)
    {
        // The direct path is enough here, because setLazyLoading() queues the refresh of the
        // preload buffers right after it.
        setPurged (false, false);
        setLazyLoading (true, true);
        return;
    }

    if (lazyLoading.load())
    {
        // Leaving lazy loading always counts as a change, so the preload buffers are filled again.
        purged.store (state != 1);
        lazyLoading.store (false);
    }

    // After lazy loading the flag was just set to the opposite of the wanted state: true for state
    // 0 and false for state 1. The early return in setPurged() is therefore not taken.
    setPurged (state == 1, true);
}

// The path through the loading thread also refreshes the preload buffers. The direct path changes
// just the flag and the zones, so its caller has to see to the refresh.
void ModulatorSampler::setPurged (bool shouldBePurged, bool throughLoadingThread)
{
    if (shouldBePurged == purged.load())
        return;

    if (auto* mc = getMainController())
        mc->getDebugLogger().logMessage ((shouldBePurged ? "**Purging samples** from " : "**Unpurging samples** from ") + getId());

    if (throughLoadingThread)
    {
        callOnLoadingThread ([shouldBePurged] (ModulatorSampler& s) {
            s.purged.store (shouldBePurged);

            {
                ReadWriteSpinLock::ScopedReadLock sl (s.soundLock);

                for (int i = 0; i < s.getNumSounds(); ++i)
                    s.getZone (i)->setPurged (shouldBePurged);
            }

            // Preloading skipped (a preset or tree is being built) defers the refill to the manager.
            s.requestPreloadSizeRefresh();
            s.refreshStreamingBuffers (false);
        });
        return;
    }

    purged.store (shouldBePurged);
    ReadWriteSpinLock::ScopedReadLock sl (soundLock);

    for (int i = 0; i < getNumSounds(); ++i)
        getZone (i)->setPurged (shouldBePurged);
}

void ModulatorSampler::setLazyLoading (bool enabled, bool refresh)
{
    if (enabled == lazyLoading.load())
        return;

    lazyLoading.store (enabled);

    // Without the refresh the voices and preload buffers keep their old form; the caller then has
    // to bring them up to date.
    if (! refresh)
        return;

    callOnLoadingThread ([] (ModulatorSampler& s) {
        if (s.hasSounds())
            s.requestPreloadSizeRefresh();

        s.updateVoiceBuffers();
        s.refreshStreamingBuffers (false);
    });
}

void ModulatorSampler::setMicPositionEnabled (int position, bool enabled)
{
    if (! juce::isPositiveAndBelow (position, maxNumChannels))
        return;

    auto& c = channelData[(size_t) position];

    if (c.enabled == enabled)
        return;

    c.enabled = enabled;
    purgeChannelsLater();
}

// Goes through an async update, which merges repeated triggers: switching four microphone
// positions in a row can end in a single pass over the zones.
void ModulatorSampler::purgeChannelsLater()
{
    purger.triggerAsyncUpdate();
}

void ModulatorSampler::AsyncPurger::handleAsyncUpdate()
{
    sampler.callOnLoadingThread ([] (ModulatorSampler& s) {
        {
            ReadWriteSpinLock::ScopedReadLock sl (s.soundLock);

            for (int i = 0; i < s.getNumSounds(); ++i)
            {
                auto* zone = s.getZone (i);

                // A zone may have more samples than there are channel entries. The surplus ones
                // follow the last entry, which keeps the index in range.
                for (int j = 0; j < zone->getNumMultiMicSamples(); ++j)
                    zone->setChannelPurged (j, ! s.channelData[(size_t) juce::jmin (j, maxNumChannels - 1)].enabled);
            }
        }

        // Positions that were switched on again need their preload buffers filled.
        s.requestPreloadSizeRefresh();
    });
}

void ModulatorSampler::AsyncPurger::timerCallback()
{
    // Makes the timer a single shot, and leaves the work to handleAsyncUpdate().
    stopTimer();
    triggerAsyncUpdate();
}

// Microphone positions ---------------------------------------------------------------------------

void ModulatorSampler::setNumMicPositions (int n, const juce::StringArray& suffixes)
{
    if (suffixes.isEmpty())
    {
        // Compared after clamping, so asking for 0 positions with one in use changes nothing.
        if (juce::jlimit (1, maxNumChannels, n) != numChannels)
            setNumChannels (n);
    }
    else
        setMicPositionSuffixes (suffixes);
}

// Sets the number of microphone positions, rebuilds the voices if it changed and resets the
// channel data. Stored levels and suffixes have to be set after this call, as
// restoreFromValueTree() and setMicPositionSuffixes() do.
void ModulatorSampler::setNumChannels (int n)
{
    const int count = juce::jlimit (1, maxNumChannels, n);

    if (! useStaticMatrix)
    {
        auto& matrix = getMatrix();
        // Each position is a stereo pair: 3 positions need 6 sources, and 16 is the ceiling.
        const int sources = juce::jmax (1, juce::jmin (16, 2 * count));

        if (sources != matrix.getNumSourceChannels())
            matrix.setNumSourceChannels (sources);

        matrix.clearAllConnections();

        // On a stereo output the pairs are folded together: sources 0 and 2 go to the left, 1 and
        // 3 to the right. With more outputs each source goes straight to the output of the same
        // number.
        for (int i = 0; i < sources; ++i)
            matrix.addConnection (i, matrix.getNumDestinationChannels() == 2 ? i % 2 : i);
    }

    const bool rebuild = count != numChannels;
    numChannels = count;

    if (rebuild)
    {
        const int amount = voiceAmount;
        // -1 can't equal a clamped amount, so setVoiceAmount() sees a change and rebuilds the
        // voices as the class the new channel count needs.
        voiceAmount = -1;
        setVoiceAmount (amount);
    }

    refreshVoiceLimit();

    for (int i = 0; i < maxNumChannels; ++i)
    {
        auto& c = channelData[(size_t) i];
        // Positions beyond the count are switched off, and the others keep their state, so a
        // position added later is off until it is enabled.
        c.enabled = c.enabled && i < count;
        c.suffix = {};
        c.level = c.enabled ? 1.0f : 0.0f;
    }
}

void ModulatorSampler::setMicPositionSuffixes (const juce::StringArray& names)
{
    if (names.isEmpty())
        return;

    setNumChannels (names.size());

    // setNumChannels() clears the suffixes, so they are written after it. Names beyond
    // maxNumChannels are dropped, as the loop ends at the clamped count.
    for (int i = 0; i < numChannels; ++i)
        channelData[(size_t) i].suffix = names[i];

    sendChangeMessage();
}

// Time stretching -------------------------------------------------------------------------------

void ModulatorSampler::setTimestretchOptions (const TimestretchOptions& options)
{
    TimestretchOptions checked;
    checked.mode = juce::jlimit (0, (int) TimestretchOptions::Mode::numModes - 1, options.mode);
    // The finite test comes first because NaN passes through comparisons unchanged; it is replaced
    // by 0.
    checked.tonality = juce::jlimit (0.0, 1.0, std::isfinite (options.tonality) ? options.tonality : 0.0);
    checked.skipLatency = options.skipLatency;
    checked.numQuarters = std::isfinite (options.numQuarters) ? juce::jmax (0.0, options.numQuarters) : 0.0;
    checked.preferredEngine = options.preferredEngine;

    // Every block reads the options: they change with the voices silent (a script waits for that on its
    // own thread), never under a running block.
    callOnLoadingThread ([checked] (ModulatorSampler& s) {
        s.timestretchOptions.mode = checked.mode;
        s.timestretchOptions.tonality = checked.tonality;
        s.timestretchOptions.skipLatency = checked.skipLatency;
        s.timestretchOptions.numQuarters = checked.numQuarters;
        s.timestretchOptions.preferredEngine = checked.preferredEngine;
        s.applyTimestretchOptions();
    }, true);
}

void ModulatorSampler::applyTimestretchOptions()
{
    const bool synced = timestretchOptions.mode == (int) TimestretchOptions::Mode::TempoSynced;

    if (auto* mc = getMainController())
    {
        // The flag keeps adding and removing in pairs: a second change within tempo-synced mode
        // does not register the listener again.
        if (synced && ! tempoListenerRegistered)
        {
            mc->addTempoListener (this);
            // Read at once, so notes played before the next tempo change already have the right
            // tempo.
            hostTempo.store (TempoListener::getCurrentTempo (mc->getBpm()));
            tempoListenerRegistered = true;
        }
        else if (! synced && tempoListenerRegistered)
        {
            mc->removeTempoListener (this);
            tempoListenerRegistered = false;
        }
    }

    // Engines are made for the voices that will sound, not for every voice: a few ready, more on demand.
    if (timestretchOptions.isEnabled())
        prepareStretchEngines();
    else
        stretchEngines->clearReady();

    {
        const ScopedVoiceListRead vr (*this);

        for (int i = 0; i < getNumVoices(); ++i)
            getSamplerVoice (i)->setTimestretchOptions (timestretchOptions);
    }

    // Enabled stretching needs room for the engine's latency, so the shared buffers are checked
    // again with the engines ready.
    refreshStreamingBuffers (false);
}

void ModulatorSampler::prepareStretchEngines()
{
    // Multi-microphone voices use the default engine.
    const auto preferred = numChannels > 1 ? juce::Identifier() : timestretchOptions.preferredEngine;
    const auto id = preferred.isValid() && preferred.toString().isNotEmpty() ? preferred : timestretch_wrapper::getDefaultEngineId();

    // An unknown id falls back to the default engine, as a voice's own wrapper does.
    auto make = [id]
    {
        auto e = timestretch_wrapper::createBuiltInEngine (id);
        return e != nullptr ? std::move (e) : timestretch_wrapper::createBuiltInEngine (timestretch_wrapper::getDefaultEngineId());
    };

    const int numReady = getNumReadyStretchEngines();
    // The producer has to exist before an engine can be borrowed, since request() does nothing
    // without one.
    stretchRefill.makeProducer();
    // Before the first prepare the sample rate is not known and 44100 stands in. prepareToPlay()
    // calls this again once the rate is set.
    stretchEngines->prepare (id, make, 2, getSampleRate() > 0.0 ? getSampleRate() : 44100.0);
    // With 8 engines to keep ready the threshold is 6, which leaves the loading thread time to
    // refill before they run out.
    stretchEngines->setRefillThreshold (numReady * 3 / 4);
    stretchEngines->fill (numReady);
}

void ModulatorSampler::replacedSoundsWaitForRelease()
{
    // The producer lets the audio thread queue the job without allocating; made here, on the loading thread.
    if (replacedSoundsRelease.producer == nullptr)
        if (auto* mc = getMainController())
            if (auto* pool = mc->getSampleManager().getGlobalSampleThreadPool())
                replacedSoundsRelease.producer = std::make_unique<SampleThreadPool::ProducerToken> (*pool);

    // Raised after the producer is made, because renderNextBlock() may queue the job as soon as it
    // sees the flag.
    replacedSoundsRelease.wanted.store (true);
}

int ModulatorSampler::ReplacedSoundsRelease::runJob()
{
    // Lowered before the work: a sound replaced while the job runs raises it again, and the wish
    // isn't lost.
    wanted.store (false);
    // The zones are copied as counted references, so the lock is held just for the copy and the
    // zones stay alive while their sounds are released.
    juce::ReferenceCountedArray<ModulatorSamplerSound> zones;

    {
        ReadWriteSpinLock::ScopedReadLock sl (sampler.soundLock);

        for (int i = 0; i < sampler.getNumSounds(); ++i)
            zones.add (sampler.getZone (i));
    }

    bool remain = false;

    for (auto* zone : zones)
        remain = zone->releaseReplacedSounds() || remain;

    if (remain)
        wanted.store (true);

    return jobHasFinished;
}

namespace
{
// The audio thread's request of a loading-thread job: queued through the job's own producer
// unless it waits or runs.
void requestThroughProducer (ModulatorSampler& sampler, SampleThreadPool::Job& job, SampleThreadPool::ProducerToken* producer) noexcept
{
    auto* mc = sampler.getMainController();
    auto* pool = mc != nullptr ? mc->getSampleManager().getGlobalSampleThreadPool() : nullptr;

    // A job that waits or runs is left alone, since the same object can't be queued twice. The
    // owner of the request has to ask again later if work remains.
    if (pool == nullptr || producer == nullptr || job.isQueued() || job.isRunning())
        return;

    // The job object is used again and again, so its state from the last run is cleared before it
    // is queued.
    job.resetJob();
    pool->addJob (&job, *producer);
}
} // namespace

void ModulatorSampler::ReplacedSoundsRelease::request() noexcept
{
    requestThroughProducer (sampler, *this, producer.get());
}

ModulatorSampler::StretchEngineRefill::StretchEngineRefill (ModulatorSampler& s)
    : SampleThreadPool::Job ("Stretch engines"), sampler (s)
{
}

void ModulatorSampler::StretchEngineRefill::makeProducer()
{
    // Made with the first engines, before any voice can borrow one: a sampler that never stretches
    // gives the loading thread no producer (and so no reason to start).
    if (producer != nullptr)
        return;

    if (auto* mc = sampler.getMainController())
        if (auto* pool = mc->getSampleManager().getGlobalSampleThreadPool())
            producer = std::make_unique<SampleThreadPool::ProducerToken> (*pool);
}

int ModulatorSampler::StretchEngineRefill::runJob()
{
    // Stretching may have been switched off since the job was queued, and then no engines are
    // needed. The callback lets a long fill stop when the thread is told to exit.
    if (sampler.timestretchOptions.isEnabled())
        sampler.stretchEngines->fill (sampler.getNumReadyStretchEngines(), [this] { return shouldExit(); });

    return jobHasFinished;
}

void ModulatorSampler::StretchEngineRefill::request() noexcept
{
    requestThroughProducer (sampler, *this, producer.get());
}

// Keeps the ratio between 1/16 and 2, and turns NaN or infinity into 1. The upper end matches the
// ratio for which refreshStreamingBuffers() measures the latency, so raise both together.
void ModulatorSampler::setTimestretchRatio (double ratio)
{
    timestretchRatio.store (std::isfinite (ratio) ? juce::jlimit (0.0625, 2.0, ratio) : 1.0);
}

double ModulatorSampler::getCurrentTimestretchRatio() const noexcept
{
    if (timestretchOptions.mode == (int) TimestretchOptions::Mode::Disabled)
        return 1.0;

    return timestretchRatio.load();
}

// Display -----------------------------------------------------------------------------------------

void ModulatorSampler::resetKeyDisplay (int note)
{
    keyState[(size_t) juce::jlimit (0, 127, note)] = 0;
    displayPosition.store (-1.0);
}

// State -------------------------------------------------------------------------------------------

juce::ValueTree ModulatorSampler::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    // The base writes the limit it applies (with the group factor); the state keeps the user's.
    v.setProperty (voiceLimitId, voiceLimit, nullptr);

    v.setProperty (preloadSizeId, getAttribute (PreloadSize), nullptr);
    v.setProperty (bufferSizeId, getAttribute (BufferSize), nullptr);
    v.setProperty (voiceAmountId, getAttribute (VoiceAmount), nullptr);
    v.setProperty (repeatModeId, getAttribute (SamplerRepeatMode), nullptr);
    v.setProperty (rrGroupAmountAttributeId, getAttribute (RRGroupAmount), nullptr);
    v.setProperty (pitchTrackingId, getAttribute (PitchTracking), nullptr);
    v.setProperty (oneShotId, getAttribute (OneShot), nullptr);
    v.setProperty (crossfadeGroupsId, getAttribute (CrossfadeGroups), nullptr);
    v.setProperty (purgedId, getAttribute (Purged), nullptr);
    v.setProperty (reversedId, getAttribute (Reversed), nullptr);
    v.setProperty (numChannelsId, numChannels, nullptr);
    v.setProperty (useStaticMatrixId, getAttribute (UseStaticMatrix), nullptr);

    juce::ValueTree channels (channelsId);

    for (int i = 0; i < numChannels; ++i)
        channels.appendChild (channelData[(size_t) i].exportAsValueTree(), nullptr);

    v.appendChild (channels, nullptr);

    // Left out when stretching is off. The restore then finds no child and applies the default
    // options.
    if (timestretchOptions.isEnabled())
        v.appendChild (timestretchOptions.exportAsValueTree(), nullptr);

    // The table getters used below are not const, though saving just reads from them.
    auto* self = const_cast<ModulatorSampler*> (this);

    // A table not made yet is the plain ramp, which is stored as nothing.
    for (int i = 0; i < numCrossfadeTables; ++i)
        v.setProperty (groupTableId (i), self->isObjectMade (i) ? self->getTableUnchecked (i)->exportData() : juce::String(), nullptr);

    if (sampleMap != nullptr)
    {
        const auto ref = sampleMap->getReference();
        const auto tree = sampleMap->getValueTree();

        // The whole tree is stored when nothing else could bring it back: a map without a
        // reference, or one with unsaved edits. Otherwise the reference alone is enough.
        if ((ref.getHashCode() == 0 && tree.getNumChildren() > 0) || sampleMap->hasUnsavedChanges())
            v.appendChild (tree.createCopy(), nullptr);

        // An edited map of a pool keeps its reference beside the tree (see the restore).
        if (ref.getHashCode() != 0)
            v.setProperty (sampleMapIdId, ref.getReferenceString(), nullptr);
    }

    return v;
}

// The order of the steps matters. Settings that shape the voices come first, then the sample map,
// then the group settings that depend on it, and the base with the final voice limit at the end.
void ModulatorSampler::restoreFromValueTree (const juce::ValueTree& v)
{
    if (auto* mc = getMainController())
        mc->getSampleManager().setCurrentPreloadMessage ("Loading " + getId());

    auto attribute = [this, &v] (int index, const juce::Identifier& id, double fallback) {
        // Goes through the normal setter, so stored values are checked and clamped like those from
        // the user.
        setInternalAttribute (index, (float) readNumber (v, id, fallback));
    };

    attribute (PreloadSize, preloadSizeId, 0.0);
    // Has to be known before setNumChannels() runs below, because it decides whether the routing
    // matrix is resized.
    attribute (UseStaticMatrix, useStaticMatrixId, 0.0);
    attribute (BufferSize, bufferSizeId, 4096.0);
    attribute (PitchTracking, pitchTrackingId, 0.0);
    attribute (OneShot, oneShotId, 0.0);

    const int channels = juce::jlimit (1, maxNumChannels, (int) readNumber (v, numChannelsId, 1.0));

    if (channels != numChannels)
        setNumChannels (channels);

    // Read after setNumChannels(), which resets levels and suffixes. Positions without a stored
    // child come back switched off.
    if (auto c = v.getChildWithName (channelsId); c.isValid())
        for (int i = 0; i < numChannels; ++i)
            channelData[(size_t) i].restoreFromValueTree (c.getChild (i));

    attribute (VoiceAmount, voiceAmountId, (double) voiceAmount);
    attribute (Reversed, reversedId, 0.0);
    attribute (SamplerRepeatMode, repeatModeId, 0.0);
    attribute (Purged, purgedId, 0.0);

    const auto storedId = v.getProperty (sampleMapIdId, juce::String()).toString();
    auto map = v.getChildWithName (sampleMapId);

    // The samples of a monolith are found only through the pool its map came from, which the
    // stored tree does not name: an edited monolith map loads by its reference (without its edits).
    if (map.isValid() && storedId.isNotEmpty() && (int) map.getProperty ("SaveMode", 0) == 2)
        map = {};

    if (map.isValid())
    {
        // The tree is checked before it is loaded, and a faulty one is reported and not loaded. A
        // copy is passed on because a juce::ValueTree is a shared reference: edits to the map
        // would otherwise change the caller's state.
        if (auto error = SampleMap::validateTree (map); error.isEmpty())
            loadSampleMapFromTree (map.createCopy());
        else if (auto* mc = getMainController())
            mc->writeToConsole (getId() + ": the stored sample map can't be loaded: " + error, 1, this);
    }
    else
    {
        loadSampleMapById (storedId);
    }

    attribute (CrossfadeGroups, crossfadeGroupsId, 0.0);
    // Set after the map, since refreshRRGroupAmountFromSounds() derives the amount from the zones.
    // The stored value may be larger than the highest group in use.
    attribute (RRGroupAmount, rrGroupAmountAttributeId, 0.0);

    TimestretchOptions options;

    // Without a stored child the defaults go on, so options from the previous state don't linger.
    if (auto t = v.getChildWithName (timestretchOptionsId); t.isValid())
        options.restoreFromValueTree (t);

    // Queued loading jobs read the options: a running sampler takes them on the loading thread.
    callOnLoadingThread ([options] (ModulatorSampler& s) { s.setTimestretchOptions (options); });

    // Nothing stored is the plain ramp: a table not made yet is that already.
    for (int i = 0; i < numCrossfadeTables; ++i)
        if (const auto text = v.getProperty (groupTableId (i), juce::String()).toString(); text.isNotEmpty() || isObjectMade (i))
            getTableUnchecked (i)->restoreData (text);

    ModulatorSynth::restoreFromValueTree (v);

    // The base applied "VoiceLimit" without the group factor.
    setSamplerVoiceLimit ((int) juce::jlimit (0.0, 4096.0, readNumber (v, voiceLimitId, (double) voiceLimit)));
}
// Null by default, so createVoices() calls nothing. It is static and therefore shared by all
// samplers; the sampler passed in tells whose voices are being made.
std::atomic<void (*) (ModulatorSampler&, int)> ModulatorSampler::voiceRebuildProbe { nullptr };
} // namespace mivo
