/*
 * Gives scripts a handle to one sound of a sampler, through which they read and write its
 * properties, duplicate it and exchange its audio as buffers. Script calls arrive through static
 * wrapper functions listed in a table that all handles share, and properties are addressed by
 * their position in one fixed list. A handle keeps the sound and a shared origin with the owner
 * and the sampler. Handles come and go in large numbers, so their memory is recycled per thread.
 * Duplicating and audio file access wait or touch the disk and do not belong on the audio thread.
 */
#include "scripting/objects/SamplerSound.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "sampler/streaming/StreamingSamplerSound.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <vector>

namespace mivo::ScriptingObjects
{
namespace
{
/** The first 23 of the Sampler object's property identifiers ("NumQuarters" is the sampler's only). */
const juce::Array<juce::Identifier>& soundPropertyIds()
{
    // The position in this list is the number that scripts pass to get, set and getRange, so the
    // order of the sampler's identifiers must not change in this first part.
    static const juce::Array<juce::Identifier> ids(ScriptingApi::Sampler::getScriptPropertyIds().getRawDataPointer(),
                                                   ScriptingSamplerSound::numProperties);
    return ids;
}

const char* const noSoundText = "Sound does not exist";

/** The memory of dropped sound objects, up to a bound per thread. Any thread may make or drop an
    object (a script on the audio thread too): each keeps its own blocks, so a selection made and
    dropped on one thread reuses them without a lock or an atomic operation. A block dropped on
    another thread than the one that made it joins that thread's blocks. */
class SpareMemory
{
public:
    /** This thread's blocks; null while the thread ends (its blocks are gone) or when disabled. */
    static SpareMemory* forThisThread() noexcept
    {
        if (! enabled)
            return nullptr;

        // Trivially destructible, so still readable while the thread's other objects go.
        thread_local bool ended = false;

        // When an object is dropped late in the thread's exit, after the spare blocks have gone,
        // this keeps the code from touching the destroyed instance.
        if (ended)
            return nullptr;

        thread_local SpareMemory spare(ended);
        return &spare;
    }

    ~SpareMemory()
    {
        // Set before the blocks are freed, so from here on any handle dropped on this thread goes
        // straight to the global heap.
        ended = true;

        while (numBlocks > 0)
            ::operator delete(blocks[--numBlocks]);
    }

    // Hands out the block that was kept last. Any other size, such as that of a derived class,
    // gets null, and the caller then has to allocate.
    void* take(size_t numBytes) noexcept
    {
        return numBytes == sizeof(ScriptingSamplerSound) && numBlocks > 0 ? blocks[--numBlocks] : nullptr;
    }

    // The room is part of the object: keeping a block never allocates.
    bool keep(void* p, size_t numBytes) noexcept
    {
        // False leaves the block with the caller, who must free it. With 640 blocks kept, the next
        // one goes back to the heap.
        if (numBytes != sizeof(ScriptingSamplerSound) || numBlocks >= maxBlocks)
            return false;

        blocks[numBlocks++] = p;
        return true;
    }

private:
    // Enough for the selections of large maps; about a quarter of a megabyte per thread at most.
    static constexpr int maxBlocks = 640;

    explicit SpareMemory(bool& endedFlag) noexcept : ended(endedFlag) {}

    // The address sanitizer must see every object's memory come and go.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool enabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool enabled = false;
#else
    static constexpr bool enabled = true;
#endif
#else
    static constexpr bool enabled = true;
#endif

    bool& ended;
    void* blocks[maxBlocks];
    int numBlocks = 0;
};

/** An object value that holds no object. */
juce::var nullSoundObject()
{
    return juce::var(static_cast<juce::ReferenceCountedObject*>(nullptr));
}
} // namespace

// Adapts the script engine's plain function calls to methods. The cast is unchecked, so these
// functions may only be registered for this class; methods without a result return undefined.
struct ScriptingSamplerSound::Wrapper
{
    static ScriptingSamplerSound& self(ApiClass* o) { return *static_cast<ScriptingSamplerSound*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }

    static juce::var setFromJSON(ApiClass* o, juce::var v)
    {
        self(o).setFromJSON(v);
        return undefined();
    }

    static juce::var get(ApiClass* o, juce::var index) { return self(o).get((int) index); }

    static juce::var set(ApiClass* o, juce::var index, juce::var value)
    {
        self(o).set((int) index, value);
        return undefined();
    }

    static juce::var getRange(ApiClass* o, juce::var index) { return self(o).getRange((int) index); }
    static juce::var deleteSample(ApiClass*) { return undefined(); }
    static juce::var duplicateSample(ApiClass* o) { return self(o).duplicateSample(); }
    static juce::var loadIntoBufferArray(ApiClass* o) { return self(o).loadIntoBufferArray(); }
    static juce::var replaceAudioFile(ApiClass* o, juce::var data) { return self(o).replaceAudioFile(data); }
    static juce::var refersToSameSample(ApiClass* o, juce::var other) { return self(o).refersToSameSample(other); }
    static juce::var getSampleRate(ApiClass* o) { return self(o).getSampleRate(); }
    static juce::var getCustomProperties(ApiClass* o) { return self(o).getCustomProperties(); }
};

// Selections make one object per sound: its constants and names are made once, not per object.
const ApiClass::Constant* ScriptingSamplerSound::constantTable()
{
    // The table is static because every handle receives a pointer to it, which must stay valid for
    // as long as any handle exists.
    static const auto constants = [] {
        std::array<Constant, numConstantSlots> table;
        const auto& ids = soundPropertyIds();

        // Starts at 1 because "ID" is not offered as a constant. Each constant's value is its list
        // position, one more than its slot: slot 0 holds position 1.
        for (int i = 1; i < ids.size(); ++i)
            table[(size_t) i - 1] = { ids.getReference(i), i };

        return table;
    }();

    return constants.data();
}

const ApiClass::FunctionTables& ScriptingSamplerSound::functionTables()
{
    // The digit in each add call is the number of arguments the script passes, and it must match
    // the wrapper's parameters after the object.
    static const auto functions = [] {
        FunctionTables t;
        t.add1("setFromJSON", Wrapper::setFromJSON);
        t.add1("get", Wrapper::get);
        t.add2("set", Wrapper::set);
        t.add1("getRange", Wrapper::getRange);
        t.add0("deleteSample", Wrapper::deleteSample);
        t.add0("duplicateSample", Wrapper::duplicateSample);
        t.add0("loadIntoBufferArray", Wrapper::loadIntoBufferArray);
        t.add1("replaceAudioFile", Wrapper::replaceAudioFile);
        t.add1("refersToSameSample", Wrapper::refersToSameSample);
        t.add0("getSampleRate", Wrapper::getSampleRate);
        t.add0("getCustomProperties", Wrapper::getCustomProperties);
        return t;
    }();

    return functions;
}

// Bundles what all handles of one selection have in common, so that each of them carries a single
// pointer to it.
ScriptingSamplerSound::Origin::Origin(ScriptEngineOwner* o, ModulatorSampler* s) : owner(o), sampler(s)
{
}

// Makes an origin of its own for a single handle. Code that makes several handles should pass an
// existing origin to the other constructor, as duplicateSample does.
ScriptingSamplerSound::ScriptingSamplerSound(ScriptEngineOwner* owner, ModulatorSampler* s, ModulatorSamplerSound* snd)
    : ScriptingSamplerSound(new Origin(owner, s), snd)
{
}

// The owner is the origin's: the object itself takes no reference of its own to it.
ScriptingSamplerSound::ScriptingSamplerSound(const Origin::Ptr& o, ModulatorSamplerSound* snd)
    : ConstScriptingObject(nullptr, constantTable(), numConstantSlots, functionTables()),
      origin(o),
      sound(snd)
{
    jassert(origin != nullptr);
}

ScriptingSamplerSound::~ScriptingSamplerSound() = default;

juce::String ScriptingSamplerSound::getValueText() const
{
    return sound != nullptr ? sound->getPropertyAsString(SamplePropertyIds::FileName) : juce::String();
}

// The empty identifier is static so that a reference can also be returned for an index out of
// range. Callers recognise that case by isNull.
const juce::Identifier& ScriptingSamplerSound::getPropertyId(int index) const
{
    static const juce::Identifier none;
    const auto& ids = soundPropertyIds();
    return juce::isPositiveAndBelow(index, ids.size()) ? ids.getReference(index) : none;
}

// Spare blocks come from the global operator new as well, so either kind can later be kept for
// reuse or passed to the global operator delete.
void* ScriptingSamplerSound::operator new(size_t numBytes)
{
    if (auto* spare = SpareMemory::forThisThread())
        if (auto* p = spare->take(numBytes))
            return p;

    return ::operator new(numBytes);
}

// The size has to be passed on, since it is what lets the spare memory refuse blocks that would
// not fit a handle.
void ScriptingSamplerSound::operator delete(void* p, size_t numBytes) noexcept
{
    auto* spare = SpareMemory::forThisThread();

    if (spare == nullptr || ! spare->keep(p, numBytes))
        ::operator delete(p);
}

// Turns a property name into its list position, so "ID" gives 0. An unknown name reports an error
// and gives -1. A number is returned as it stands, without a range check, so the accessors test
// the range themselves.
int ScriptingSamplerSound::getCachedIndex(const juce::var& indexExpression) const
{
    if (indexExpression.isString())
    {
        const auto index = soundPropertyIds().indexOf(juce::Identifier(indexExpression.toString()));

        if (index == -1)
            reportScriptError("Can't find property " + indexExpression.toString());

        return index;
    }

    return (int) indexExpression;
}

// Reports the error itself, so a caller only has to return when this is false.
bool ScriptingSamplerSound::checkSound() const
{
    if (sound != nullptr)
        return true;

    reportScriptError(noSoundText);
    return false;
}

void ScriptingSamplerSound::setFromJSON(const juce::var& object)
{
    if (! checkSound())
        return;

    if (auto* d = object.getDynamicObject())
        for (const auto& p : d->getProperties())
            if (soundPropertyIds().contains(p.name) && p.name != SamplePropertyIds::ID)
                sound->setSampleProperty(p.name, p.value, true);
}

juce::var ScriptingSamplerSound::get(int propertyIndex) const
{
    if (! checkSound())
        return {};

    const auto& id = getPropertyId(propertyIndex);

    // An index out of range reads as 0 and reports no error, unlike a missing sound.
    if (id.isNull())
        return 0;

    const auto v = sound->getSampleProperty(id);
    // The file name is returned as stored, and every other property as a whole number: 64.7 would
    // be read as 64.
    return id == SamplePropertyIds::FileName ? v : juce::var((int) v);
}

void ScriptingSamplerSound::set(int propertyIndex, const juce::var& newValue)
{
    if (! checkSound())
        return;

    // Index 0 ("ID") is the sound's place in the map, not a property to write.
    if (propertyIndex > 0 && propertyIndex < numProperties)
        sound->setSampleProperty(soundPropertyIds().getReference(propertyIndex), newValue, true);
}

juce::var ScriptingSamplerSound::getRange(int propertyIndex) const
{
    if (! checkSound())
        return {};

    const auto r = sound->getPropertyRange(getPropertyId(propertyIndex));
    return juce::Array<juce::var> { r.first, r.second };
}

// Adds a copy of the sound's data to the sample map and waits until the sampler has built a sound
// from it, then returns a handle to that sound. It can block for two bounded waits, one for the
// voices and one for the new sound. Each failure reports an error or simply returns an object
// value without an object.
juce::var ScriptingSamplerSound::duplicateSample()
{
    auto* s = dynamic_cast<ModulatorSampler*>(origin->sampler.get());

    if (s == nullptr)
        reportScriptError("Can't find sampler");

    if (s == nullptr || sound == nullptr || s->getSampleMap() == nullptr)
        return nullSoundObject();

    auto* mc = s->getMainController();
    auto& ksh = mc->getKillStateHandler();
    // Declared outside the if block so that the ticket taken there is held until the method
    // returns, through the change of the map and the wait for the new sound.
    SuspendHelpers::ScopedTicket ticket;

    if (ksh.isActive())
    {
        ticket = SuspendHelpers::ScopedTicket(mc);

        // Without running audio callbacks the voices never report silence: wait a bounded time.
        int step = 0;

        // isActive is asked again in every round, because a handler that stops being active would
        // never reach the suspended state.
        while (ksh.isActive() && ksh.getState() != MainController::KillStateHandler::VoicesSuspended && step++ < maxWaitSteps)
            juce::Thread::sleep(waitStepMs);

        // The loop ends on success as well as on timeout, so the state has to be tested once more
        // to tell them apart.
        if (ksh.isActive() && ksh.getState() != MainController::KillStateHandler::VoicesSuspended)
        {
            reportScriptError("duplicateSample(): the voices did not stop in time");
            return nullSoundObject();
        }
    }

    auto mapTree = s->getSampleMap()->getValueTree();
    // The copy is a tree of its own without a parent, which it must be before it can be appended
    // to the map.
    auto copy = sound->getData().createCopy();
    mapTree.appendChild(copy, mc->getControlUndoManager());
    s->requestPreloadSizeRefresh();

    // The map builds the new sound on the loading thread when the engine runs.
    for (int step = 0; step <= maxWaitSteps; ++step)
    {
        {
            // The lock is held for one search only and released before the sleep. Holding it while
            // waiting could keep the new sound from ever being added.
            ReadWriteSpinLock::ScopedReadLock sl(s->getSoundLock());

            for (int i = s->getNumZones(); --i >= 0;)
                if (auto* z = s->getZone(i); z != nullptr && z->getData() == copy)
                    return juce::var(new ScriptingSamplerSound(origin, z));
        }

        juce::Thread::sleep(waitStepMs);
    }

    reportScriptError("duplicateSample(): the copy was not added in time");
    return nullSoundObject();
}

// Returns one buffer per channel, mic position after mic position: two stereo positions give four
// buffers in the order left, right, left, right. A position that can't be read is skipped and
// leaves no gap, and without a sound the array is empty and no error is reported.
juce::var ScriptingSamplerSound::loadIntoBufferArray() const
{
    juce::Array<juce::var> channels;

    if (sound == nullptr)
        return channels;

    for (int mic = 0; mic < sound->getNumMultiMicSamples(); ++mic)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(sound->createAudioReader(mic));

        // Buffer sizes are int, so longer files are left out instead of having their length cut by
        // the cast below.
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
            continue;

        const auto length = (int) reader->lengthInSamples;
        // Anything but stereo counts as mono. A file with four channels is read with all four, and
        // only its first channel is returned.
        const int numChannels = reader->numChannels == 2 ? 2 : 1;
        juce::AudioSampleBuffer b(numChannels == 2 ? 2 : (int) juce::jmax(1u, reader->numChannels), length);
        reader->read(&b, 0, length, 0, true, true);

        for (int c = 0; c < numChannels; ++c)
        {
            // The buffer is reference counted, and the var that is added to the array below
            // becomes its owner.
            auto* vb = new juce::VariantBuffer(length);
            juce::FloatVectorOperations::copy(vb->getWritePointer(), b.getReadPointer(c), length);
            channels.add(juce::var(vb));
        }
    }

    return channels;
}

// Works in three passes: it collects the files with their formats, checks the buffers, and only
// then writes. The buffers must come in the order that loadIntoBufferArray uses. A stereo and a
// mono position expect three buffers, where 0 and 1 go to the first file and 2 to the second.
bool ScriptingSamplerSound::replaceAudioFile(const juce::var& audioData)
{
    if (sound == nullptr)
    {
        reportScriptError(noSoundText);
        return false;
    }

    auto* list = audioData.getArray();

    if (list == nullptr)
    {
        reportScriptError("You need to pass in an array of buffers.");
        return false;
    }

    struct Target
    {
        juce::File file;
        int numChannels = 1;
        double sampleRate = 44100.0;
    };

    std::vector<Target> targets;
    int expected = 0;

    for (int mic = 0; mic < sound->getNumMultiMicSamples(); ++mic)
    {
        auto s = sound->holdSound(mic);

        if (s == nullptr)
            continue;

        // A single monolithic position refuses the whole call, and at this point no file has been
        // written.
        if (s->isMonolithic())
        {
            reportScriptError("Can't write to monolith files");
            return false;
        }

        // The existing file decides the channel count and sample rate of the new one; if it can't
        // be read, mono at 44100 Hz is assumed. The reader is gone at the end of each round, so
        // this method holds no reader open when it starts writing.
        std::unique_ptr<juce::AudioFormatReader> reader(sound->createAudioReader(mic));
        Target t { juce::File(s->getFileName(true)), reader != nullptr && reader->numChannels == 2 ? 2 : 1,
                   reader != nullptr ? reader->sampleRate : 44100.0 };
        expected += t.numChannels;
        targets.push_back(t);
    }

    if (list->size() != expected)
    {
        reportScriptError("Channel amount doesn't match.");
        return false;
    }

    // Every buffer is checked before the first file is touched.
    int length = -1;

    for (int i = 0; i < list->size(); ++i)
    {
        auto* b = VariantBufferHelpers::getBuffer(list->getReference(i));

        if (b == nullptr)
        {
            reportScriptError("Invalid channel data at index " + juce::String(i));
            return false;
        }

        // The first buffer sets the length that all the others must have, across all mic
        // positions.
        if (length == -1)
            length = b->getSize();
        else if (b->getSize() != length)
        {
            reportScriptError("channel length mismatch: " + juce::String(b->getSize()) + ", Expected: " + juce::String(length));
            return false;
        }
    }

    juce::AudioFormatManager formats;
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);
    int channel = 0;

    for (const auto& t : targets)
    {
        juce::AudioSampleBuffer data(t.numChannels, juce::jmax(0, length));

        // The channel counter runs on across the files and is not reset for each of them. It can't
        // leave the list, because the list size was matched against the sum of all channels.
        for (int c = 0; c < t.numChannels; ++c)
            data.copyFrom(c, 0, VariantBufferHelpers::getBuffer(list->getReference(channel++))->toAudioBuffer(), 0, 0, length);

        // A temporary sibling replaces the file only once it is written whole.
        auto* format = formats.findFormatForFileExtension(t.file.getFileExtension());
        // Every file is replaced on its own. If the second of two fails, the first keeps its new
        // content.
        juce::TemporaryFile temp(t.file);
        bool ok = false;

        // The format follows from the file's extension. With an unknown extension ok stays false
        // and the error below is reported.
        if (format != nullptr)
        {
            if (auto stream = temp.getFile().createOutputStream())
            {
                std::unique_ptr<juce::AudioFormatWriter> writer(
                    format->createWriterFor(stream.get(), t.sampleRate, (unsigned int) t.numChannels, 24, {}, 0));

                if (writer != nullptr)
                {
                    // A writer that was created owns the stream and deletes it, so it is released
                    // here to avoid a double delete. If no writer was made, the stream still
                    // belongs to the unique_ptr.
                    stream.release();
                    ok = writer->writeFromAudioSampleBuffer(data, 0, length);
                    // Destroying the writer finishes the file and closes its stream, which has to
                    // happen before the temporary file takes the place of the target.
                    writer.reset();
                }
            }
        }

        if (! ok || ! temp.overwriteTargetFileWithTemporary())
        {
            reportScriptError("Error writing sample " + t.file.getFullPathName());
            return false;
        }
    }

    return true;
}

// Compares the sounds and not the handles, so two handles made by separate selections match when
// they stand for the same sound. Anything that is no sample handle reports an error.
bool ScriptingSamplerSound::refersToSameSample(const juce::var& otherSample) const
{
    if (auto* other = dynamic_cast<ScriptingSamplerSound*>(otherSample.getObject()))
        return other->sound == sound;

    reportScriptError("refersToSampleSample: otherSample parameter is not a sample object");
    return false;
}

juce::var ScriptingSamplerSound::getSampleRate() const
{
    if (! checkSound())
        return {};

    // The rate is taken from the first mic position alone, and is 0 when that position holds no
    // sound.
    auto s = sound->holdSound(0);
    return s != nullptr ? s->getSampleRate() : 0.0;
}

// The object is made on the first call and returned again by later ones, so what a script stores
// in it stays. It belongs to this handle and not to the sound: another handle to the same sound
// starts with an empty one.
juce::var ScriptingSamplerSound::getCustomProperties()
{
    if (! customProperties.isObject())
        customProperties = juce::var(new juce::DynamicObject());

    return customProperties;
}
} // namespace mivo::ScriptingObjects
