#include "modules/core/FactoryType.h"

#include "modules/core/MidiProcessor.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mivo
{
// FactoryType ------------------------------------------------------------------------------

FactoryType::FactoryType(Processor* o) : owner(o)
{
}

FactoryType::~FactoryType()
{
    constrainer = nullptr;
    ownedConstrainer.reset();
}

int FactoryType::fillTypeMenu(FactoryTypeMenu& m, int startId)
{
    const auto allowed = getAllowedTypes();

    for (int i = 0; i < allowed.size(); ++i)
        m.addItem(startId + i, allowed[i].name);

    return startId + allowed.size();
}

int FactoryType::getProcessorTypeIndex(const juce::Identifier& type) const
{
    const auto& names = getTypeNames();

    for (int i = 0; i < names.size(); ++i)
        if (names.getReference(i).type == type)
            return i;

    return -1;
}

int FactoryType::getNumProcessors()
{
    return getAllowedTypes().size();
}

bool FactoryType::allowType(const juce::Identifier& type)
{
    if (constrainer != nullptr && ! constrainer->allowType(type))
        return false;

    lastCheckAllowed = getTypeNames().contains({ type, {} });
    return lastCheckAllowed;
}

juce::Array<FactoryType::ProcessorEntry> FactoryType::getAllowedTypes()
{
    juce::Array<ProcessorEntry> result;

    for (const auto& e : getTypeNames())
    {
        if (allowType(e.type))
            result.add(e);

        lastCheckAllowed = false;
    }

    return result;
}

void FactoryType::setConstrainer(Constrainer* c, bool ownConstrainer)
{
    constrainer = c;

    if (ownConstrainer && c != ownedConstrainer.get())
        ownedConstrainer.reset(c);
}

// ModuleCatalogue --------------------------------------------------------------------------

namespace
{
using Entry = std::pair<const char*, const char*>;

const std::vector<Entry>& getCatalogueList(ModuleCatalogue::Family f)
{
    static const std::vector<Entry> voiceStart {
        { "Constant", "Constant" },
        { "Velocity", "Velocity Modulator" },
        { "KeyNumber", "Notenumber Modulator" },
        { "Random", "Random Modulator" },
        { "GlobalVoiceStartModulator", "Global Voice Start Modulator" },
        { "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator" },
        { "ArrayModulator", "Array Modulator" },
        { "ScriptVoiceStartModulator", "Script Voice Start Modulator" },
    };

    static const std::vector<Entry> envelopes {
        { "SimpleEnvelope", "Simple Envelope" },
        { "AHDSR", "AHDSR Envelope" },
        { "TableEnvelope", "Table Envelope" },
        { "ScriptEnvelopeModulator", "Script Envelope Modulator" },
        { "MPEModulator", "MPE Modulator" },
        { "ScriptnodeVoiceKiller", "Scriptnode Voice Killer" },
        { "GlobalEnvelopeModulator", "Global Envelope Modulator" },
    };

    static const std::vector<Entry> timeVariant {
        { "LFO", "LFO Modulator" },
        { "MidiController", "Midi Controller" },
        { "PitchWheel", "Pitch Wheel Modulator" },
        { "MacroModulator", "Macro Control Modulator" },
        { "GlobalTimeVariantModulator", "Global Time Variant Modulator" },
        { "ScriptTimeVariantModulator", "Script Time Variant Modulator" },
        { "Hardcoded Timevariant Modulator", "HardcodedTimeVariantModulator" },
    };

    static const std::vector<Entry> midi {
        { "ScriptProcessor", "Script Processor" },
        { "Transposer", "Transposer" },
        { "MidiPlayer", "MIDI Player" },
        { "ChokeGroupProcessor", "Choke Group Processor" },
        { "LegatoWithRetrigger", "Legato with Retrigger" },
        { "CCSwapper", "CC Swapper" },
        { "ReleaseTrigger", "Release Trigger" },
        { "CC2Note", "MIDI CC to Note Generator" },
        { "ChannelFilter", "MIDI Channel Filter" },
        { "ChannelSetter", "MIDI Channel Setter" },
        { "MidiMuter", "MidiMuter" },
        { "Arpeggiator", "Arpeggiator" },
    };

    static const std::vector<Entry> effects {
        { "PolyphonicFilter", "Filter" },
        { "HarmonicFilter", "Harmonic Filter" },
        { "HarmonicFilterMono", "Harmonic Filter Monophonic" },
        { "CurveEq", "Parametriq EQ" },
        { "StereoFX", "Stereo FX" },
        { "SimpleReverb", "Simple Reverb" },
        { "SimpleGain", "Simple Gain" },
        { "Convolution", "Convolution Reverb" },
        { "Delay", "Delay" },
        { "Limiter", "Limiter" },
        { "Degrade", "Degrade" },
        { "Chorus", "Chorus" },
        { "PhaseFX", "Phase FX" },
        { "RouteFX", "Routing Matrix" },
        { "SendFX", "Send Effect" },
        { "Saturator", "Saturator" },
        { "ScriptFX", "Script FX" },
        { "PolyScriptFX", "Polyphonic Script FX" },
        { "SlotFX", "Effect Slot" },
        { "EmptyFX", "Empty" },
        { "Dynamics", "Dynamics" },
        { "Analyser", "Analyser" },
        { "ShapeFX", "Shape FX" },
        { "PolyshapeFX", "Polyshape FX" },
        { "Hardcoded Master FX", "HardcodedMasterFX" },
        { "HardcodedPolyphonicFX", "Hardcoded Polyphonic FX" },
        { "MidiMetronome", "MidiMetronome" },
    };

    static const std::vector<Entry> synths {
        { "StreamingSampler", "Sampler" },
        { "SineSynth", "Sine Wave Generator" },
        { "SynthChain", "Container" },
        { "GlobalModulatorContainer", "Global Modulator Container" },
        { "WaveSynth", "Waveform Generator" },
        { "Noise", "Noise Generator" },
        { "WavetableSynth", "Wavetable Synthesiser" },
        { "AudioLooper", "Audio Loop Player" },
        { "SynthGroup", "Syntesizer Group" },
        { "ScriptSynth", "Scriptnode Syntesiser" },
        { "MacroModulationSource", "Macro Modulation Source" },
        { "SendContainer", "Send Container" },
        { "SilentSynth", "Silent Synth" },
    };

    static const std::vector<Entry> none;

    switch (f)
    {
        case ModuleCatalogue::VoiceStartModulators: return voiceStart;
        case ModuleCatalogue::EnvelopeModulators: return envelopes;
        case ModuleCatalogue::TimeVariantModulators: return timeVariant;
        case ModuleCatalogue::MidiProcessors: return midi;
        case ModuleCatalogue::Effects: return effects;
        case ModuleCatalogue::SoundGenerators: return synths;
        default: return none;
    }
}

// The first four MIDI entries are the factory's own; the rest are the built-in script processors.
constexpr int numOwnMidiTypes = 4;

/** A catalogue slot or a type registered outside the catalogue. Types registered by text (the
    module's own, when it loads) get their identifier and name string only when a list of the
    family is made: a registration then costs no pool search and no allocation. */
struct Registration
{
    juce::Identifier type;          // null until listed for a type known only by its text
    const char* typeText = nullptr; // the catalogue's text, or the text a type was registered by
    juce::String name;              // the name of a type registered outside the catalogue by a string
    const char* nameText = nullptr; // the catalogue's name, or one registered as text
    ModuleCatalogue::CreateFunction function = nullptr;
    ModuleCatalogue::Creator creator;
    bool builtInScript = false;

    bool isRegistered() const noexcept { return function != nullptr || creator != nullptr; }

    bool hasType(const char* text) const noexcept
    {
        // A family's slots are searched at every registration: most differ in the first byte.
        const char* own = typeText != nullptr ? typeText : type.getCharPointer().getAddress();
        return own[0] == text[0] && std::strcmp(own, text) == 0;
    }
};

struct CatalogueState
{
    CatalogueState()
    {
        for (int f = 0; f < ModuleCatalogue::numFamilies; ++f)
        {
            const auto& known = getCatalogueList(ModuleCatalogue::Family(f));
            slots[f].resize(known.size());

            for (size_t i = 0; i < known.size(); ++i)
            {
                auto& s = slots[f][i];
                s.typeText = known[i].first;
                s.nameText = known[i].second;
                s.builtInScript = f == ModuleCatalogue::MidiProcessors && (int) i >= numOwnMidiTypes;
            }

            numKnown[f] = (int) known.size();
        }
    }

    std::mutex lock;
    std::vector<Registration> slots[ModuleCatalogue::numFamilies];
    int numKnown[ModuleCatalogue::numFamilies] {};

    // The registered slots as handed out; dropped when a registration of the family changes.
    std::shared_ptr<const ModuleCatalogue::SlotList> registered[ModuleCatalogue::numFamilies];
};

CatalogueState& getCatalogue()
{
    static CatalogueState state;
    return state;
}

bool isValidFamily(ModuleCatalogue::Family f)
{
    return f >= 0 && f < ModuleCatalogue::numFamilies;
}

/** Fills the slot of the type or appends it; a slot that has one keeps its name. */
void addRegistration(ModuleCatalogue::Family f, Registration r)
{
    if (! isValidFamily(f))
        return;

    auto& cat = getCatalogue();
    std::lock_guard<std::mutex> sl(cat.lock);
    cat.registered[f].reset();

    const char* text = r.typeText != nullptr ? r.typeText : r.type.getCharPointer().getAddress();

    for (auto& s : cat.slots[f])
    {
        if (s.hasType(text))
        {
            if (r.type.isValid())
                s.type = r.type;

            s.function = r.function;
            s.creator = std::move(r.creator);
            return;
        }
    }

    cat.slots[f].push_back(std::move(r));
}
} // namespace

void ModuleCatalogue::registerType(Family f, const juce::Identifier& type, const juce::String& name, Creator c)
{
    if (! type.isValid())
        return;

    Registration r;
    r.type = type;
    r.name = name;
    r.creator = std::move(c);
    addRegistration(f, std::move(r));
}

void ModuleCatalogue::registerType(Family f, const char* type, const char* name, CreateFunction c)
{
    if (type == nullptr || *type == 0)
        return;

    Registration r;
    r.typeText = type;
    r.nameText = name;
    r.function = c;
    addRegistration(f, std::move(r));
}

void ModuleCatalogue::registerType(Family f, const juce::Identifier& type, const char* name, CreateFunction c)
{
    if (! type.isValid())
        return;

    Registration r;
    r.type = type;
    r.nameText = name;
    r.function = c;
    addRegistration(f, std::move(r));
}

void ModuleCatalogue::unregisterType(Family f, const juce::Identifier& type)
{
    if (! isValidFamily(f) || ! type.isValid())
        return;

    auto& cat = getCatalogue();
    std::lock_guard<std::mutex> sl(cat.lock);
    cat.registered[f].reset();
    auto& list = cat.slots[f];

    for (size_t i = 0; i < list.size(); ++i)
    {
        if (! list[i].hasType(type.getCharPointer().getAddress()))
            continue;

        if ((int) i < cat.numKnown[f])
        {
            list[i].function = nullptr;
            list[i].creator = nullptr;
        }
        else
        {
            list.erase(list.begin() + (std::ptrdiff_t) i);
        }

        return;
    }
}

namespace
{
/** The registered slots of a valid family; the caller holds the catalogue's lock. */
ModuleCatalogue::SlotList collectRegistered(CatalogueState& cat, ModuleCatalogue::Family f)
{
    ModuleCatalogue::SlotList result;

    for (auto& s : cat.slots[f])
    {
        if (! s.isRegistered())
            continue;

        // Made once: the slot keeps the identifier for every later list.
        if (s.type.isNull())
            s.type = IdentifierTable::get(s.typeText);

        ModuleCatalogue::Slot slot;
        slot.type = s.type;
        slot.name = s.nameText != nullptr ? juce::String(juce::CharPointer_UTF8(s.nameText)) : s.name;
        slot.create = s.function != nullptr ? ModuleCatalogue::Creator(s.function) : s.creator;
        slot.builtInScript = s.builtInScript;
        result.add(std::move(slot));
    }

    return result;
}
} // namespace

juce::Array<ModuleCatalogue::Slot> ModuleCatalogue::getRegisteredTypes(Family f)
{
    if (! isValidFamily(f))
        return {};

    auto& cat = getCatalogue();
    std::lock_guard<std::mutex> sl(cat.lock);
    return collectRegistered(cat, f);
}

std::shared_ptr<const ModuleCatalogue::SlotList> ModuleCatalogue::getSharedRegisteredTypes(Family f)
{
    if (! isValidFamily(f))
        return std::make_shared<const SlotList>();

    auto& cat = getCatalogue();
    std::lock_guard<std::mutex> sl(cat.lock);

    if (cat.registered[f] == nullptr)
        cat.registered[f] = std::make_shared<const SlotList>(collectRegistered(cat, f));

    return cat.registered[f];
}

juce::Array<FactoryType::ProcessorEntry> ModuleCatalogue::getKnownTypes(Family f)
{
    juce::Array<FactoryType::ProcessorEntry> result;

    if (! isValidFamily(f))
        return result;

    for (const auto& e : getCatalogueList(f))
        result.add({ IdentifierTable::get(e.first), e.second });

    return result;
}

juce::StringArray ModuleCatalogue::getMissingTypes(Family f)
{
    juce::StringArray result;

    if (! isValidFamily(f))
        return result;

    auto& cat = getCatalogue();
    std::lock_guard<std::mutex> sl(cat.lock);

    const auto& known = getCatalogueList(f);

    for (int i = 0; i < cat.numKnown[f]; ++i)
        if (! cat.slots[f][(size_t) i].isRegistered())
            result.add(known[(size_t) i].first);

    return result;
}

// CatalogueFactoryType ---------------------------------------------------------------------

CatalogueFactoryType::CatalogueFactoryType(ModuleCatalogue::Family f, Processor* o, int voices, int mode)
    : FactoryType(o), family(f), numVoices(voices), modulationMode(mode)
{
    slots = ModuleCatalogue::getSharedRegisteredTypes(f);
}

const juce::Array<FactoryType::ProcessorEntry>& CatalogueFactoryType::getTypeNames() const
{
    std::call_once(typeNamesListed, [this] {
        auto& names = const_cast<CatalogueFactoryType&>(*this).typeNames;
        names.ensureStorageAllocated(slots->size());

        for (const auto& s : *slots)
            names.add({ s.type, s.name });
    });

    return typeNames;
}

Processor* CatalogueFactoryType::createProcessor(int typeIndex, const juce::String& id)
{
    if (! juce::isPositiveAndBelow(typeIndex, slots->size()))
        return nullptr;

    auto o = owner.get();

    ModuleCatalogue::CreateArgs args;
    args.mc = o != nullptr ? o->getMainController() : nullptr;
    args.id = id;
    args.numVoices = numVoices;
    args.modulationMode = modulationMode;
    args.owner = o;

    auto p = slots->getReference(typeIndex).create(args);

    if (p != nullptr)
        initialiseCreated(p);

    return p;
}

// ModulatorChainFactoryType ----------------------------------------------------------------

ModulatorChainFactoryType::ModulatorChainFactoryType(int voices, int mode, Processor* o)
    : FactoryType(o), numVoices(voices), modulationMode(mode)
{
}

ModulatorChainFactoryType::~ModulatorChainFactoryType()
{
    envelopeFactory.reset();
    timeVariantFactory.reset();
    voiceStartFactory.reset();
}

void ModulatorChainFactoryType::createFamilyFactories() const
{
    std::call_once(familyFactoriesCreated, [this] {
        auto& self = const_cast<ModulatorChainFactoryType&>(*this);
        auto o = owner.get();

        voiceStartFactory = std::make_unique<VoiceStartModulatorFactoryType>(numVoices, modulationMode, o);
        timeVariantFactory = std::make_unique<TimeVariantModulatorFactoryType>(modulationMode, o);
        envelopeFactory = std::make_unique<EnvelopeModulatorFactoryType>(numVoices, modulationMode, o);

        // The full list, as the family factories offer it before any constrainer.
        self.typeNames.addArray(voiceStartFactory->getAllowedTypes());
        self.typeNames.addArray(timeVariantFactory->getAllowedTypes());
        self.typeNames.addArray(envelopeFactory->getAllowedTypes());

        hasFamilyFactories.store(true);

        if (auto* c = constrainer)
            for (FactoryType* f : { (FactoryType*) voiceStartFactory.get(), (FactoryType*) timeVariantFactory.get(),
                                    (FactoryType*) envelopeFactory.get() })
                f->setConstrainer(c, false);
    });
}

const juce::Array<FactoryType::ProcessorEntry>& ModulatorChainFactoryType::getTypeNames() const
{
    createFamilyFactories();
    return typeNames;
}

int ModulatorChainFactoryType::fillTypeMenu(FactoryTypeMenu& m, int startId)
{
    createFamilyFactories();

    FactoryTypeMenu voiceStart, timeVariant, envelopes;
    int id = voiceStartFactory->fillTypeMenu(voiceStart, startId);
    id = timeVariantFactory->fillTypeMenu(timeVariant, id);
    id = envelopeFactory->fillTypeMenu(envelopes, id);

    m.addSubMenu("VoiceStart", std::move(voiceStart));
    m.addSubMenu("TimeVariant", std::move(timeVariant));
    m.addSubMenu("Envelopes", std::move(envelopes));
    return id;
}

Processor* ModulatorChainFactoryType::createProcessor(int typeIndex, const juce::String& id)
{
    createFamilyFactories();

    if (! juce::isPositiveAndBelow(typeIndex, typeNames.size()))
        return nullptr;

    const auto type = typeNames.getReference(typeIndex).type;

    for (FactoryType* f : { (FactoryType*) voiceStartFactory.get(), (FactoryType*) timeVariantFactory.get(),
                            (FactoryType*) envelopeFactory.get() })
    {
        const int index = f->getProcessorTypeIndex(type);

        if (index != -1)
            return f->createProcessor(index, id);
    }

    return nullptr;
}

void ModulatorChainFactoryType::setConstrainer(Constrainer* c, bool ownConstrainer)
{
    FactoryType::setConstrainer(c, ownConstrainer);

    // Family factories made later take the constrainer when they are made.
    if (! hasFamilyFactories.load())
        return;

    voiceStartFactory->setConstrainer(c, false);
    timeVariantFactory->setConstrainer(c, false);
    envelopeFactory->setConstrainer(c, false);
}

// MidiProcessorFactoryType -----------------------------------------------------------------

MidiProcessorFactoryType::MidiProcessorFactoryType(Processor* o)
    : CatalogueFactoryType(ModuleCatalogue::MidiProcessors, o, 1)
{
    // The own types come first, then the built-in script processors, whatever order they registered in.
    const auto ownTypesFirst = [](const ModuleCatalogue::Slot& a, const ModuleCatalogue::Slot& b)
    {
        return ! a.builtInScript && b.builtInScript;
    };

    if (! std::is_sorted(slots->begin(), slots->end(), ownTypesFirst))
    {
        auto sorted = *slots;
        std::stable_sort(sorted.begin(), sorted.end(), ownTypesFirst);
        slots = std::make_shared<const ModuleCatalogue::SlotList>(std::move(sorted));
    }
}

int MidiProcessorFactoryType::fillTypeMenu(FactoryTypeMenu& m, int startId)
{
    const auto allowed = getAllowedTypes();
    int id = startId;
    FactoryTypeMenu builtIn;

    for (const auto& e : allowed)
    {
        bool isBuiltIn = false;

        for (const auto& s : *slots)
            if (s.type == e.type)
                isBuiltIn = s.builtInScript;

        if (isBuiltIn)
            builtIn.addItem(id++, e.name);
        else
            m.addItem(id++, e.name);
    }

    m.addSubMenu("Hardcoded Scripts", std::move(builtIn));
    return id;
}

void MidiProcessorFactoryType::initialiseCreated(Processor* p)
{
    if (auto mp = dynamic_cast<MidiProcessor*>(p))
        mp->setOwnerSynth(dynamic_cast<SoundGeneratorSeam*>(owner.get()));
}

// Constrainers -----------------------------------------------------------------------------

namespace
{
bool isAmong(const std::vector<juce::Identifier>& list, const juce::Identifier& type)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}
} // namespace

bool SynthGroupConstrainer::allowType(const juce::Identifier& type)
{
    return ! isAmong(MIVO_STATIC_ID_LIST("SynthChain", "GlobalModulatorContainer", "SynthGroup"), type);
}

bool NoMidiInputConstrainer::allowType(const juce::Identifier& type)
{
    static const std::vector<juce::Identifier> forbidden = [] {
        auto ids = identifiersFromTable({ "HarmonicFilter", "StereoFX", "PolyshapeFX" });

        for (auto f : { ModuleCatalogue::EnvelopeModulators, ModuleCatalogue::VoiceStartModulators })
            for (const auto& e : getCatalogueList(f))
                ids.push_back(IdentifierTable::get(e.first));

        return ids;
    }();

    return ! isAmong(forbidden, type);
}
} // namespace mivo
