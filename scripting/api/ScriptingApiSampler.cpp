/*
 * Lets a script control one sampler: its sounds, sample maps, round robin groups, mic positions,
 * attributes and time-stretching. A call passes through a static Wrapper function to a method that
 * first resolves the sampler and leaves early if it is gone. Map loads and purges are handed to
 * the sampler's loading thread as jobs that capture values, not this object. selectSounds fills
 * scriptSelection, which the index-based sound calls then read, so it has to run before them.
 * Round robin must be switched off before groups are chosen by hand.
 */
#include "scripting/api/ScriptingApiSampler.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "controller/MainController.h"
#include "pools/expansion/ExpansionHandler.h"
#include "pools/PoolCollection.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/import/SampleMetadataImporter.h"
#include "sampler/import/SfzImporter.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "scripting/interpreter/ExecutionGuard.h"
#include "scripting/interpreter/data/SpareArrayStorage.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/interpreter/wrappers/MidiListWrappers.h"
#include "scripting/objects/SamplerSound.h"
#include "toolkit/SafePaths.h"
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/compression/ZCompressor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace mivo::ScriptingApi
{
namespace
{
// The sounds one call makes share their owner and sampler through one origin.
using SoundOrigin = ScriptingObjects::ScriptingSamplerSound::Origin;

// Shared by getSamplerWithoutRoundRobin and setMultiGroupIndex, so both refuse with the same
// words.
const char* const samplerRoundRobinOnText = "Round Robin is not disabled. Call 'Synth.enableRoundRobin(false)' before calling this method.";

/** The file of a script file object, or of text that is an absolute path; none otherwise. */
juce::File samplerFileArgument(const juce::var& v)
{
    // A dynamic cast, so a script object of another kind, or no object at all, falls through to
    // the text test.
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*>(v.getObject()))
        return f->file;

    if (v.isString() && juce::File::isAbsolutePath(v.toString()))
        return juce::File(v.toString());

    return {};
}
} // namespace

// The static entry points that the constructor registers. Script values are converted here with
// juce::var's casts, and a function without a result returns undefined through done.
struct Sampler::Wrapper
{
    // Unchecked cast: the functions are registered by the Sampler constructor, so the object
    // passed in is a Sampler.
    static Sampler& self(ApiClass* o) { return *static_cast<Sampler*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    // Runs a call that has no result and answers undefined, so the setters below fit on one line.
    // The callable runs before done returns, which makes capturing the parameters by reference
    // valid.
    template <typename F>
    static juce::var done(F&& f)
    {
        f();
        return undefined();
    }

    // Round robin
    static juce::var enableRoundRobin(ApiClass* o, juce::var v) { return done([&] { self(o).enableRoundRobin((bool) v); }); }
    static juce::var setActiveGroup(ApiClass* o, juce::var v) { return done([&] { self(o).setActiveGroup((int) v); }); }
    static juce::var getActiveRRGroup(ApiClass* o) { return self(o).getActiveRRGroup(); }
    static juce::var setRRGroupVolume(ApiClass* o, juce::var g, juce::var db) { return done([&] { self(o).setRRGroupVolume((int) g, (int) db); }); }
    static juce::var setMultiGroupIndex(ApiClass* o, juce::var g, juce::var e) { return done([&] { self(o).setMultiGroupIndex(g, (bool) e); }); }
    static juce::var getRRGroupsForMessage(ApiClass* o, juce::var n, juce::var v) { return self(o).getRRGroupsForMessage((int) n, (int) v); }
    static juce::var refreshRRMap(ApiClass* o) { return done([&] { self(o).refreshRRMap(); }); }

    // Sounds
    static juce::var selectSounds(ApiClass* o, juce::var p) { return done([&] { self(o).selectSounds(p.toString()); }); }
    static juce::var getNumSelectedSounds(ApiClass* o) { return self(o).getNumSelectedSounds(); }
    static juce::var setSoundPropertyForSelection(ApiClass* o, juce::var i, juce::var v) { return done([&] { self(o).setSoundPropertyForSelection((int) i, v); }); }
    static juce::var setSoundPropertyForAllSamples(ApiClass* o, juce::var i, juce::var v) { return done([&] { self(o).setSoundPropertyForAllSamples((int) i, v); }); }
    static juce::var getSoundProperty(ApiClass* o, juce::var p, juce::var s) { return self(o).getSoundProperty((int) p, (int) s); }
    static juce::var setSoundProperty(ApiClass* o, juce::var s, juce::var p, juce::var v) { return done([&] { self(o).setSoundProperty((int) s, (int) p, v); }); }
    static juce::var purgeMicPosition(ApiClass* o, juce::var n, juce::var p) { return done([&] { self(o).purgeMicPosition(n.toString(), (bool) p); }); }
    static juce::var purgeSampleSelection(ApiClass* o, juce::var s) { return done([&] { self(o).purgeSampleSelection(s); }); }
    static juce::var getMicPositionName(ApiClass* o, juce::var i) { return self(o).getMicPositionName((int) i); }
    static juce::var getNumMicPositions(ApiClass* o) { return self(o).getNumMicPositions(); }
    static juce::var isMicPositionPurged(ApiClass* o, juce::var i) { return self(o).isMicPositionPurged((int) i); }

    // Sample maps
    static juce::var refreshInterface(ApiClass* o) { return done([&] { self(o).refreshInterface(); }); }
    static juce::var loadSampleMap(ApiClass* o, juce::var r) { return done([&] { self(o).loadSampleMap(r.toString()); }); }
    static juce::var getCurrentSampleMapId(ApiClass* o) { return self(o).getCurrentSampleMapId(); }
    static juce::var getSampleMapList(ApiClass* o) { return self(o).getSampleMapList(); }

    // Attributes
    static juce::var getNumAttributes(ApiClass* o) { return self(o).getNumAttributes(); }
    static juce::var getAttribute(ApiClass* o, juce::var i) { return self(o).getAttribute((int) i); }
    static juce::var getAttributeId(ApiClass* o, juce::var i) { return self(o).getAttributeId((int) i); }
    static juce::var getAttributeIndex(ApiClass* o, juce::var id) { return self(o).getAttributeIndex(id.toString()); }
    static juce::var setAttribute(ApiClass* o, juce::var i, juce::var v) { return done([&] { self(o).setAttribute((int) i, (double) v); }); }
    static juce::var isNoteNumberMapped(ApiClass* o, juce::var n) { return self(o).isNoteNumberMapped((int) n); }

    static juce::var loadSampleForAnalysis(ApiClass* o, juce::var i) { return self(o).loadSampleForAnalysis((int) i); }
    static juce::var loadSfzFile(ApiClass* o, juce::var f) { return self(o).loadSfzFile(f); }
    static juce::var setUseStaticMatrix(ApiClass* o, juce::var v) { return done([&] { self(o).setUseStaticMatrix((bool) v); }); }
    static juce::var setSortByRRGroup(ApiClass* o, juce::var v) { return done([&] { self(o).setSortByRRGroup((bool) v); }); }
    static juce::var createSelection(ApiClass* o, juce::var p) { return self(o).createSelection(p.toString()); }
    static juce::var createSelectionFromIndexes(ApiClass* o, juce::var i) { return self(o).createSelectionFromIndexes(i); }
    static juce::var createSelectionWithFilter(ApiClass* o, juce::var f) { return self(o).createSelectionWithFilter(f); }
    static juce::var createListFromGUISelection(ApiClass*) { return {}; }
    static juce::var createListFromScriptSelection(ApiClass* o) { return self(o).createListFromScriptSelection(); }
    static juce::var saveCurrentSampleMap(ApiClass* o, juce::var p) { return self(o).saveCurrentSampleMap(p.toString()); }
    static juce::var parseSampleFile(ApiClass* o, juce::var f) { return self(o).parseSampleFile(f); }
    static juce::var importSamples(ApiClass*, juce::var, juce::var) { return {}; }
    static juce::var clearSampleMap(ApiClass* o) { return self(o).clearSampleMap(); }
    static juce::var setGUISelection(ApiClass*, juce::var, juce::var) { return undefined(); }
    static juce::var loadSampleMapFromJSON(ApiClass* o, juce::var j) { return done([&] { self(o).loadSampleMapFromJSON(j); }); }
    static juce::var loadSampleMapFromBase64(ApiClass* o, juce::var b) { return done([&] { self(o).loadSampleMapFromBase64(b.toString()); }); }
    static juce::var getSampleMapAsBase64(ApiClass* o) { return self(o).getSampleMapAsBase64(); }
    static juce::var getAudioWaveformContentAsBase64(ApiClass* o, juce::var p) { return self(o).getAudioWaveformContentAsBase64(p); }

    // Time-stretch
    static juce::var setTimestretchRatio(ApiClass* o, juce::var r) { return done([&] { self(o).setTimestretchRatio((double) r); }); }
    static juce::var setTimestretchOptions(ApiClass* o, juce::var v) { return done([&] { self(o).setTimestretchOptions(v); }); }
    static juce::var getTimestretchOptions(ApiClass* o) { return self(o).getTimestretchOptions(); }
};

// The property list is copied before the body runs, because the loop below reads it to name the
// constants. A constant's value is its position in that list.
Sampler::Sampler(ScriptEngineOwner* owner, ModulatorSampler* s)
    : ConstScriptingObject(owner, 25),
      sampler(s),
      propertyIds(getScriptPropertyIds())
{
    // Has to be in scope for the constants and functions registered below, so it comes first.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<Sampler>());

    // Index 0 ("ID") has no constant: scripts never address the sound index as a property.
    for (int i = 1; i < numPropertyIds; ++i)
        addNamedConstant(propertyIds[i], i);

    addFunction1("enableRoundRobin", Wrapper::enableRoundRobin);
    addFunction1("setActiveGroup", Wrapper::setActiveGroup);
    addFunction0("getActiveRRGroup", Wrapper::getActiveRRGroup);
    addFunction2("setRRGroupVolume", Wrapper::setRRGroupVolume);
    addFunction2("setMultiGroupIndex", Wrapper::setMultiGroupIndex);
    addFunction2("getRRGroupsForMessage", Wrapper::getRRGroupsForMessage);
    addFunction0("refreshRRMap", Wrapper::refreshRRMap);
    addFunction1("selectSounds", Wrapper::selectSounds);
    addFunction0("getNumSelectedSounds", Wrapper::getNumSelectedSounds);
    addFunction2("setSoundPropertyForSelection", Wrapper::setSoundPropertyForSelection);
    addFunction2("setSoundPropertyForAllSamples", Wrapper::setSoundPropertyForAllSamples);
    addFunction2("getSoundProperty", Wrapper::getSoundProperty);
    addFunction3("setSoundProperty", Wrapper::setSoundProperty);
    addFunction2("purgeMicPosition", Wrapper::purgeMicPosition);
    addFunction1("purgeSampleSelection", Wrapper::purgeSampleSelection);
    addFunction1("getMicPositionName", Wrapper::getMicPositionName);
    addFunction0("getNumMicPositions", Wrapper::getNumMicPositions);
    addFunction1("isMicPositionPurged", Wrapper::isMicPositionPurged);
    addFunction0("refreshInterface", Wrapper::refreshInterface);
    addFunction1("loadSampleMap", Wrapper::loadSampleMap);
    addFunction0("getCurrentSampleMapId", Wrapper::getCurrentSampleMapId);
    addFunction0("getSampleMapList", Wrapper::getSampleMapList);
    addFunction0("getNumAttributes", Wrapper::getNumAttributes);
    addFunction1("getAttribute", Wrapper::getAttribute);
    addFunction1("getAttributeId", Wrapper::getAttributeId);
    addFunction1("getAttributeIndex", Wrapper::getAttributeIndex);
    addFunction2("setAttribute", Wrapper::setAttribute);
    addFunction1("isNoteNumberMapped", Wrapper::isNoteNumberMapped);
    addFunction1("loadSampleForAnalysis", Wrapper::loadSampleForAnalysis);
    addFunction1("loadSfzFile", Wrapper::loadSfzFile);
    addFunction1("setUseStaticMatrix", Wrapper::setUseStaticMatrix);
    addFunction1("setSortByRRGroup", Wrapper::setSortByRRGroup);
    addFunction1("createSelection", Wrapper::createSelection);
    addFunction1("createSelectionFromIndexes", Wrapper::createSelectionFromIndexes);
    addFunction1("createSelectionWithFilter", Wrapper::createSelectionWithFilter);
    addFunction0("createListFromGUISelection", Wrapper::createListFromGUISelection);
    addFunction0("createListFromScriptSelection", Wrapper::createListFromScriptSelection);
    addFunction1("saveCurrentSampleMap", Wrapper::saveCurrentSampleMap);
    addFunction1("parseSampleFile", Wrapper::parseSampleFile);
    addFunction2("importSamples", Wrapper::importSamples);
    addFunction0("clearSampleMap", Wrapper::clearSampleMap);
    addFunction2("setGUISelection", Wrapper::setGUISelection);
    addFunction1("loadSampleMapFromJSON", Wrapper::loadSampleMapFromJSON);
    addFunction1("loadSampleMapFromBase64", Wrapper::loadSampleMapFromBase64);
    addFunction0("getSampleMapAsBase64", Wrapper::getSampleMapAsBase64);
    addFunction1("getAudioWaveformContentAsBase64", Wrapper::getAudioWaveformContentAsBase64);
    addFunction1("setTimestretchRatio", Wrapper::setTimestretchRatio);
    addFunction1("setTimestretchOptions", Wrapper::setTimestretchOptions);
    addFunction0("getTimestretchOptions", Wrapper::getTimestretchOptions);
}

Sampler::~Sampler()
{
    // Lets go of the sounds that selectSounds stored before the members are destroyed.
    scriptSelection.deselectAll();
}

// One static list serves every Sampler object. Scripts see positions as constants, so FileName is
// 1, Root is 2 and Pitch is 11. Inserting or moving an entry changes the number of those after it;
// a new property belongs at the end, together with the matching numPropertyIds.
const juce::Array<juce::Identifier>& Sampler::getScriptPropertyIds()
{
    using namespace SamplePropertyIds;

    static const juce::Array<juce::Identifier> ids {
        ID, FileName, Root, HiKey, LoKey, LoVel, HiVel, RRGroup, Volume, Pan, Normalized, Pitch,
        SampleStart, SampleEnd, SampleStartMod, LoopStart, LoopEnd, LoopXFade, LoopEnabled,
        LowerVelocityXFade, UpperVelocityXFade, SampleState, Reversed, NumQuarters
    };

    return ids;
}

// Gives null when the held processor is gone or is not a ModulatorSampler. The methods call this
// anew on each use instead of keeping the pointer.
ModulatorSampler* Sampler::getSampler() const
{
    return dynamic_cast<ModulatorSampler*>(sampler.get());
}

// An index outside the list gives the null identifier, without a report. Index 0 is valid here, so
// the sound's ID can be read although it cannot be written.
juce::Identifier Sampler::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, propertyIds.size()) ? propertyIds.getReference(index) : juce::Identifier();
}

// The check in front of the property setters. It reports the error itself, so callers just stop on
// a null identifier.
juce::Identifier Sampler::getWritablePropertyId(int index) const
{
    // The empty identifier would become a nameless attribute of every zone, and the sound's
    // index is its place in the map.
    const auto id = getPropertyId(index);

    if (id.isNull() || id == SamplePropertyIds::ID)
    {
        reportScriptError("no sample property with index " + juce::String(index));
        return {};
    }

    return id;
}

// Prefers the sampler's controller and falls back to that of the script's processor, so the list
// of sample maps is available without a sampler.
MainController* Sampler::getController() const
{
    if (auto* s = getSampler())
        return s->getMainController();

    if (ownerAsProcessor != nullptr && getScriptProcessor() != nullptr)
        return ownerAsProcessor->getMainController();

    return nullptr;
}

// Reports under the script function's name and returns null. The report does not replace the null
// check in the caller.
ModulatorSampler* Sampler::getSamplerOrReport(const char* functionName) const
{
    auto* s = getSampler();

    if (s == nullptr)
        reportScriptError(juce::String(functionName) + "() only works with Samplers.");

    return s;
}

// Like getSamplerOrReport but with a fixed message, for calls that do not pass their name.
ModulatorSampler* Sampler::getSamplerChecked() const
{
    auto* s = getSampler();

    if (s == nullptr)
        reportScriptError("Invalid sampler call");

    return s;
}

// For calls that need round robin to be off. Null can mean two things, no sampler or round robin
// still on, and both have been reported by then.
ModulatorSampler* Sampler::getSamplerWithoutRoundRobin(const char* functionName) const
{
    auto* s = getSamplerOrReport(functionName);

    if (s != nullptr && s->isRoundRobinEnabled())
    {
        reportScriptError(samplerRoundRobinOnText);
        return nullptr;
    }

    return s;
}

// Hands a job to the sampler's loading thread. The job receives the sampler as its argument and
// should capture values, since the API object may be gone by the time it runs.
void Sampler::runRestricted(ModulatorSampler& s, std::function<void(ModulatorSampler&)> job)
{
    s.callOnLoadingThread(std::move(job), false);
}

// The common end of the JSON, Base64 and SFZ loads. A ValueTree is a shared handle, so the job
// sees the caller's own tree and not a copy; the caller must not change it after the hand-over.
// The three callers pass a tree made for this load alone.
void Sampler::loadTreeOnLoadingThread(ModulatorSampler& s, const juce::ValueTree& tree, bool refreshBuffers)
{
    runRestricted(s, [tree, refreshBuffers](ModulatorSampler& target) {
        // The map is fetched inside the job, so it is the one the sampler has when the job runs.
        if (auto* map = target.getSampleMap())
            map->loadFromValueTree(tree);

        // Follows the load, so that preload size and streaming buffers are worked out for the new
        // sounds.
        if (refreshBuffers)
        {
            target.requestPreloadSizeRefresh();
            target.refreshStreamingBuffers(false);
        }
    });
}

// Without a waiting load job the work is done at once, on the calling thread, and a script can
// read the result straight after. With one, the work goes to the loading thread too and may not be
// done when the script call returns.
void Sampler::runUnlessPreloadPending(ModulatorSampler& s, std::function<void(ModulatorSampler&)> job)
{
    if (s.hasPendingLoadJob())
        runRestricted(s, std::move(job));
    else
        job(s);
}

// Copies the sounds while holding the read lock, then releases it. Callers can walk the copy, set
// properties or run script code without keeping the lock. An empty zone slot is left out, so a
// position in this list can be lower than the zone's own index.
juce::Array<Sampler::SoundPtr> Sampler::collectSounds(ModulatorSampler& s)
{
    juce::Array<SoundPtr> sounds;
    ReadWriteSpinLock::ScopedReadLock sl(s.getSoundLock());
    sounds.ensureStorageAllocated(s.getNumZones());

    for (int i = 0; i < s.getNumZones(); ++i)
        if (auto* z = s.getZone(i))
            sounds.add(z);

    return sounds;
}

// Wraps the sounds for the script in the given order. The objects share one origin, which saves
// storing owner and sampler in each of them.
juce::var Sampler::createSoundList(ModulatorSampler& s, const juce::Array<SoundPtr>& sounds)
{
    juce::Array<juce::var> list;

    // Reuses spare storage when there is some; otherwise the list is allocated once at its final
    // size.
    if (!SpareArrayStorage::take(list, sounds.size()))
        list.ensureStorageAllocated(sounds.size());

    const SoundOrigin::Ptr origin(new SoundOrigin(getScriptProcessor(), &s));

    for (const auto& sound : sounds)
        list.add(juce::var(new ScriptingObjects::ScriptingSamplerSound(origin, sound.get())));

    return list;
}

// Sample maps -------------------------------------------------------------------------------------

namespace
{
/** A compressed map of many thousand zones takes a few hundred kilobytes. */
constexpr size_t maxCompressedMapBytes = size_t(64) << 20;

/** True when the reference names a map that a load can find: a file, or an entry of the pool. */
bool sampleMapExists(MainController& mc, const PoolReference& ref)
{
    // A map file is named by the map's whole name, dots included, with ".xml" after it.
    if (ref.getFile().existsAsFile() || SafePaths::withExtensionAdded(ref.getFile(), ".xml").existsAsFile())
        return true;

    // Matching either the text or the hash is enough.
    auto hasEntry = [&ref](PoolBase* pool) {
        if (pool == nullptr)
            return false;

        for (const auto& r : pool->getAllReferences())
            if (r.getReferenceString() == ref.getReferenceString() || r.getHashCode() == ref.getHashCode())
                return true;

        return false;
    };

    // The pool of the expansion that the reference names is searched first and the product's own
    // pool after it. An expansion without the map does not end the search.
    if (auto* handler = mc.getExpansionHandlerIfCreated(); handler != nullptr && handler->isEnabled())
        if (auto* e = handler->getExpansionForWildcardReference(ref.getReferenceString()))
            if (auto* pools = e->getPoolCollection(); pools != nullptr && hasEntry(pools->getSampleMapPool()))
                return true;

    auto* pools = mc.getProductPoolCollection();
    return pools != nullptr && hasEntry(pools->getSampleMapPool());
}
} // namespace

// The checks run on the calling thread, so a script gets its error during the call. The load
// itself is handed over and may not have finished when the call returns.
void Sampler::loadSampleMap(const juce::String& referenceText)
{
    if (referenceText.isEmpty())
        reportScriptError("Trying to load a empty sample map...");

    auto* s = getSampler();

    if (s == nullptr || s->getMainController() == nullptr)
        return;

    // A map of a bank that is not installed, or that was rebuilt without it, is named as missing,
    // as a restore names it: the bank's list may still show it, and its data may still be cached.
    if (const auto missing = s->findMissingSampleMap(referenceText); missing.isNotEmpty())
    {
        reportScriptError("Samplemap " + referenceText + " is not valid");
        s->reportMissingSampleMap(missing);
        return;
    }

    // Without a pool no reference can be made from the text, and an empty PoolReference goes into
    // the checks below.
    auto* mc = s->getMainController();
    auto* pools = mc->getProductPoolCollection();
    auto* pool = pools != nullptr ? pools->getSampleMapPool() : nullptr;
    const auto ref = pool != nullptr ? pool->createReference(referenceText, SubDirectoryType::SampleMaps) : PoolReference();

    // A map that cannot be found is refused here: loading it would clear the current one.
    const bool valid = ref.getMode() != PoolReference::Invalid && (! ref.isAbsoluteFile() || ref.getFile().existsAsFile())
                       && sampleMapExists(*mc, ref);

    if (! valid)
    {
        reportScriptError("Samplemap " + referenceText + " is not valid");
        return;
    }

    // The reference is captured by value, as this function's locals are gone when the job runs.
    runRestricted(*s, [ref](ModulatorSampler& target) { target.loadSampleMap(ref); });
}

// The empty text stands for both no sampler and no map.
juce::String Sampler::getCurrentSampleMapId() const
{
    if (auto* s = getSampler())
        if (auto* map = s->getSampleMap())
            return map->getId().toString();

    return {};
}

// Lists the maps of the product's pool; those of expansions are not included. The array is empty
// when there is no pool.
juce::var Sampler::getSampleMapList() const
{
    juce::Array<juce::var> list;
    auto* mc = getController();
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;

    if (auto* pool = pools != nullptr ? pools->getSampleMapPool() : nullptr)
    {
        juce::StringArray names;

        for (const auto& ref : pool->getAllReferences())
            names.add(ref.getReferenceString());

        // Character-code order: "B..." comes before "b...".
        names.sort(false);

        for (const auto& n : names)
            list.add(n);
    }

    return list;
}

// True means that the job was handed over, not that the map is already empty.
bool Sampler::clearSampleMap()
{
    auto* s = getSampler();

    if (s == nullptr)
    {
        reportScriptError("clear() only works with Samplers.");
        return false;
    }

    runRestricted(*s, [](ModulatorSampler& target) {
        if (auto* map = target.getSampleMap())
            map->clear(juce::sendNotificationAsync);
    });

    return true;
}

// Builds a map tree from an array with one object per sample. Anything but an array gives an
// invalid tree, while an empty array gives a valid map without samples; loadSampleMapFromJSON
// depends on that difference.
juce::ValueTree Sampler::createSampleMapFromJSON(const juce::var& samples)
{
    auto* elements = samples.getArray();

    if (elements == nullptr)
        return {};

    juce::ValueTree map("samplemap");

    for (const auto& element : *elements)
    {
        juce::ValueTree child("sample");

        // Properties are copied under their own names without a check. An element that is not an
        // object still becomes a sample, made of the defaults below.
        if (auto* d = element.getDynamicObject())
            for (const auto& p : d->getProperties())
                child.setProperty(p.name, p.value, nullptr);

        map.appendChild(child, nullptr);
    }

    map.setProperty("ID", "CustomJSON", nullptr);
    map.setProperty("SaveMode", 0, nullptr);
    map.setProperty("RRGroupAmount", 1, nullptr);
    map.setProperty("MicPositions", ";", nullptr);

    using namespace SamplePropertyIds;
    // Used where an element leaves a property out. An element that gives just a Root of 60 keeps
    // it and gets keys 0 to 127, velocities 0 to 127 and group 1.
    const std::pair<juce::Identifier, int> defaults[] = { { LoVel, 0 }, { HiVel, 127 }, { LoKey, 0 }, { HiKey, 127 }, { Root, 64 }, { RRGroup, 1 } };

    // The loop variable is a copy of a ValueTree handle, so setting a property on it changes the
    // sample inside the map.
    for (auto child : map)
        for (const auto& [id, value] : defaults)
            if (! child.hasProperty(id))
                child.setProperty(id, value, nullptr);

    return map;
}

void Sampler::loadSampleMapFromJSON(const juce::var& samples)
{
    auto* s = getSamplerChecked();

    if (s == nullptr)
        return;

    auto tree = createSampleMapFromJSON(samples);

    // Only a value that is not an array ends here, and the loaded map stays. An empty array goes
    // on and loads a map without samples.
    if (! tree.isValid())
        return;

    loadTreeOnLoadingThread(*s, tree, false);
}

// The text is in the format of JUCE's MemoryBlock, which puts the byte count in front of the data
// and is not standard Base64. Reading it back takes a matching decoder, as in expandSampleMap.
juce::String Sampler::compressSampleMap(const juce::ValueTree& map)
{
    juce::MemoryBlock compressed;
    zstd::ZCompressor<> compressor;

    if (compressor.compress(map, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

// Undoes compressSampleMap in reverse order: text to bytes, then bytes to tree. Each failure gives
// an invalid tree. The limit of 64 << 20, or 67,108,864 bytes, applies to the compressed data.
juce::ValueTree Sampler::expandSampleMap(const juce::String& text)
{
    juce::MemoryBlock compressed;

    // The byte count in the text is checked before anything is allocated for it.
    if (text.isEmpty() || ! SafeBase64::decode(text, maxCompressedMapBytes, compressed) || compressed.getSize() == 0)
        return {};

    juce::ValueTree tree;
    zstd::ZCompressor<> compressor;

    if (compressor.expand(compressed, tree).failed())
        return {};

    return tree;
}

void Sampler::loadSampleMapFromBase64(const juce::String& b64)
{
    auto* s = getSamplerChecked();

    if (s == nullptr)
        return;

    // Decoded before the hand-over: text that is no map keeps the loaded map and its voices.
    auto tree = expandSampleMap(b64);
    // Checks the tree's type first, because any tree could have been compressed into the text, and
    // asks validateTree only about a "samplemap". An empty error text means that the map can be
    // loaded.
    auto error = ! tree.isValid() || ! tree.hasType("samplemap") ? juce::String("the text holds no sample map")
                                                                   : SampleMap::validateTree(tree);

    if (error.isNotEmpty())
    {
        reportScriptError("loadSampleMapFromBase64(): " + error);
        return;
    }

    loadTreeOnLoadingThread(*s, tree, false);
}

// The result can be passed to loadSampleMapFromBase64. It is empty without a sampler or map, and
// also when compressing fails.
juce::String Sampler::getSampleMapAsBase64() const
{
    auto* s = getSamplerChecked();

    if (s == nullptr || s->getSampleMap() == nullptr)
        return {};

    return compressSampleMap(s->getSampleMap()->getValueTree());
}

// Packs one audio file as a compressed map with a single sample. The "data" property has to be an
// absolute path; with other text the result still is a map, but one without samples.
juce::String Sampler::getAudioWaveformContentAsBase64(const juce::var& presetObj) const
{
    juce::Array<juce::var> samples;
    const auto path = presetObj.getProperty("data", "").toString();

    if (juce::File::isAbsolutePath(path))
    {
        const int rangeStart = (int) presetObj.getProperty("rangeStart", 0);
        const int rangeEnd = (int) presetObj.getProperty("rangeEnd", 0);
        auto sample = parseSampleFile(path);

        if (auto* d = sample.getDynamicObject())
        {
            // Zero means "not given" and keeps what the file's metadata says. With a rangeStart of
            // 4410 and a rangeEnd of 0, SampleStart is replaced and the end stays as parsed.
            if (rangeStart != 0)
                d->setProperty(SamplePropertyIds::SampleStart, rangeStart);

            if (rangeEnd != 0)
                d->setProperty(SamplePropertyIds::SampleEnd, rangeEnd);
        }

        samples.add(sample);
    }

    // Passing through createSampleMapFromJSON adds the default key and velocity ranges where the
    // metadata has none.
    return compressSampleMap(createSampleMapFromJSON(samples));
}

// Returns an error text on failure and an empty value on success, so a script tests for text. The
// file is parsed on the calling thread; the map is loaded afterwards on the loading thread, so
// success means parsed and handed over.
juce::var Sampler::loadSfzFile(const juce::var& sfzFile)
{
    auto* s = getSampler();

    if (s == nullptr)
        return "Unknown error";

    const auto file = samplerFileArgument(sfzFile);

    if (file == juce::File() || ! file.existsAsFile())
        return "Unknown error";

    juce::ValueTree tree;
    // Taken before the import so that the time spent can be given back to the script's deadline
    // below.
    const auto started = juce::Time::getMillisecondCounterHiRes();

    try
    {
        SfzImporter importer(file);
        tree = importer.importSfzFile();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        // The report is made before the deadline is extended. The emptied tree then leads to the
        // "No sample content" result.
        reportScriptError(e.getErrorMessage());
        tree = {};
    }

    // A long import does not count against the callback that asked for it.
    ExecutionGuard::extendDeadline((int) (juce::Time::getMillisecondCounterHiRes() - started));

    if (! tree.isValid())
        return "No sample content";

    tree.setProperty("ID", "CustomSFZ", nullptr);

    // Asks for the buffer refresh as well, unlike the JSON and Base64 loads.
    loadTreeOnLoadingThread(*s, tree, true);
    return {};
}

// Reads a file's metadata into a plain object that a script can change and put into the array for
// loadSampleMapFromJSON. Nothing is added to the sampler; it is needed to reach the controller and
// the sample pool.
juce::var Sampler::parseSampleFile(const juce::var& sampleFile) const
{
    auto* s = getSamplerChecked();

    if (s == nullptr)
        return {};

    const auto file = samplerFileArgument(sampleFile);

    if (file == juce::File())
        reportScriptError("not a valid file input");

    auto* mc = s->getMainController();
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    auto* pool = pools != nullptr ? pools->getSamplePool() : nullptr;

    // Repeats the test for a missing file so that a reported bad argument does not go further.
    if (file == juce::File() || pool == nullptr)
        return {};

    const auto& context = pool->getReferenceContext();
    // The metadata importer takes a reference text rather than a file, so the full path is turned
    // into one with the sample pool's context.
    const auto reference = PoolReference(context, file.getFullPathName(), SubDirectoryType::Samples);
    juce::AudioFormatManager formats;
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);

    const auto tree = SampleMetadataImporter::createMetadataTree(context, formats, reference.getReferenceString());

    if (! tree.isValid())
        return {};

    // Reference counted: the var returned at the end takes hold of it.
    auto* result = new juce::DynamicObject();

    for (int i = 0; i < tree.getNumProperties(); ++i)
        result->setProperty(tree.getPropertyName(i), tree.getProperty(tree.getPropertyName(i)));

    return juce::var(result);
}

// Writes the whole current map as XML below the sample map folder. A sampler without zones is
// refused, so an emptied sampler cannot replace a saved map.
bool Sampler::saveCurrentSampleMap(const juce::String& relativePathWithoutXml)
{
    auto* s = getSampler();

    if (s == nullptr || s->getSampleMap() == nullptr || s->getNumZones() == 0)
        return false;

    auto* mc = s->getMainController();
    auto* pools = mc != nullptr ? mc->getProductPoolCollection() : nullptr;
    auto* handler = pools != nullptr && pools->getSampleMapPool() != nullptr ? pools->getSampleMapPool()->getFileHandler() : nullptr;

    if (handler == nullptr || relativePathWithoutXml.isEmpty())
        return false;

    // getChildFile resolves ".." and accepts absolute paths, so the result can lie outside this
    // folder. That is why the finished target is checked and not the text.
    const auto folder = handler->getSubDirectory((int) SubDirectoryType::SampleMaps);
    // The dots of a map's name are its own: "Kit 1.0" is saved as "Kit 1.0.xml".
    const auto target = SafePaths::withExtensionAdded(folder.getChildFile(relativePathWithoutXml), ".xml");

    // Only a file below the folder is written, and only with the whole map: never an empty file.
    if (! target.isAChildOf(folder) || target.isDirectory())
    {
        reportScriptError("saveCurrentSampleMap(): " + relativePathWithoutXml + " is not inside the sample map folder");
        return false;
    }

    if (target.existsAsFile())
        reportScriptError("Overwriting file " + target.getFullPathName());

    // A copy, so that the XML is made from a tree detached from the sampler's own.
    auto tree = s->getSampleMap()->getValueTree().createCopy();
    auto xml = tree.createXml();

    // createDirectory also succeeds when the folder is already there. It is needed for names with
    // subfolders, such as "Drums/Kit".
    if (xml == nullptr || ! target.getParentDirectory().createDirectory())
        return false;

    // The XML goes to a temporary file that replaces the target when it is complete. If writing
    // fails, a map saved earlier is still whole.
    juce::TemporaryFile temp(target);

    if (! xml->writeTo(temp.getFile()) || ! temp.overwriteTargetFileWithTemporary())
        return false;

    return true;
}

void Sampler::refreshInterface()
{
    auto* s = getSamplerOrReport("refreshInterface");

    if (s == nullptr)
        return;

    s->sendChangeMessage();

    // The sound pool is told as well as the sampler, as it has listeners of its own. The cast is
    // needed because the collection hands out its sample pool as a more general type.
    if (auto* mc = s->getMainController())
        if (auto* pools = mc->getProductPoolCollection())
            if (auto* soundPool = dynamic_cast<ModulatorSamplerSoundPool*>(pools->getSamplePool()))
                soundPool->sendChangeMessage();
}

// Sounds and selections ----------------------------------------------------------------------------

void Sampler::selectSounds(const juce::String& pattern)
{
    // The stored selection is passed in as well, because "add:" and "sub:" patterns change what is
    // already selected. The index-based sound calls work on the outcome.
    if (auto* s = getSamplerOrReport("selectSounds"))
        ModulatorSamplerSound::selectSoundsByPattern(pattern, *s, scriptSelection);
}

// Without a sampler the answer is -1, which differs from an empty selection with 0.
int Sampler::getNumSelectedSounds() const
{
    return getSamplerOrReport("getNumSelectedSounds") != nullptr ? scriptSelection.getNumSelected() : -1;
}

// Returns a list of its own and leaves scriptSelection untouched. Patterns without "&" take the
// direct way; the others are resolved through a temporary selection first.
juce::var Sampler::createSelection(const juce::String& pattern)
{
    auto* s = getSamplerOrReport("createSelection");

    if (s == nullptr)
        return {};

    // A new selection starts empty, so "add:" is the plain pattern and "sub:" leaves nothing.
    // The plain form makes each zone's object as the walk finds it, without a list of the zones.
    if (!pattern.contains("&"))
    {
        juce::Array<juce::var> list;

        if (pattern.startsWith("sub:"))
            return list;

        const SoundOrigin::Ptr origin(new SoundOrigin(getScriptProcessor(), s));

        // The prefix has four characters, so "add:Kick" is matched as "Kick".
        ModulatorSamplerSound::forEachMatchingZone(pattern.startsWith("add:") ? pattern.substring(4) : pattern, *s,
                                                   [&](ModulatorSamplerSound& zone) {
                                                       // Called under the sound lock: the count holds.
                                                       if (list.isEmpty() && !SpareArrayStorage::take(list, s->getNumZones()))
                                                           list.ensureStorageAllocated(s->getNumZones());

                                                       // The first match reserves room for as many objects
                                                       // as there are zones, so later ones need no
                                                       // allocation. Without a match nothing is reserved.
                                                       list.add(juce::var(new ScriptingObjects::ScriptingSamplerSound(origin, &zone)));
                                                   });
        return list;
    }

    // Starts empty, so the result depends on the pattern alone and not on earlier calls.
    ModulatorSamplerSound::SoundList temporary;
    ModulatorSamplerSound::selectSoundsByPattern(pattern, *s, temporary);
    return createSoundList(*s, temporary.items);
}

// Takes an array of indexes or a single number. A lone -1 means all sounds; inside an array it has
// no such meaning. Other types give an empty list, and a missing sampler is not reported.
juce::var Sampler::createSelectionFromIndexes(const juce::var& indexData)
{
    auto* s = getSampler();

    if (s == nullptr)
        return {};

    // Indexes count positions in this copy, and the sounds stay put while the list is built even
    // if the sampler changes meanwhile.
    const auto all = collectSounds(*s);
    juce::Array<juce::var> list;
    const SoundOrigin::Ptr origin(new SoundOrigin(getScriptProcessor(), s));

    auto add = [&](int index) {
        // JUCE's Array gives an empty pointer for an index out of range, so the list gets an
        // object without a sound there. The list thus has one entry per index given.
        list.add(juce::var(new ScriptingObjects::ScriptingSamplerSound(origin, all[index].get())));
    };

    if (auto* indexes = indexData.getArray())
    {
        for (const auto& i : *indexes)
            add((int) i);
    }
    else if (indexData.isInt() || indexData.isInt64() || indexData.isDouble() || indexData.isBool())
    {
        if ((int) indexData == -1)
            return createSoundList(*s, all);

        add((int) indexData);
    }

    return list;
}

// Calls the script function once per sound and keeps those for which it returns a true value.
juce::var Sampler::createSelectionWithFilter(const juce::var& filterFunction)
{
    auto* s = getSamplerOrReport("createSelectionWithFilter");

    if (s == nullptr)
        return {};

    juce::Array<juce::var> list;
    auto* owner = getScriptProcessor();
    auto* engine = owner != nullptr ? owner->getScriptEngine() : nullptr;

    if (engine == nullptr)
        return list;

    const SoundOrigin::Ptr origin(new SoundOrigin(owner, s));

    // The loop walks a copy made beforehand, so the sound lock is not held while script code runs.
    for (const auto& sound : collectSounds(*s))
    {
        juce::var object(new ScriptingObjects::ScriptingSamplerSound(origin, sound.get()));
        auto r = juce::Result::ok();
        // The sound is the function's "this" and there are no arguments, so a filter reads its
        // properties through "this".
        const auto keep = engine->callFunction(filterFunction, juce::var::NativeFunctionArgs(object, nullptr, 0), &r);

        // A call that fails leaves its sound out and the walk goes on. The result variable is new
        // for each sound, so one failure does not affect the next.
        if (r.wasOk() && (bool) keep)
            list.add(object);
    }

    return list;
}

// The list reflects the selection at this moment; a later selectSounds call does not change it.
juce::var Sampler::createListFromScriptSelection()
{
    auto* s = getSamplerOrReport("createListFromScriptSelection");
    return s != nullptr ? createSoundList(*s, scriptSelection.getItemArray()) : juce::var();
}

// The sound index counts within the selection made by selectSounds, not within the sample map.
// With three sounds selected, 0 to 2 are valid. An unknown property gives an empty value without a
// report, unlike in the setters.
juce::var Sampler::getSoundProperty(int propertyIndex, int soundIndex) const
{
    if (getSamplerOrReport("getSoundProperty") == nullptr)
        return {};

    if (! juce::isPositiveAndBelow(soundIndex, scriptSelection.getNumSelected()))
    {
        reportScriptError("no sound with index " + juce::String(soundIndex));
        return {};
    }

    const auto id = getPropertyId(propertyIndex);
    return id.isValid() ? scriptSelection.getSelectedItem(soundIndex)->getSampleProperty(id) : juce::var();
}

// Uses the same index into the selection as getSoundProperty. Sound and property are both checked
// before anything is written.
void Sampler::setSoundProperty(int soundIndex, int propertyIndex, const juce::var& newValue)
{
    if (getSamplerOrReport("setSoundProperty") == nullptr)
        return;

    if (! juce::isPositiveAndBelow(soundIndex, scriptSelection.getNumSelected()))
    {
        reportScriptError("no sound with index " + juce::String(soundIndex));
        return;
    }

    if (const auto id = getWritablePropertyId(propertyIndex); id.isValid())
        scriptSelection.getSelectedItem(soundIndex)->setSampleProperty(id, newValue, false);
}

// Sets one value on all selected sounds. The property is checked before the job is made, so an
// error shows up during the script call.
void Sampler::setSoundPropertyForSelection(int propertyIndex, const juce::var& newValue)
{
    auto* s = getSamplerOrReport("setSoundsProperty");

    if (s == nullptr)
        return;

    const auto id = getWritablePropertyId(propertyIndex);

    if (id.isNull())
        return;

    // A copy for the job, which may run later: a selectSounds call made in between does not change
    // which sounds are written.
    auto sounds = scriptSelection.getItemArray();

    runUnlessPreloadPending(*s, [sounds, id, newValue](ModulatorSampler&) {
        for (const auto& sound : sounds)
            sound->setSampleProperty(id, newValue, false);
    });
}

void Sampler::setSoundPropertyForAllSamples(int propertyIndex, const juce::var& newValue)
{
    auto* s = getSamplerOrReport("setSoundsProperty");

    if (s == nullptr)
        return;

    const auto id = getWritablePropertyId(propertyIndex);

    if (id.isNull())
        return;

    // The sounds are collected inside the job and not before it. If a map load is pending, the
    // value goes to the sounds present when the job runs rather than to those present at the call.
    runUnlessPreloadPending(*s, [id, newValue](ModulatorSampler& target) {
        for (const auto& sound : collectSounds(target))
            sound->setSampleProperty(id, newValue, false);
    });
}

// Sets the purge state of the whole sampler: listed sounds are purged and the rest are loaded
// again. With sounds A, B and C, passing [B] purges B and clears the state of A and C. An empty
// array, or a value that is not an array, purges nothing and clears them all.
void Sampler::purgeSampleSelection(const juce::var& selection)
{
    auto* s = getSampler();

    if (s == nullptr)
        return;

    const auto all = collectSounds(*s);
    juce::Array<SoundPtr> toPurge;

    if (auto* list = selection.getArray())
    {
        for (const auto& element : *list)
        {
            auto* object = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*>(element.getObject());

            if (object == nullptr)
            {
                reportScriptError("the array must contain only Sound objects");
                continue;
            }

            // Holds the sound while it is checked and until the job is done with the list.
            SoundPtr sound(object->getSound());
            const auto fileName = sound != nullptr ? sound->getPropertyAsString(SamplePropertyIds::FileName) : juce::String();

            // The job walks the sampler's own sounds, so an entry that is not among them has no
            // effect there. Neither has a sound listed twice.
            if (! all.contains(sound))
                reportScriptError("the sound " + fileName + " is not loaded into the Sampler");

            if (toPurge.contains(sound))
                reportScriptError("the sound " + fileName + " exists more than once in the selection");

            toPurge.add(sound);
        }
    }

    // Buffers are refreshed once, after the last sound has its new state, and not per sound.
    runRestricted(*s, [all, toPurge](ModulatorSampler& target) {
        for (const auto& sound : all)
            sound->setPurged(toPurge.contains(sound));

        target.requestPreloadSizeRefresh();
        target.refreshStreamingBuffers(false);
    });
}

// Finds the channel whose suffix equals the name exactly and switches it. The search runs on the
// calling thread, so an unknown name is reported during the call.
void Sampler::purgeMicPosition(const juce::String& micName, bool shouldBePurged)
{
    if (micName.isEmpty())
    {
        reportScriptError("Mic position name must not be empty.");
        return;
    }

    auto* s = getSamplerOrReport("purgeMicPosition");

    if (s == nullptr)
        return;

    // A single channel is refused unless the static matrix is in use.
    if (! s->isUsingStaticMatrix() && s->getNumMicPositions() == 1)
    {
        reportScriptError("purgeMicPosition() only works with multi mic Samplers.");
        return;
    }

    for (int i = 0; i < s->getNumMicPositions(); ++i)
    {
        if (s->getChannelData(i).suffix == micName)
        {
            // Purged is the opposite of enabled, hence the negation. The job carries the channel's
            // index and checks it against the channel limit when it runs.
            runUnlessPreloadPending(*s, [i, shouldBePurged](ModulatorSampler& target) {
                if (i < ModulatorSampler::maxNumChannels)
                    target.setMicPositionEnabled(i, ! shouldBePurged);
            });

            // The first match ends the search, so the message below is reached just when no
            // channel has the name.
            return;
        }
    }

    reportScriptError("Channel not found. Use getMicPositionName()");
}

juce::String Sampler::getMicPositionName(int channelIndex) const
{
    auto* s = getSamplerOrReport("getMicPositionName");

    if (s == nullptr)
        return {};

    if (! s->isUsingStaticMatrix() && s->getNumMicPositions() == 1)
    {
        reportScriptError("getMicPositionName() only works with multi mic Samplers.");
        return {};
    }

    // An index out of range falls back to the first channel: with three channels, 5 gives the name
    // of channel 0. Loop up to getNumMicPositions() rather than wait for an empty name.
    const int index = juce::isPositiveAndBelow(channelIndex, s->getNumMicPositions()) ? channelIndex : 0;
    return s->getChannelData(index).suffix;
}

int Sampler::getNumMicPositions() const
{
    auto* s = getSamplerOrReport("getNumMicPositions");
    return s != nullptr ? s->getNumMicPositions() : 0;
}

// False covers more than a loaded channel: a missing sampler and an index out of range give it
// too.
bool Sampler::isMicPositionPurged(int micIndex) const
{
    auto* s = getSamplerOrReport("isMicPositionPurged");
    return s != nullptr && juce::isPositiveAndBelow(micIndex, s->getNumMicPositions()) && ! s->getChannelData(micIndex).enabled;
}

void Sampler::setUseStaticMatrix(bool shouldUseStaticMatrix)
{
    // The attribute is a float, so the flag is passed as 1 or 0. A missing sampler is ignored
    // without a report.
    if (auto* s = getSampler())
        s->setAttribute(ModulatorSampler::UseStaticMatrix, shouldUseStaticMatrix ? 1.0f : 0.0f, juce::dontSendNotification);
}

// The index counts within the script selection. One out of range gives an empty value without a
// report.
juce::var Sampler::loadSampleForAnalysis(int indexInSelection)
{
    auto* s = getSamplerOrReport("loadSampleForAnalysis");

    if (s == nullptr || ! juce::isPositiveAndBelow(indexInSelection, scriptSelection.getNumSelected()))
        return {};

    // Made just for this call; the pointer frees it on return, while the loaded buffers go back to
    // the script as the result.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingSamplerSound> object(
        new ScriptingObjects::ScriptingSamplerSound(getScriptProcessor(), s, scriptSelection.getSelectedItem(indexInSelection).get()));

    return object->loadIntoBufferArray();
}

// Round robin, attributes and time-stretch ---------------------------------------------------------

void Sampler::enableRoundRobin(bool shouldUseRoundRobin)
{
    // Passing false is the precondition for setActiveGroup, setMultiGroupIndex,
    // getRRGroupsForMessage and refreshRRMap.
    if (auto* s = getSamplerOrReport("enableRoundRobin"))
        s->setRoundRobinLogic(shouldUseRoundRobin);
}

void Sampler::setActiveGroup(int group)
{
    auto* s = getSamplerWithoutRoundRobin("setActiveGroup");

    if (s == nullptr)
        return;

    // An index above the group count is refused before the sampler sees it: with 4 groups, 5 is
    // reported and the active group stays. The sampler's own answer decides about the rest.
    if (group > s->getRRGroupAmount() || ! s->setActiveGroup(group))
        reportScriptError(juce::String(group) + " is not a valid group index.");
}

int Sampler::getActiveRRGroup() const
{
    auto* s = getSamplerOrReport("getActiveRRGroup");
    return s != nullptr ? s->getCurrentRRGroup() : 0;
}

void Sampler::setRRGroupVolume(int group, int gainInDecibels)
{
    auto* s = getSamplerOrReport("setRRGroupVolume");

    if (s == nullptr)
        return;

    const auto db = (float) gainInDecibels;
    auto gain = db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;

    // Catches a factor that a float cannot hold: 1000 dB would be 10 to the power of 50, which
    // becomes infinite and is replaced by silence.
    if (! std::isnormal(gain))
        gain = 0.0f;

    s->setRRGroupVolume(group, gain);
}

// Takes a single index, an array of indexes or a MIDI list. The MIDI list is handed to the sampler
// whole, and the enabled argument is not used for it.
void Sampler::setMultiGroupIndex(const juce::var& groupIndex, bool enabled)
{
    auto* s = getSampler();

    if (s == nullptr)
        return;

    if (s->isRoundRobinEnabled())
    {
        reportScriptError(samplerRoundRobinOnText);
        return;
    }

    // A rejected index changes no flag.
    auto setOne = [s, enabled](const juce::var& v) {
        const int index = (int) v;

        // Groups count from 1. The value -1 is let through to the sampler beside the valid
        // indexes, while 0 is refused.
        if (index != -1 && (index < 1 || index > s->getRRGroupAmount()))
        {
            reportScriptError(v.toString() + " is not a valid group index.");
            return;
        }

        s->setMultiGroupIndex(index, enabled);
    };

    if (auto* list = groupIndex.getArray())
    {
        // Indexes are handled one by one, so a bad entry does not undo the flags set by those
        // before it.
        for (const auto& v : *list)
            setOne(v);
    }
    else if (auto* midiList = dynamic_cast<MidiListBase*>(groupIndex.getObject()))
    {
        s->setMultiGroupsFromMidiList(*midiList);
    }
    else
    {
        setOne(groupIndex);
    }
}

int Sampler::getRRGroupsForMessage(int noteNumber, int velocity) const
{
    // The 0 returned after an error looks the same as a message for which the sampler finds no
    // group.
    auto* s = getSamplerWithoutRoundRobin("getRRGroupsForMessage");
    return s != nullptr ? s->getRRGroupsForMessage(noteNumber, velocity) : 0;
}

void Sampler::refreshRRMap()
{
    if (auto* s = getSamplerWithoutRoundRobin("refreshRRMap"))
    {
        // Held while the sampler rebuilds its map, so the sounds it reads cannot be exchanged
        // meanwhile.
        ReadWriteSpinLock::ScopedReadLock sl(s->getSoundLock());
        s->refreshRRMap();
    }
}

void Sampler::setSortByRRGroup(bool shouldSort)
{
    if (auto* s = getSamplerOrReport("setSortByRRGroup"))
        s->setSortByGroup(shouldSort);
}

bool Sampler::isNoteNumberMapped(int noteNumber) const
{
    auto* s = getSamplerOrReport("isNoteNumberMapped");

    if (s == nullptr)
        return false;

    // The lookup reads data that belongs to the sounds, so it is done under the read lock.
    ReadWriteSpinLock::ScopedReadLock sl(s->getSoundLock());
    return s->isNoteNumberMapped(noteNumber);
}

int Sampler::getNumAttributes() const
{
    // getSampler is used without a null check here, so the alive test has to come first. The same
    // holds for getAttributeId and getAttributeIndex.
    return checkObjectIsAlive() ? getSampler()->getNumParameters() : 0;
}

juce::var Sampler::getAttribute(int index) const
{
    auto* s = getSamplerOrReport("getAttribute");
    return s != nullptr ? juce::var((double) s->getAttribute(index)) : juce::var();
}

juce::String Sampler::getAttributeId(int index) const
{
    return checkObjectIsAlive() ? getSampler()->getIdentifierForParameterIndex(index).toString() : juce::String();
}

int Sampler::getAttributeIndex(const juce::String& id) const
{
    // -1 marks a missing sampler, as 0 is a valid attribute index.
    return checkObjectIsAlive() ? getSampler()->getParameterIndexForIdentifier(id) : -1;
}

void Sampler::setAttribute(int index, double newValue)
{
    auto* s = getSamplerOrReport("setAttribute");

    if (s == nullptr)
        return;

    // The value is set without a notification; postUpdate comes second so that it sees the new
    // value.
    s->setAttribute(index, (float) newValue, juce::dontSendNotification);
    s->postUpdate();
}

void Sampler::setTimestretchRatio(double newRatio)
{
    // Keeps the ratio between 1/16 and 2: a request for 4 is set as 2, and 0.01 as 0.0625.
    if (auto* s = getSamplerChecked())
        s->setTimestretchRatio(juce::jlimit(0.0625, 2.0, newRatio));
}

void Sampler::setTimestretchOptions(const juce::var& newOptions)
{
    if (auto* s = getSamplerChecked())
    {
        // Starts from default options and not from the sampler's current ones. Whatever fromJSON
        // leaves unset goes back to its default, and an argument that is not an object resets
        // everything. To change one setting, a script can start from the object that
        // getTimestretchOptions returns.
        TimestretchOptions options;

        if (newOptions.isObject())
            options.fromJSON(newOptions);

        s->setTimestretchOptions(options);
    }
}

juce::var Sampler::getTimestretchOptions() const
{
    auto* s = getSamplerChecked();

    if (s == nullptr)
        return {};

    // Works on a copy, so changing the returned object has no effect until it is passed to
    // setTimestretchOptions.
    auto copy = s->getTimestretchOptions();
    return copy.toJSON();
}
} // namespace mivo::ScriptingApi
