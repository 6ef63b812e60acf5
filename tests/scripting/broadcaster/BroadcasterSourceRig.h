#pragma once

#include "scripting/broadcaster/BroadcasterRig.h"

#include "modules/core/MidiProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/GainEffect.h"
#include "toolkit/notifications/PooledUIUpdater.h"

namespace mivo::test
{
/** A MIDI processor with two tables and one slider pack, as a module with complex data. */
struct DataProbe : public MidiProcessor,
                   public ProcessorWithStaticExternalData
{
    DataProbe(MainController* mc, const juce::String& id) : MidiProcessor(mc, id), ProcessorWithStaticExternalData(mc, 2, 1) {}

    juce::Identifier getType() const override { return "DataProbe"; }
    void processMivoEvent(MivoEvent&) override {}
};

/** The broadcaster rig with an interface script of the test's own, two gain effects, an
    equaliser, a data module and a modulator in the tree. The script's recorders put what the
    targets receive into "log", components by their id. */
struct BroadcasterSourceRig : public BroadcasterRig
{
    static juce::String withRecorders(const juce::String& onInit)
    {
        return R"(
var log = [];
var r;
function id(x) { return typeof x == "object" ? x.getId() : x; }
function rec1(a) { log.push([id(a)]); }
function rec2(a, b) { log.push([id(a), id(b)]); }
function rec3(a, b, c) { log.push([id(a), id(b), id(c)]); }
)" + onInit;
    }

    explicit BroadcasterSourceRig(const juce::String& onInit = {}) : BroadcasterRig(withRecorders(onInit))
    {
        gain1 = new GainEffect(&mc, "G1");
        synth->getEffectChain()->getHandler()->add(gain1, nullptr);
        gain2 = new GainEffect(&mc, "G2");
        synth->getEffectChain()->getHandler()->add(gain2, nullptr);
        eq = new CurveEq(&mc, "EQ1");
        synth->getEffectChain()->getHandler()->add(eq, nullptr);
        data = new DataProbe(&mc, "Data1");
        synth->getMidiChain()->getHandler()->add(data, nullptr);
        velocity = addGain(new VelocityMod(&mc, "Vel", 8, Modulation::GainMode));

        // The rig's controller has no module-tree services: the gain effects post their
        // attribute changes to a UI timer of the rig's own.
        gain1->setUpdater(&uiUpdater);
        gain2->setUpdater(&uiUpdater);
    }

    /** The log as JSON text, then emptied. */
    juce::String takeLog()
    {
        auto text = logText();
        runOk("log = [];");
        return text;
    }

    /** Pumps the message loop until the log has that many entries (or the time-out). */
    bool waitForLog(int numEntries, int timeoutMs = 3000)
    {
        return pumpUntil([&] {
            auto* a = get("log").getArray();
            return a != nullptr && a->size() >= numEntries;
        }, timeoutMs);
    }

    PooledUIUpdater uiUpdater;
    GainEffect* gain1 = nullptr;
    GainEffect* gain2 = nullptr;
    CurveEq* eq = nullptr;
    DataProbe* data = nullptr;
    VelocityMod* velocity = nullptr;
};
} // namespace mivo::test
