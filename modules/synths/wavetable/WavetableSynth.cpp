/*
 * Plays wavetables: each note reads single-cycle tables at its own frequency and blends the two
 * tables nearest to the current table position. The synth holds the parameters and sounds; a note
 * picks one sound in collectSoundsToBeStarted(), startNote() derives the reading speed from it,
 * and calculateBlock() renders while carrying phase and table index from block to block. Replacing
 * the sounds resets active voices under the locks first. The file functions only find and list the
 * available wavetables and load no table data.
 */
#include "modules/synths/wavetable/WavetableSynth.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "modules/synths/wavetable/WavetableMonolith.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace mivo
{
namespace
{
// These ids name both the parameters and the saved properties, so changing one makes stored values
// fall back to their defaults.
const juce::Identifier hqModeId = IdentifierTable::get("HqMode");
const juce::Identifier tablePositionId = IdentifierTable::get("TablePosition");
const juce::Identifier reversedId = IdentifierTable::get("Reversed");

const char* monolithFileName = "wavetables.mwm";
} // namespace

WavetableSynth::WavetableSynth(MainController* mc, const juce::String& id, int numVoices) : ModulatorSynth(mc, id, numVoices)
{
    parameterNames.add(hqModeId);
    parameterNames.add(tablePositionId);
    parameterNames.add(reversedId);

    finaliseModulationChains();

    for (int i = 0; i < numVoices; ++i)
        addVoice(new Voice(this));

    // A new synth can play at once, before any wavetable is set.
    addSound(createSineSound().get());
}

WavetableSound::Ptr WavetableSynth::createSineSound()
{
    juce::AudioSampleBuffer table(1, builtInTableSize);

    // The last sample lies one step before the end of the cycle. A sample at builtInTableSize
    // would equal sample 0, so the table loops without a repeated value.
    for (int i = 0; i < builtInTableSize; ++i)
        table.setSample(0, i, (float) std::sin(juce::MathConstants<double>::twoPi * (double) i / (double) builtInTableSize));

    return new WavetableSound(table, builtInTableSize, 60);
}

// Attributes ----------------------------------------------------------------------------------

float WavetableSynth::getAttribute(int index) const
{
    switch (index)
    {
        case HqMode: return isHighQuality() ? 1.0f : 0.0f;
        case TablePosition: return getTablePosition();
        case Reversed: return getReverseValue();
        default: return ModulatorSynth::getAttribute(index);
    }
}

void WavetableSynth::setInternalAttribute(int index, float value)
{
    // Not-a-number leaves every value as it is; positions outside 0..1 are clamped.
    if (index >= numModulatorSynthParameters && ! std::isfinite(value))
        return;

    switch (index)
    {
        case HqMode: highQuality.store(value > 0.5f); break;
        case TablePosition: tablePosition.store(juce::jlimit(0.0f, 1.0f, value)); break;
        case Reversed: reverse.store(value > 0.5f); break;
        default: ModulatorSynth::setInternalAttribute(index, value); break;
    }
}

float WavetableSynth::getDefaultValue(int index) const
{
    switch (index)
    {
        case HqMode: return 1.0f;
        case TablePosition: return 0.0f;
        case Reversed: return 0.0f;
        default: return ModulatorSynth::getDefaultValue(index);
    }
}

juce::ValueTree WavetableSynth::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();
    v.setProperty(hqModeId, getAttribute(HqMode), nullptr);
    v.setProperty(tablePositionId, getAttribute(TablePosition), nullptr);
    v.setProperty(reversedId, getAttribute(Reversed), nullptr);
    return v;
}

void WavetableSynth::restoreFromValueTree(const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree(v);

    // Accepts numbers stored as text, so "0.25" reads as 0.25. A missing or non-finite value gives
    // the fallback.
    auto number = [&v](const juce::Identifier& id, float fallback) {
        const auto value = v.getProperty(id, fallback);
        const auto d = (float) (value.isString() ? value.toString().getDoubleValue() : (double) value);
        return std::isfinite(d) ? d : fallback;
    };

    // Every parameter is set, also those the tree lacks, so nothing of the previous state remains.
    for (int i = HqMode; i < numWavetableSynthParameters; ++i)
        setInternalAttribute(i, number(getIdentifierForParameterIndex(i), getDefaultValue(i)));
}

// Sounds --------------------------------------------------------------------------------------

WavetableSound* WavetableSynth::getWavetableSound(int index) const
{
    return juce::isPositiveAndBelow(index, getNumSounds()) ? dynamic_cast<WavetableSound*>(getSound(index)) : nullptr;
}

void WavetableSynth::setWavetableSounds(const juce::ReferenceCountedArray<WavetableSound>& newSounds)
{
    // The old sounds are released here after the swap, never by a voice on the audio thread.
    juce::ReferenceCountedArray<ModulatorSynthSound> old;

    {
        // Declared before the synth lock and therefore released after it. It stays empty while the
        // synth is not on air.
        std::unique_ptr<ScopedEngineLock> audioLock;

        if (auto* mc = getMainController(); mc != nullptr && isOnAir())
            audioLock = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock);

        const juce::ScopedLock sl(getSynthLock());

        // resetVoice() makes a voice let go of its table, so this has to come before the sounds
        // are exchanged.
        for (int i = 0; i < getNumVoices(); ++i)
            if (getVoice(i)->isActive())
                getVoice(i)->resetVoice();

        // These extra references keep the sounds alive through clearSounds(), which could
        // otherwise free their sample data while the locks are held.
        for (int i = 0; i < getNumSounds(); ++i)
            old.add(getSound(i));

        clearSounds();

        for (auto* s : newSounds)
            addSound(s);
    }
}

// Adds at most one sound, the one whose root is nearest to the transposed note. On a tie the
// earlier sound wins: with roots 48 and 60, note 54 is 6 away from both and takes the first in the
// list.
void WavetableSynth::collectSoundsToBeStarted(const MivoEvent& e, juce::Array<ModulatorSynthSound*>& list)
{
    const int note = e.getNoteNumber() + e.getTransposeAmount();
    WavetableSound* best = nullptr;
    int bestDistance = INT_MAX;

    for (int i = 0; i < getNumSounds(); ++i)
    {
        auto* s = dynamic_cast<WavetableSound*>(getSound(i));

        if (s == nullptr || ! s->appliesToNote(note) || ! s->appliesToVelocity(e.getVelocity()) || ! s->appliesToChannel(e.getChannel()))
            continue;

        const int distance = std::abs(s->getRootNote() - note);

        if (distance < bestDistance)
        {
            best = s;
            bestDistance = distance;
        }
    }

    if (best != nullptr)
        list.add(best);
}

// Wavetable files -----------------------------------------------------------------------------

juce::File WavetableSynth::getWavetableMonolithFile() const
{
    auto* mc = const_cast<WavetableSynth*>(this)->getMainController();

    if (mc == nullptr)
        return {};

    // The current expansion's monolith has priority, but only if it exists. The project path below
    // is returned unchecked, so callers must test for the file themselves.
    if (auto* handler = mc->getExpansionHandlerIfCreated())
        if (auto* e = handler->getCurrentExpansion())
        {
            const auto f = e->getSubDirectory(FileHandlerBase::SampleMaps).getChildFile(monolithFileName);

            if (f.existsAsFile())
                return f;
        }

    return mc->getProjectHandler().getSubDirectory(FileHandlerBase::Samples).getChildFile(monolithFileName);
}

juce::StringArray WavetableSynth::getWavetableList() const
{
    juce::StringArray names;
    const auto monolith = getWavetableMonolithFile();

    if (monolith == juce::File() || ! monolith.existsAsFile())
    {
        auto* mc = const_cast<WavetableSynth*>(this)->getMainController();

        if (mc == nullptr)
            return names;

        // Searches subfolders too. Only the bare file names are listed, so equally named files in
        // two folders give the same name twice. Sorting makes the order independent of the file
        // system.
        auto files = mc->getProjectHandler().getSubDirectory(FileHandlerBase::AudioFiles).findChildFiles(juce::File::findFiles, true, "*.mwt");
        files.sort();

        for (const auto& f : files)
            names.add(f.getFileNameWithoutExtension());

        return names;
    }

    juce::FileInputStream input(monolith);

    if (! input.openedOk())
        return names;

    // A monolith with a wrong header or a damaged table gives an empty list; the loose files are
    // not tried instead.
    for (const auto& entry : WavetableMonolith::readTableOfContents(input, FrontendHandler::productName, WavetableMonolith::identityText))
        names.add(entry.name);

    return names;
}

// Voice ---------------------------------------------------------------------------------------

float WavetableSynth::Voice::getTargetTableIndex() const noexcept
{
    // Scales the position to a fractional table index: 0.5 with 4 tables gives 1.5, halfway
    // between tables 1 and 2.
    return table != nullptr ? synth.getPlayedTablePosition() * (float) juce::jmax(0, table->getNumTables() - 1) : 0.0f;
}

void WavetableSynth::Voice::startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote(midiNoteNumber, velocity, s, pitchWheel);

    table = dynamic_cast<WavetableSound*>(s);

    // Treated as no sound at all, because calculateBlock() clamps to numTables - 1 and needs at
    // least one table.
    if (table != nullptr && table->getNumTables() == 0)
        table = nullptr;

    phase = 0.0;
    // Starts at the target, so a new note does not glide in from where the voice's last note
    // ended.
    tableIndex = getTargetTableIndex();

    // One cycle per table: the table is read at the note's frequency.
    const double size = table != nullptr ? (double) table->getSamplesPerTable() : 0.0;
    // Table samples to advance per output sample: note 69 (440 Hz) with 2048 samples per table at
    // 44100 Hz gives about 20.43. The lower limit of 1 avoids a division by zero while no sample
    // rate is set.
    baseUptimeDelta = juce::MidiMessage::getMidiNoteInHertz(juce::jlimit(0, 127, midiNoteNumber)) * size / juce::jmax(1.0, getSampleRate());
    uptimeDelta = baseUptimeDelta;
}

void WavetableSynth::Voice::resetVoice()
{
    table = nullptr;
    ModulatorSynthVoice::resetVoice();
}

void WavetableSynth::Voice::calculateBlock(int startSample, int numSamples)
{
    // The base cleared the range: a voice without tables stays silent.
    if (table == nullptr || numSamples <= 0)
        return;

    const int size = table->getSamplesPerTable();
    const int numTables = table->getNumTables();
    const float* left = table->getTableData(0);
    // A mono sound uses the same pointer twice; the loop compares the two and then copies the left
    // output instead of reading the tables again.
    const float* right = table->isStereo() ? table->getTableData(1) : left;
    const bool cubic = synth.isHighQuality();

    // The position glides to its new value over the block instead of jumping.
    const float target = getTargetTableIndex();
    // The step is added before each read, so the last sample lands on the target: from 1 to 2 over
    // 4 samples the indices are 1.25, 1.5, 1.75 and 2.
    const float indexStep = (target - tableIndex) / (float) numSamples;

    auto* pitchBuffer = owner->getPitchBuffer();
    // Pitch comes either as one value per sample or, when this pointer is null, as one constant
    // for the whole range.
    const float* pitchValues = pitchBuffer != nullptr ? pitchBuffer->getValuesFrom(startSample) : nullptr;
    const double constantPitch = pitchBuffer != nullptr ? (double) pitchBuffer->getConstantValue() : 1.0;
    const double delta = baseUptimeDelta * voicePitchValue;
    const double period = (double) size;

    float* outL = voiceBuffer.getWritePointer(0, startSample);
    float* outR = voiceBuffer.getWritePointer(1, startSample);
    float index = tableIndex;
    double p = phase;
    double travelled = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        index += indexStep;
        // Index 1.75 blends tables 1 and 2 with a fade of 0.75. On the last table t0 and t1 are
        // equal and the fade has no effect; the limits also catch rounding past either end.
        const int t0 = juce::jlimit(0, numTables - 1, (int) index);
        const int t1 = juce::jmin(t0 + 1, numTables - 1);
        const float fade = juce::jlimit(0.0f, 1.0f, index - (float) t0);

        const float* l0 = left + t0 * size;
        const float* l1 = left + t1 * size;
        const float a = readTable(l0, size, p, cubic);
        const float b = readTable(l1, size, p, cubic);
        outL[i] = a + fade * (b - a);

        if (right != left)
        {
            const float c = readTable(right + t0 * size, size, p, cubic);
            const float d = readTable(right + t1 * size, size, p, cubic);
            outR[i] = c + fade * (d - c);
        }
        else
            outR[i] = outL[i];

        const double step = delta * (pitchValues != nullptr ? (double) pitchValues[i] : constantPitch);
        travelled += step;
        p += step;

        // One subtraction is enough for steps up to a table length; larger ones need the
        // remainder: 5000 in a table of 2048 becomes 904.
        if (p >= period)
            p = p < 2.0 * period ? p - period : std::fmod(p, period);

        // Written as a negation so that not-a-number is caught along with negative values; either
        // would give an invalid read position.
        if (! (p >= 0.0))
            p = 0.0;
    }

    // Stored exactly, so rounding errors from the summed steps do not build up over blocks.
    tableIndex = target;
    phase = p;
    // The average step of this block, as pitch may vary within it. Unlike the phase, the uptime
    // below is not wrapped at the table length.
    uptimeDelta = travelled / (double) numSamples;
    voiceUptime += travelled;
}
} // namespace mivo
