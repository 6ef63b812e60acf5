/*
 * Checks the catalogue of module types, the factories that offer and create them, and the
 * constrainers that narrow the offer. The catalogue is shared by all tests in the process, so a
 * test that registers a type also takes it out again, mostly through a scoped registration. A
 * catalogue factory keeps the list it was made with, so the order of registering and making a
 * factory matters. Lookup by name and creation use the full list, while counts and menus follow
 * the constrainer. The last tests walk the families and put every registered module through state
 * restores and attribute changes.
 */
#include <gtest/gtest.h>

#include "modules/ModuleTestHelpers.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Reduces a list to its type names in order, so two lists can be compared at once and a failure
// prints readable text.
juce::StringArray typesOf(const juce::Array<FactoryType::ProcessorEntry>& list)
{
    juce::StringArray s;
    for (const auto& e : list)
        s.add(e.type.toString());
    return s;
}

/** Only the test modules: the real effect classes register themselves as well. */
juce::StringArray testTypesOf(const juce::Array<FactoryType::ProcessorEntry>& list)
{
    juce::StringArray s;
    for (const auto& e : list)
        if (e.type.toString().startsWith("Test"))
            s.add(e.type.toString());
    return s;
}

/** What the catalogue's tests create every registered module with. */
ModuleCatalogue::CreateArgs catalogueArgs(ModuleTestController& mc)
{
    // The arguments hold pointers into mc, so neither they nor the modules made from them may
    // outlive it.
    ModuleCatalogue::CreateArgs args;
    args.mc = &mc;
    args.id = "Module";
    args.numVoices = 2;
    args.owner = &mc.root;
    return args;
}

// Reports its own destruction through the counter, so a test can see whether a factory kept or
// deleted it.
struct CountingConstrainer : public FactoryType::Constrainer
{
    explicit CountingConstrainer(int& deaths) : numDeaths(deaths) {}
    ~CountingConstrainer() override { ++numDeaths; }
    bool allowType(const juce::Identifier& t) override
    {
        // Of the three test effects this lets TestGain and TestVoiceFx through, which is where the
        // count of two in the constrainer test comes from.
        return t.toString().startsWith("Test") && t != juce::Identifier("TestMonoFx");
    }
    juce::String getDescription() const override { return "No mono"; }
    int& numDeaths;
};
} // namespace

// The final sum holds only while no extra effect is registered: such a type would be counted as
// registered without being one of the 27 in the catalogue.
TEST(Factories, TheCatalogueKnowsEveryFamilyInOrder)
{
    using C = ModuleCatalogue;
    EXPECT_EQ(C::getKnownTypes(C::VoiceStartModulators).size(), 8);
    EXPECT_EQ(C::getKnownTypes(C::EnvelopeModulators).size(), 7);
    EXPECT_EQ(C::getKnownTypes(C::TimeVariantModulators).size(), 7);
    EXPECT_EQ(C::getKnownTypes(C::MidiProcessors).size(), 12);
    EXPECT_EQ(C::getKnownTypes(C::SoundGenerators).size(), 13);

    const auto effects = C::getKnownTypes(C::Effects);
    ASSERT_EQ(effects.size(), 27);
    // Type and display name are separate texts: the type has spaces here, the name has none.
    // Lookups go by the type, so the two can't be swapped.
    EXPECT_EQ(effects[24].type.toString(), "Hardcoded Master FX");
    EXPECT_EQ(effects[24].name, "HardcodedMasterFX");
    EXPECT_EQ(C::getKnownTypes(C::TimeVariantModulators)[6].type.toString(), "Hardcoded Timevariant Modulator");

    // Every catalogue type is either registered by its class or missing.
    EXPECT_EQ(C::getMissingTypes(C::Effects).size() + C::getRegisteredTypes(C::Effects).size(), 27);
}

TEST(Factories, AMissingCatalogueTypeRegisteredLaterTakesItsSlotAndNameAndLeavesThemWhenItGoes)
{
    using C = ModuleCatalogue;
    // numFamilies doubles as "none found". The loop stops at the first family that lacks a class,
    // and if the value is still unchanged afterwards the test is skipped.
    auto family = C::numFamilies;

    for (int f = 0; f < C::numFamilies && family == C::numFamilies; ++f)
        if (! C::getMissingTypes((C::Family) f).isEmpty())
            family = (C::Family) f;

    if (family == C::numFamilies)
        GTEST_SKIP() << "every type of the catalogue has its class";

    const auto missing = C::getMissingTypes(family);
    const auto known = C::getKnownTypes(family);
    // Gives the position in the full catalogue, or -1 for a type outside it. It refers to known,
    // which must stay alive as long as the lambda is used.
    const auto catalogueIndexOf = [&known](const juce::String& type) {
        for (int i = 0; i < known.size(); ++i)
            if (known[i].type.toString() == type)
                return i;

        return -1;
    };

    // Taking the middle entry makes it likelier that the type has to be slotted in between others
    // instead of being appended; with 5 missing types it is index 2, with 1 it is index 0.
    const auto type = missing[missing.size() / 2];
    ASSERT_GE(catalogueIndexOf(type), 0);

    {
        // The name differs from the catalogue's on purpose, so the check on slot.name shows which
        // of the two wins. The registration ends with this block, which the last check of the test
        // depends on.
        C::ScopedRegistration registration { family, juce::Identifier(type), "Another Name",
                                             [](const C::CreateArgs& a) { return new Processor(a.mc, a.id, 1); } };

        EXPECT_FALSE(C::getMissingTypes(family).contains(type));

        // In catalogue order, under the catalogue's display name.
        const auto registered = C::getRegisteredTypes(family);
        // Starting at -1 lets catalogue index 0 pass the first comparison. As the comparison is
        // strict, a type listed twice fails as well as one out of order.
        int previous = -1, found = 0;

        for (const auto& slot : registered)
        {
            const int index = catalogueIndexOf(slot.type.toString());

            if (index < 0)
                continue; // a type outside the catalogue comes after its types

            EXPECT_GT(index, previous) << slot.type.toString();
            previous = index;

            if (slot.type.toString() == type)
            {
                EXPECT_EQ(slot.name, known[catalogueIndexOf(type)].name);
                ++found;
            }
        }

        // Guards against the loop passing without having met the type at all, as the name is only
        // compared when it turns up.
        EXPECT_EQ(found, 1);
    }

    // Compares the whole list, so the type must return to its old place among the missing ones,
    // not just be present.
    EXPECT_EQ(C::getMissingTypes(family), missing);
}

TEST(Factories, RegisteredTypesAreCreatedByNameWithTheOwnersController)
{
    // Declared before mc, so the test types are registered before the controller's chains and
    // their factories exist, and go only after these are destroyed.
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    auto f = mc.root.chains.fxChain.getFactoryType();
    ASSERT_NE(f, nullptr);

    // Types outside the catalogue come after the catalogue's registered ones.
    EXPECT_EQ(testTypesOf(f->getTypeNames()), juce::StringArray({ "TestGain", "TestVoiceFx", "TestMonoFx" }));
    EXPECT_EQ(f->getProcessorTypeIndex("TestMonoFx"), f->getTypeNames().size() - 1);

    // A type the catalogue knows but whose class is not registered is not offered.
    if (const auto missing = ModuleCatalogue::getMissingTypes(ModuleCatalogue::Effects); ! missing.isEmpty())
        EXPECT_EQ(f->getProcessorTypeIndex(missing[0]), -1);

    // -1 is also what a failed lookup returns, so its result can be passed straight on and gives
    // null instead of a module. The next line tries the first index past the end.
    EXPECT_EQ(f->createProcessor(-1, "x"), nullptr);
    EXPECT_EQ(f->createProcessor(f->getTypeNames().size(), "x"), nullptr);

    // The factory returns a raw pointer that the caller owns, hence the unique_ptr around each
    // created module.
    std::unique_ptr<Processor> voice(f->createProcessor(f->getProcessorTypeIndex("TestVoiceFx"), "V"));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getId(), "V");
    EXPECT_EQ(voice->getMainController(), &mc);
    EXPECT_EQ(voice->getVoiceAmount(), 4); // the chain's voice count

    // Created MIDI processors belong to the factory owner's sound generator.
    auto mf = mc.root.chains.midiChain.getFactoryType();
    std::unique_ptr<Processor> t(mf->createProcessor(mf->getProcessorTypeIndex("TestTranspose"), "T"));
    ASSERT_NE(dynamic_cast<MidiProcessor*>(t.get()), nullptr);
    // The cast turns the root into the same base pointer type that getOwnerSynth returns, so both
    // sides compare as the same kind of address.
    EXPECT_EQ(dynamic_cast<MidiProcessor*>(t.get())->getOwnerSynth(), static_cast<SoundGeneratorSeam*>(&mc.root));
}

TEST(Factories, FactoriesShareTheirFamilysListUntilARegistrationChangesIt)
{
    using C = ModuleCatalogue;
    ModuleTestController mc;

    const auto shared = C::getSharedRegisteredTypes(C::Effects);
    // Compares the handles, not the contents: with no registration in between, both calls must
    // give the very same list object.
    EXPECT_EQ(C::getSharedRegisteredTypes(C::Effects), shared);

    // An independent copy of the starting state. Its size is the yardstick for the checks during
    // and after the registration.
    const auto copied = C::getRegisteredTypes(C::Effects);
    ASSERT_EQ(shared->size(), copied.size());

    for (int i = 0; i < copied.size(); ++i)
        EXPECT_EQ(shared->getReference(i).type, copied.getReference(i).type);

    // Three factories cover the three moments: before is made without the type, during while it is
    // registered, and after once it is gone.
    CatalogueFactoryType before(C::Effects, &mc.root, 1);
    // Declared outside the block so that it outlives the registration and can still create the
    // type from its own list.
    std::unique_ptr<CatalogueFactoryType> during;

    {
        C::ScopedRegistration added { C::Effects, "TestShared", "Shared",
                                      [](const C::CreateArgs& a) { return new TestGain(a.mc, a.id); } };

        // The handed-out list is left as it was; later callers get one with the new type.
        EXPECT_EQ(shared->size(), copied.size());
        const auto withAdded = C::getSharedRegisteredTypes(C::Effects);
        // A registration must lead to a new list object. Changing the old one in place would alter
        // it under everybody who still holds it.
        EXPECT_NE(withAdded, shared);
        EXPECT_EQ(withAdded->size(), copied.size() + 1);

        during = std::make_unique<CatalogueFactoryType>(C::Effects, &mc.root, 1);
        EXPECT_EQ(before.getProcessorTypeIndex("TestShared"), -1);
        EXPECT_GE(during->getProcessorTypeIndex("TestShared"), 0);
    }

    // A factory keeps what it was made with; one made now no longer offers the type.
    std::unique_ptr<Processor> made(during->createProcessor(during->getProcessorTypeIndex("TestShared"), "S"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getId(), "S");

    CatalogueFactoryType after(C::Effects, &mc.root, 1);
    EXPECT_EQ(after.getProcessorTypeIndex("TestShared"), -1);
    EXPECT_EQ(C::getSharedRegisteredTypes(C::Effects)->size(), copied.size());
}

TEST(Factories, ConstrainersNarrowTheOfferButNotCreationByName)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    auto f = mc.root.chains.fxChain.getFactoryType();

    int deaths = 0;
    auto c = new CountingConstrainer(deaths);
    // With one argument the factory takes ownership; passing false as the second leaves the
    // constrainer with the caller, as done further down.
    f->setConstrainer(c);
    EXPECT_FALSE(f->allowType("TestMonoFx"));
    EXPECT_TRUE(f->allowType("TestGain"));
    EXPECT_FALSE(f->allowType("NotInTheList"));
    EXPECT_EQ(f->getNumProcessors(), 2);

    FactoryTypeMenu m;
    // The return value is the next free id, not the number of entries: starting at 1, two types
    // take ids 1 and 2, and 3 comes back.
    EXPECT_EQ(f->fillTypeMenu(m, 1), 3);
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[0].id, 1);
    EXPECT_EQ(m.entries[1].id, 2);

    // The index is looked up in the full list, so a refused type still has one and can be created
    // by it.
    std::unique_ptr<Processor> mono(f->createProcessor(f->getProcessorTypeIndex("TestMonoFx"), "M"));
    EXPECT_NE(mono, nullptr);

    // Deleting the old constrainer without comparing pointers would destroy the one just passed
    // in, so the count must stay at 0.
    f->setConstrainer(c); // the same one again: kept
    EXPECT_EQ(deaths, 0);
    f->setConstrainer(new CountingConstrainer(deaths)); // a different owned one replaces it
    EXPECT_EQ(deaths, 1);

    // Not owned: the owned one stays owned until the factory dies.
    NoGlobalsConstrainer notOwned;
    f->setConstrainer(&notOwned, false);
    EXPECT_EQ(f->getConstrainer(), &notOwned);
    EXPECT_EQ(deaths, 1);
}

TEST(Factories, ConstrainerRulesFollowTheTypeNames)
{
    struct Case
    {
        // A base pointer, so one table can hold rows for different constrainers. They are declared
        // before the loop and outlive it.
        FactoryType::Constrainer* c;
        const char* type;
        bool allowed;
    };

    NoGlobalEnvelopeConstrainer noGlobalEnvelope;
    SynthGroupFXConstrainer groupFx;
    SynthGroupConstrainer group;
    NoMidiInputConstrainer noMidi;
    NoGlobalsConstrainer noGlobals;

    for (auto c : { Case { &noGlobalEnvelope, "GlobalEnvelopeModulator", false },
                    Case { &noGlobalEnvelope, "GlobalTimeVariantModulator", true },
                    Case { &groupFx, "PolyphonicFilter", true },
                    Case { &groupFx, "PolyshapeFX", true },
                    Case { &groupFx, "PolyScriptFX", true },
                    Case { &groupFx, "HardcodedPolyphonicFX", true },
                    Case { &groupFx, "StereoFX", true },
                    Case { &groupFx, "SimpleGain", false },
                    Case { &groupFx, "Hardcoded Master FX", false },
                    Case { &group, "SynthGroup", false },
                    Case { &group, "SineSynth", true },
                    Case { &noMidi, "AHDSR", false },
                    Case { &noMidi, "Velocity", false },
                    Case { &noMidi, "StereoFX", false },
                    Case { &noMidi, "LFO", true },
                    Case { &noMidi, "SimpleGain", true },
                    Case { &noGlobals, "GlobalVoiceStartModulator", true } })
    {
        EXPECT_EQ(c.c->allowType(c.type), c.allowed) << c.type << " / " << c.c->getDescription();
    }

    // Of the whole effect list, the synth-group constrainer keeps exactly five.
    int allowed = 0;
    // The table above samples single names; this counts over the whole catalogue. The five are the
    // effects that table allows for groupFx, so a further type that passes the rule makes the
    // count 6.
    for (const auto& e : ModuleCatalogue::getKnownTypes(ModuleCatalogue::Effects))
        allowed += groupFx.allowType(e.type) ? 1 : 0;
    // Exact on purpose: a lower bound would not notice an additional effect being let through.
    EXPECT_EQ(allowed, 5);
}

TEST(Factories, ModulatorChainFactoryJoinsItsThreeFamiliesInOrder)
{
    using C = ModuleCatalogue;
    // The three registrations fill slots whose classes this build lacks, one per family. The empty
    // name does no harm, because the catalogue's display name is used for a type it knows.
    C::ScopedRegistration lfo { C::TimeVariantModulators, "LFO", "",
                                [](const C::CreateArgs& a) { return new Processor(a.mc, a.id, 1); } };
    C::ScopedRegistration velocity { C::VoiceStartModulators, "Velocity", "",
                                     [](const C::CreateArgs& a) { return new Processor(a.mc, a.id, a.numVoices); } };
    C::ScopedRegistration ahdsr { C::EnvelopeModulators, "AHDSR", "",
                                  [](const C::CreateArgs& a) { return new Processor(a.mc, a.id, a.numVoices); } };

    ModuleTestController mc;
    // The first argument is the voice count handed to created modules, which the check on the
    // envelope reads back as 8.
    ModulatorChainFactoryType f(8, 0, &mc.root);
    // "Constant", the global receivers, "SimpleEnvelope", "MPEModulator", the compiled-network
    // modulator, the three scripted ones and the voice killer are registered by their own families.
    EXPECT_EQ(typesOf(f.getTypeNames()).joinIntoString(","),
              juce::StringArray({ "Constant", "Velocity", "GlobalVoiceStartModulator", "GlobalStaticTimeVariantModulator",
                                  "ScriptVoiceStartModulator", "LFO", "GlobalTimeVariantModulator",
                                  "ScriptTimeVariantModulator", "Hardcoded Timevariant Modulator", "SimpleEnvelope",
                                  "AHDSR", "ScriptEnvelopeModulator", "MPEModulator", "ScriptnodeVoiceKiller", "GlobalEnvelopeModulator" })
                  .joinIntoString(","));
    EXPECT_EQ(f.getTypeNames()[1].name, "Velocity Modulator"); // the catalogue's display name

    // Indices run on across the families: voice start modulators take 0 to 4, time variant ones 5
    // to 8, so 9 is the first envelope, "SimpleEnvelope", and AHDSR follows at 10.
    std::unique_ptr<Processor> env(f.createProcessor(9, "Env"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getVoiceAmount(), 8);

    FactoryTypeMenu m;
    // Only the types take ids, not the three submenus: 5 + 4 + 6 = 15 types starting at 1 leave 16
    // as the next free id.
    EXPECT_EQ(f.fillTypeMenu(m, 1), 16);
    ASSERT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(m.entries[0].name, "VoiceStart");
    EXPECT_EQ(m.entries[1].name, "TimeVariant");
    EXPECT_EQ(m.entries[2].name, "Envelopes");
    EXPECT_EQ(m.entries[0].subMenu.size() + m.entries[1].subMenu.size() + m.entries[2].subMenu.size(), 15u);

    NoGlobalEnvelopeConstrainer c;
    f.setConstrainer(&c, false);
    EXPECT_TRUE(f.allowType("AHDSR"));
}

TEST(Factories, AModulatorChainFactoryConstrainedBeforeItsFirstUseKeepsTheFullListAndTheConstrainer)
{
    using C = ModuleCatalogue;
    C::ScopedRegistration ahdsr { C::EnvelopeModulators, "AHDSR", "",
                                  [](const C::CreateArgs& a) { return new Processor(a.mc, a.id, a.numVoices); } };

    ModuleTestController mc;
    // Two factories made alike, of which only one gets a constrainer, and that before any list is
    // asked for. Each difference seen below therefore comes from the constrainer.
    ModulatorChainFactoryType constrained(8, 0, &mc.root);
    ModulatorChainFactoryType plain(8, 0, &mc.root);
    NoGlobalEnvelopeConstrainer c;
    constrained.setConstrainer(&c, false);

    // The list is the full one either way; only what is allowed differs.
    EXPECT_EQ(typesOf(constrained.getTypeNames()), typesOf(plain.getTypeNames()));
    EXPECT_FALSE(constrained.allowType("GlobalEnvelopeModulator"));
    EXPECT_TRUE(plain.allowType("GlobalEnvelopeModulator"));
    EXPECT_TRUE(constrained.allowType("AHDSR"));
    // Exactly one type, "GlobalEnvelopeModulator", is refused, hence one less than the plain
    // factory offers.
    EXPECT_EQ(constrained.getNumProcessors(), plain.getNumProcessors() - 1);

    // The family factories behind the menu were made after the constrainer and follow it too.
    FactoryTypeMenu constrainedMenu, plainMenu;
    // Both menus start at id 1, so one entry fewer shows up as a next free id that is one lower.
    EXPECT_EQ(constrained.fillTypeMenu(constrainedMenu, 1), plain.fillTypeMenu(plainMenu, 1) - 1);

    // Found in the full list and created with the constrainer in place, so setting it early must
    // not disturb the creators either.
    const int index = constrained.getProcessorTypeIndex("AHDSR");
    ASSERT_GE(index, 0);
    std::unique_ptr<Processor> env(constrained.createProcessor(index, "Env"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getVoiceAmount(), 8);
}

namespace
{
/** A master effect with one internal chain, the way effects hold their modulation chains. */
struct EffectWithInternalChain : public TestGain
{
    EffectWithInternalChain(MainController* mc, const juce::String& id) : TestGain(mc, id), internal(this, "Internal", 1)
    {
        // Links the chain to its effect; the next test reads this link back at its end.
        internal.setParentProcessor(this);
    }

    // Index 0 is the single valid one and must agree with the two counts below, since code that
    // walks the children relies on both. The chain is a member, so callers never own the pointer.
    Processor* getChildProcessor(int i) override { return i == 0 ? &internal : nullptr; }
    const Processor* getChildProcessor(int i) const override { return i == 0 ? &internal : nullptr; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    EffectProcessorChain internal;
};
} // namespace

TEST(Factories, ModulesAddedToAConstrainedChainPassTheConstrainerToTheirInternalChains)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    auto& fx = mc.root.chains.fxChain;
    // Set before the effect is added, because it is the adding that hands the constrainer on to
    // the internal chain.
    fx.getFactoryType()->setConstrainer(new SynthGroupFXConstrainer());

    auto e = new EffectWithInternalChain(&mc, "E");
    fx.getHandler()->add(e, nullptr);

    auto inner = e->internal.getFactoryType();
    // It must be the same object, not a copy of it.
    EXPECT_EQ(inner->getConstrainer(), fx.getFactoryType()->getOwnedConstrainer());
    // The inner factory only refers to the constrainer. If it owned it too, both factories would
    // delete the same object.
    EXPECT_EQ(inner->getOwnedConstrainer(), nullptr);
    EXPECT_FALSE(inner->allowType("TestGain")); // not polyphonic
    EXPECT_EQ(e->internal.getParentProcessorLink(), e);
}

namespace
{
// This creator and the next build different classes, so a test can tell from the created object
// which of the two is registered.
Processor* makeTextRegistered(const ModuleCatalogue::CreateArgs& a)
{
    return new TestGain(a.mc, a.id);
}

Processor* makeOtherTextRegistered(const ModuleCatalogue::CreateArgs& a)
{
    return new TestMonoFx(a.mc, a.id);
}

// Writes each slot as type=name, with "*" for a built-in script processor, such as "CCSwapper=CC
// Swapper*". One text comparison then covers order, names, flags and duplicates.
juce::String describe(const ModuleCatalogue::SlotList& slots)
{
    juce::StringArray s;

    for (const auto& slot : slots)
        s.add(slot.type.toString() + "=" + slot.name + (slot.builtInScript ? "*" : ""));

    return s.joinIntoString(",");
}
} // namespace

TEST(Factories, EveryFamilyListsItsModuleClassesInCatalogueOrderUnderTheCatalogueNames)
{
    using C = ModuleCatalogue;

    // What the factories offer and the type indices they create by: the module classes of this
    // build, each once, in catalogue order, "*" for the built-in script processors.
    const std::pair<C::Family, const char*> expected[] = {
        { C::VoiceStartModulators, "Constant=Constant,GlobalVoiceStartModulator=Global Voice Start Modulator,"
                                   "GlobalStaticTimeVariantModulator=Global Static Time Variant Modulator,"
                                   "ScriptVoiceStartModulator=Script Voice Start Modulator" },
        { C::EnvelopeModulators, "SimpleEnvelope=Simple Envelope,ScriptEnvelopeModulator=Script Envelope Modulator,"
                                 "MPEModulator=MPE Modulator,ScriptnodeVoiceKiller=Scriptnode Voice Killer,"
                                 "GlobalEnvelopeModulator=Global Envelope Modulator" },
        { C::TimeVariantModulators, "GlobalTimeVariantModulator=Global Time Variant Modulator,"
                                    "ScriptTimeVariantModulator=Script Time Variant Modulator,"
                                    "Hardcoded Timevariant Modulator=HardcodedTimeVariantModulator" },
        { C::MidiProcessors, "ScriptProcessor=Script Processor,Transposer=Transposer,MidiPlayer=MIDI Player,"
                             "ChokeGroupProcessor=Choke Group Processor,LegatoWithRetrigger=Legato with Retrigger*,"
                             "CCSwapper=CC Swapper*,ReleaseTrigger=Release Trigger*,CC2Note=MIDI CC to Note Generator*,"
                             "ChannelFilter=MIDI Channel Filter*,ChannelSetter=MIDI Channel Setter*,MidiMuter=MidiMuter*,"
                             "Arpeggiator=Arpeggiator*" },
        { C::Effects, "PolyphonicFilter=Filter,HarmonicFilter=Harmonic Filter,HarmonicFilterMono=Harmonic Filter Monophonic,"
                      "CurveEq=Parametriq EQ,StereoFX=Stereo FX,SimpleReverb=Simple Reverb,SimpleGain=Simple Gain,"
                      "Convolution=Convolution Reverb,Delay=Delay,Limiter=Limiter,Degrade=Degrade,Chorus=Chorus,"
                      "PhaseFX=Phase FX,RouteFX=Routing Matrix,SendFX=Send Effect,Saturator=Saturator,ScriptFX=Script FX,"
                      "PolyScriptFX=Polyphonic Script FX,SlotFX=Effect Slot,EmptyFX=Empty,Dynamics=Dynamics,"
                      "Analyser=Analyser,ShapeFX=Shape FX,PolyshapeFX=Polyshape FX,Hardcoded Master FX=HardcodedMasterFX,"
                      "HardcodedPolyphonicFX=Hardcoded Polyphonic FX,MidiMetronome=MidiMetronome" },
        { C::SoundGenerators, "StreamingSampler=Sampler,SynthChain=Container,GlobalModulatorContainer=Global Modulator Container,"
                              "WavetableSynth=Wavetable Synthesiser,SynthGroup=Syntesizer Group,ScriptSynth=Scriptnode Syntesiser,"
                              "MacroModulationSource=Macro Modulation Source,SendContainer=Send Container" },
    };

    // Each family must match completely. A type left registered by another test would also show
    // here, because types outside the catalogue are appended to the list.
    for (const auto& [family, list] : expected)
        EXPECT_EQ(describe(C::getRegisteredTypes(family)), juce::String(list)) << (int) family;
}

TEST(Factories, ATypeRegisteredByItsTextIsListedCreatedReplacedAndRemovedLikeAnyOther)
{
    using C = ModuleCatalogue;
    ModuleTestController mc;
    // Only the controller and the id are set, as the two creators used here read nothing else.
    C::CreateArgs args;
    args.mc = &mc;
    args.id = "T";

    // Kept as text, so the same value serves as the start of the expected list now and as the
    // whole of it after the removal.
    const auto before = describe(C::getRegisteredTypes(C::Effects));
    C::registerType(C::Effects, "TestByText", "By Text", makeTextRegistered);

    auto listed = C::getRegisteredTypes(C::Effects);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(describe(listed), before + ",TestByText=By Text");
    EXPECT_EQ(listed.getLast().type, juce::Identifier("TestByText"));

    std::unique_ptr<Processor> first(listed.getLast().create(args));
    EXPECT_NE(dynamic_cast<TestGain*>(first.get()), nullptr);

    // Again by its identifier: the new creator in the same place, under the first name.
    C::registerType(C::Effects, juce::Identifier("TestByText"), "Another Name", makeOtherTextRegistered);
    listed = C::getRegisteredTypes(C::Effects);
    EXPECT_EQ(describe(listed), before + ",TestByText=By Text");

    std::unique_ptr<Processor> second(listed.getLast().create(args));
    // The list text is the same as before, so only the class of the created object proves that the
    // creator was replaced.
    EXPECT_NE(dynamic_cast<TestMonoFx*>(second.get()), nullptr);

    CatalogueFactoryType factory(C::Effects, &mc.root, 1);
    // The type is the last in the list, and a factory made now must offer it under that same
    // index.
    EXPECT_EQ(factory.getProcessorTypeIndex("TestByText"), listed.size() - 1);

    // Unlike a scoped registration, registerType has no object whose end undoes it, so the type is
    // removed by hand for the tests that follow.
    C::unregisterType(C::Effects, "TestByText");
    EXPECT_EQ(describe(C::getRegisteredTypes(C::Effects)), before);
    EXPECT_EQ(CatalogueFactoryType(C::Effects, &mc.root, 1).getProcessorTypeIndex("TestByText"), -1);
}

TEST(Factories, EveryRegisteredModuleHasTheTypeOfItsSlotAndExportsWhatItWasRestoredFrom)
{
    using C = ModuleCatalogue;
    ModuleTestController mc;
    int numChecked = 0;

    // The cast loop visits all families, so a newly registered class is covered without being
    // named here.
    for (int f = 0; f < C::numFamilies; ++f)
    {
        for (const auto& slot : C::getRegisteredTypes((C::Family) f))
        {
            SCOPED_TRACE(slot.type.toString());
            const auto args = catalogueArgs(mc);

            std::unique_ptr<Processor> made(slot.create(args));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->getType(), slot.type);
            EXPECT_EQ(made->exportAsValueTree()["Type"].toString(), slot.type.toString());

            // A restored module may name its parts as a restore does (an effect slot names its
            // empty effect after the type it loads), so the state it gives after one restore is
            // the one it must give again.
            std::unique_ptr<Processor> once(slot.create(args));
            // Three separate objects are used: one gives the fresh state, the second settles it by
            // a restore, the third must reproduce the settled state. Nothing can pass merely
            // because an object still holds its old values.
            once->restoreFromValueTree(made->exportAsValueTree());
            const auto state = once->exportAsValueTree();
            EXPECT_EQ(state["Type"].toString(), slot.type.toString());

            std::unique_ptr<Processor> twice(slot.create(args));
            twice->restoreFromValueTree(state);
            EXPECT_TRUE(twice->exportAsValueTree().isEquivalentTo(state)) << state.toXmlString();
            ++numChecked;
        }
    }

    // Without this the test would pass on an empty catalogue, as the loops would never run.
    EXPECT_GT(numChecked, 0);
}

TEST(Factories, TheNoMidiInputConstrainerRefusesTheVoiceFamiliesAndThreeEffectsOnly)
{
    using C = ModuleCatalogue;
    NoMidiInputConstrainer c;
    const juce::StringArray refusedEffects { "HarmonicFilter", "StereoFX", "PolyshapeFX" };

    for (int f = 0; f < C::numFamilies; ++f)
    {
        // Uses the known types, not the registered ones, so the rule is also checked for types
        // that have no class in this build.
        for (const auto& e : C::getKnownTypes((C::Family) f))
        {
            // A voice family is refused as a whole, whatever the type is called; elsewhere only
            // the three names count, and only among the effects. So "LFO", a time variant
            // modulator, is allowed.
            const bool voiceFamily = f == C::EnvelopeModulators || f == C::VoiceStartModulators;
            const bool refused = voiceFamily || (f == C::Effects && refusedEffects.contains(e.type.toString()));
            EXPECT_EQ(c.allowType(e.type), ! refused) << e.type.toString();
        }
    }

    // The constrainer names what it refuses and lets the rest pass, so a type it has never heard
    // of is allowed.
    EXPECT_TRUE(c.allowType(juce::Identifier("NoSuchType")));
}

// A value that is no number keeps the last finite one, whichever road it comes by: an attribute
// set from the host or a script, or a stored state a restore reads.
TEST(Factories, EveryRegisteredModuleKeepsItsAttributesFiniteWhenGivenNoNumber)
{
    using C = ModuleCatalogue;
    ModuleTestController mc;
    // All three have to be tried, since a check for NaN alone lets the infinities through, and a
    // range limit alone may pass NaN on.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (int f = 0; f < C::numFamilies; ++f)
    {
        for (const auto& slot : C::getRegisteredTypes((C::Family) f))
        {
            SCOPED_TRACE(slot.type.toString());
            const auto args = catalogueArgs(mc);

            std::unique_ptr<Processor> made(slot.create(args));
            ASSERT_NE(made, nullptr);

            for (int i = 0; i < made->getNumParameters(); ++i)
            {
                SCOPED_TRACE(made->getIdentifierForParameterIndex(i).toString());
                const auto before = made->getAttribute(i);
                // Needed before the comparison below: a NaN is unequal even to itself, so a bad
                // starting value would make each check fail for the wrong reason.
                ASSERT_TRUE(std::isfinite(before));

                // Each refused value must leave the attribute at before, so the same reference
                // value holds for all three rounds.
                for (auto v : hostile)
                {
                    made->setAttribute(i, v, juce::dontSendNotification);
                    EXPECT_EQ(made->getAttribute(i), before) << "set to " << v;
                }
            }

            // The same values stored in a state.
            for (auto v : hostile)
            {
                // Exported anew for each value, so every round starts from a clean state holding
                // only finite values from made.
                auto state = made->exportAsValueTree();

                // Only properties the module itself stores under the parameter's name are
                // replaced; adding others would test a state that it never writes.
                for (int i = 0; i < made->getNumParameters(); ++i)
                    if (state.hasProperty(made->getIdentifierForParameterIndex(i)))
                        state.setProperty(made->getIdentifierForParameterIndex(i), (double) v, nullptr);

                std::unique_ptr<Processor> restored(slot.create(args));
                restored->restoreFromValueTree(state);

                // Asks only for a finite result, not for a certain one, because what a module
                // falls back to on a restore is its own matter.
                for (int i = 0; i < restored->getNumParameters(); ++i)
                    EXPECT_TRUE(std::isfinite(restored->getAttribute(i)))
                        << restored->getIdentifierForParameterIndex(i).toString() << " restored from " << v;
            }
        }
    }
}
