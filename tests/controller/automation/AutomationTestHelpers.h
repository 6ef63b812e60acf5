/*
 * Supplies a small tree of processors and a set of plain automation slots for automation tests to
 * drive and inspect. The controller holds a root chain, the chain owns gain modules and a module
 * can own more; adding a child stores it first and then links it back to its parent. The chain
 * renders nothing, so a test works with attribute values and saved state.
 */
#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo::automation_test
{
/** A module with one "Gain" attribute that it also keeps in its state. */
class GainModule : public Processor
{
public:
    GainModule(MainController* mc, const juce::String& id) : Processor(mc, id) { parameterNames.add("Gain"); }

    juce::Identifier getType() const override { return "GainModule"; }
    // Index 0 is the one attribute, matching the single name added in the constructor; others read
    // as 0 and writes to them are ignored.
    float getAttribute(int i) const override { return i == 0 ? gain.load() : 0.0f; }
    void setInternalAttribute(int i, float v) override
    {
        if (i == 0)
            gain.store(v);
    }

    // OwnedArray returns null for an index out of range, so no check is needed here.
    Processor* getChildProcessor(int i) override { return children[i]; }
    const Processor* getChildProcessor(int i) const override { return children[i]; }
    int getNumChildProcessors() const override { return children.size(); }

    juce::ValueTree exportAsValueTree() const override
    {
        auto v = Processor::exportAsValueTree();
        v.setProperty("Gain", gain.load(), nullptr);
        return v;
    }

    void restoreFromValueTree(const juce::ValueTree& v) override
    {
        Processor::restoreFromValueTree(v);
        // A tree without the property restores 1.0, the same value a new module starts with.
        gain.store(v.getProperty("Gain", 1.0f));
    }

    GainModule* addChild(const juce::String& id)
    {
        // The array owns the module, so the returned pointer is valid until the child is removed
        // or its parent goes.
        auto c = children.add(new GainModule(getMainController(), id));
        c->setParentProcessor(this);
        return c;
    }

    std::atomic<float> gain { 1.0f };
    juce::OwnedArray<GainModule> children;
};

/** The root chain: holds GainModules. */
class RootChain : public ModulatorSynthChain
{
public:
    explicit RootChain(MainController* mc) : ModulatorSynthChain(mc, "Root") {}

    juce::Identifier getType() const override { return "SynthChain"; }
    Processor* getChildProcessor(int i) override { return children[i]; }
    const Processor* getChildProcessor(int i) const override { return children[i]; }
    int getNumChildProcessors() const override { return children.size(); }

    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    // Goes straight to the Processor version, bypassing the one in ModulatorSynthChain.
    void prepareToPlay(double sr, int bs) override { Processor::prepareToPlay(sr, bs); }

    GainModule* add(const juce::String& id)
    {
        auto c = children.add(new GainModule(getMainController(), id));
        c->setParentProcessor(this);
        return c;
    }

    juce::OwnedArray<GainModule> children;
};

struct Controller : public MainController
{
    Controller() : root(this) {}
    ~Controller() override
    {
        // The modules go first, while the controller is still whole and before the shutdown state
        // is set.
        root.children.clear();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    RootChain root;
};
} // namespace mivo::automation_test

#include "controller/automation/CustomAutomationAccess.h"

namespace mivo::automation_test
{
/** Custom automation slots as plain values, in the shape the user-preset handler offers them. */
struct AutomationSlots : public CustomAutomationAccess
{
    bool isUsingCustomDataModel() const override { return enabled; }
    int getNumCustomAutomationSlots() const override { return ids.size(); }
    juce::Identifier getCustomAutomationId(int i) const override
    {
        return juce::isPositiveAndBelow(i, ids.size()) ? juce::Identifier(ids[i]) : juce::Identifier();
    }
    // Gives −1 for an unknown ID, as StringArray does.
    int getCustomAutomationIndex(const juce::Identifier& id) const override { return ids.indexOf(id.toString()); }
    void callCustomAutomation(int i, float v) override { values.set(i, v); }
    // Just counts the request; the values stay as they are.
    void updateAllFromConnectionValues() override { ++numUpdates; }

    bool enabled = true;
    // Shares its index with values, so both lists need the same length.
    juce::StringArray ids { "Cutoff", "Reso" };
    juce::Array<float> values { 0.0f, 0.0f };
    int numUpdates = 0;
};
} // namespace mivo::automation_test
