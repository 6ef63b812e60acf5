#pragma once

#include "modules/core/Processor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mivo
{
/** Base of every constrainer; it carries nothing itself. */
struct BaseConstrainer
{
    virtual ~BaseConstrainer() = default;
};

/** The type menu of a factory as plain data: items with their ids and named sub-menus, in order.
    The interface turns it into a popup menu. */
struct FactoryTypeMenu
{
    struct Entry
    {
        int id = 0;
        juce::String name;
        bool isSubMenu = false;
        std::vector<Entry> subMenu;
    };

    void addItem(int id, const juce::String& name) { entries.push_back({ id, name, false, {} }); }
    void addSubMenu(const juce::String& name, FactoryTypeMenu&& sub) { entries.push_back({ 0, name, true, std::move(sub.entries) }); }

    std::vector<Entry> entries;
};

/** Knows the module types that may live in one chain and creates them by index or type name. */
class FactoryType
{
public:
    struct ProcessorEntry
    {
        ProcessorEntry() = default;
        ProcessorEntry(const juce::Identifier& t, const juce::String& n) : type(t), name(n) {}

        bool operator==(const ProcessorEntry& other) const { return type == other.type; }

        juce::Identifier type;
        juce::String name;
    };

    /** Narrows the types a factory offers. */
    class Constrainer : public BaseConstrainer
    {
    public:
        virtual bool allowType(const juce::Identifier& type) = 0;
        virtual juce::String getDescription() const = 0;
    };

    explicit FactoryType(Processor* owner);
    virtual ~FactoryType();

    /** One item per allowed type, ids from startId on; returns the id after the last one. */
    virtual int fillTypeMenu(FactoryTypeMenu& m, int startId);

    /** The module at the index of the full type list, or null for any other index. */
    virtual Processor* createProcessor(int typeIndex, const juce::String& id) = 0;

    /** The index in the full type list (the constrainer is not asked), -1 when absent. */
    virtual int getProcessorTypeIndex(const juce::Identifier& type) const;

    virtual int getNumProcessors();
    virtual bool allowType(const juce::Identifier& type);
    virtual juce::Array<ProcessorEntry> getAllowedTypes();

    /** With own = true the factory owns c (an earlier owned one is deleted unless it is c). */
    virtual void setConstrainer(Constrainer* c, bool ownConstrainer = true);
    Constrainer* getConstrainer() const noexcept { return constrainer; }
    Constrainer* getOwnedConstrainer() const noexcept { return ownedConstrainer.get(); }

    virtual const juce::Array<ProcessorEntry>& getTypeNames() const { return typeNames; }

    Processor* getOwner() const { return owner.get(); }

protected:
    juce::WeakReference<Processor> owner;
    std::unique_ptr<Constrainer> ownedConstrainer;
    Constrainer* constrainer = nullptr;
    bool lastCheckAllowed = false;
    juce::Array<ProcessorEntry> typeNames;
};

/** The module types of every family, in the catalogue's order, with the creators of the module
    classes that exist. A factory type offers only the types whose class is registered; the rest
    of the catalogue stays known by name (constrainers refuse by name) until its class lands. */
class ModuleCatalogue
{
public:
    enum Family
    {
        VoiceStartModulators = 0,
        EnvelopeModulators,
        TimeVariantModulators,
        MidiProcessors,
        Effects,
        SoundGenerators,
        numFamilies
    };

    struct CreateArgs
    {
        MainController* mc = nullptr;
        juce::String id;
        int numVoices = 1;
        int modulationMode = 0;
        Processor* owner = nullptr;
    };

    using Creator = std::function<Processor*(const CreateArgs&)>;

    /** A creator that needs no state: what the module's own registrations give. */
    using CreateFunction = Processor* (*)(const CreateArgs&);

    struct Slot
    {
        juce::Identifier type;
        juce::String name;
        Creator create;
        bool builtInScript = false; // the MIDI family's "Hardcoded Scripts" group
    };

    /** Fills the catalogue slot of the type or, for a type outside the catalogue, appends it.
        A second registration of a type replaces its creator. */
    static void registerType(Family f, const juce::Identifier& type, const juce::String& name, Creator c);

    /** The same for the module classes' own registrations, which run when the module loads: the
        texts (which must outlive the registration, as literals do) become the slot's identifier and
        name only when a family's list is first asked for. */
    static void registerType(Family f, const char* type, const char* name, CreateFunction c);
    static void registerType(Family f, const juce::Identifier& type, const char* name, CreateFunction c);

    /** Forgets a registration (the catalogue slot stays, without creator). */
    static void unregisterType(Family f, const juce::Identifier& type);

    /** The registered types of the family, in catalogue order. */
    static juce::Array<Slot> getRegisteredTypes(Family f);

    using SlotList = juce::Array<Slot>;

    /** The same list, one copy for every caller until a registration of the family changes
        (each of a plug-in's many factories would otherwise copy it). Never changes once handed out. */
    static std::shared_ptr<const SlotList> getSharedRegisteredTypes(Family f);

    /** Every type the catalogue knows for the family, registered or not. */
    static juce::Array<FactoryType::ProcessorEntry> getKnownTypes(Family f);

    /** Catalogue types whose class is not registered. */
    static juce::StringArray getMissingTypes(Family f);

    /** Registers T under a type for the life of this object. */
    struct ScopedRegistration
    {
        ScopedRegistration(Family f, const juce::Identifier& t, const juce::String& n, Creator c) : family(f), type(t)
        {
            registerType(f, t, n, std::move(c));
        }
        ~ScopedRegistration() { unregisterType(family, type); }

        Family family;
        juce::Identifier type;
    };
};

/** A factory over one catalogue family. */
class CatalogueFactoryType : public FactoryType
{
public:
    CatalogueFactoryType(ModuleCatalogue::Family f, Processor* owner, int numVoices, int modulationMode = 0);

    Processor* createProcessor(int typeIndex, const juce::String& id) override;

    /** The slots' types and names, listed on first use: most factories of a module tree (one per
        modulation chain) are never asked. */
    const juce::Array<ProcessorEntry>& getTypeNames() const override;

    ModuleCatalogue::Family getFamily() const noexcept { return family; }

protected:
    /** Last step of creation; the MIDI factory sets the owner synth here. */
    virtual void initialiseCreated(Processor*) {}

    const ModuleCatalogue::Family family;
    const int numVoices;
    const int modulationMode;
    /** Set in the constructors only: the type list is made from it later. */
    std::shared_ptr<const ModuleCatalogue::SlotList> slots;

private:
    mutable std::once_flag typeNamesListed;
};

class VoiceStartModulatorFactoryType : public CatalogueFactoryType
{
public:
    VoiceStartModulatorFactoryType(int numVoices, int mode, Processor* owner)
        : CatalogueFactoryType(ModuleCatalogue::VoiceStartModulators, owner, numVoices, mode) {}
};

class EnvelopeModulatorFactoryType : public CatalogueFactoryType
{
public:
    EnvelopeModulatorFactoryType(int numVoices, int mode, Processor* owner)
        : CatalogueFactoryType(ModuleCatalogue::EnvelopeModulators, owner, numVoices, mode) {}
};

class TimeVariantModulatorFactoryType : public CatalogueFactoryType
{
public:
    TimeVariantModulatorFactoryType(int mode, Processor* owner)
        : CatalogueFactoryType(ModuleCatalogue::TimeVariantModulators, owner, 1, mode) {}
};

/** Voice-start, time-variant and envelope modulators in one list. */
class ModulatorChainFactoryType : public FactoryType
{
public:
    ModulatorChainFactoryType(int numVoices, int mode, Processor* owner);
    ~ModulatorChainFactoryType() override;

    int fillTypeMenu(FactoryTypeMenu& m, int startId) override;
    Processor* createProcessor(int typeIndex, const juce::String& id) override;
    void setConstrainer(Constrainer* c, bool ownConstrainer = true) override;
    const juce::Array<ProcessorEntry>& getTypeNames() const override;

private:
    /** Every modulation chain has one of these, and most are never offered a type (or get
        another factory at once): the family factories and the list are made on first use. */
    void createFamilyFactories() const;

    const int numVoices;
    const int modulationMode;
    mutable std::once_flag familyFactoriesCreated;
    mutable std::atomic<bool> hasFamilyFactories { false };
    mutable std::unique_ptr<VoiceStartModulatorFactoryType> voiceStartFactory;
    mutable std::unique_ptr<TimeVariantModulatorFactoryType> timeVariantFactory;
    mutable std::unique_ptr<EnvelopeModulatorFactoryType> envelopeFactory;
};

/** MIDI processors: the own types, then the built-in script processors in a submenu. */
class MidiProcessorFactoryType : public CatalogueFactoryType
{
public:
    explicit MidiProcessorFactoryType(Processor* owner);

    int fillTypeMenu(FactoryTypeMenu& m, int startId) override;

protected:
    void initialiseCreated(Processor* p) override;
};

class EffectProcessorChainFactoryType : public CatalogueFactoryType
{
public:
    EffectProcessorChainFactoryType(int numVoices, Processor* owner)
        : CatalogueFactoryType(ModuleCatalogue::Effects, owner, numVoices) {}
};

class ModulatorSynthChainFactoryType : public CatalogueFactoryType
{
public:
    ModulatorSynthChainFactoryType(int numVoices, Processor* owner)
        : CatalogueFactoryType(ModuleCatalogue::SoundGenerators, owner, numVoices) {}
};

// Constrainers ---------------------------------------------------------------------------

class NoGlobalsConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType(const juce::Identifier&) override { return true; }
    juce::String getDescription() const override { return "No global modulators"; }
};

class NoGlobalEnvelopeConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType(const juce::Identifier& type) override { return ! type.toString().startsWith("GlobalEnvelope"); }
    juce::String getDescription() const override { return "No global modulators"; }
};

/** Refuses the container types. */
class SynthGroupConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType(const juce::Identifier& type) override;
    juce::String getDescription() const override { return "No container modules"; }
};

class SynthGroupFXConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType(const juce::Identifier& type) override
    {
        return type.toString().toLowerCase().contains("poly") || type == MIVO_STATIC_ID("StereoFX");
    }
    juce::String getDescription() const override { return "Only Polyphonic FX"; }
};

/** Refuses the modules that need the voices' MIDI input: the envelopes, the voice-start
    modulators and three effects. Every root chain has one, and the list it refuses by is one for
    the process, made when a type is first asked about. */
class NoMidiInputConstrainer : public FactoryType::Constrainer
{
public:
    bool allowType(const juce::Identifier& type) override;
    juce::String getDescription() const override { return "No voice modulators"; }
};
} // namespace mivo
