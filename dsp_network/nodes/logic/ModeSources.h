#pragma once

#include "dsp_network/core/PolyData.h"
#include "dsp_network/network/NodeProperty.h"

#include <memory>

namespace scriptnode
{
class NodeBase;

/** The run-time choice of behaviour of a node whose modes are named in its "Mode" property.

    The owning node constructs its source inline and initialises it once the node exists; from
    then on the source follows the property (editor, script, undo or a restored network).
*/
class OptionalSnexSource
{
public:
    /** What a source hands to a test harness; the sources here have nothing to test. */
    struct SnexTestBase
    {
        virtual ~SnexTestBase() = default;
    };

    OptionalSnexSource() = default;
    virtual ~OptionalSnexSource();

    virtual std::unique_ptr<SnexTestBase> createTester() const { return nullptr; }
    virtual void initialise (NodeBase*) {}
    virtual juce::String getEmptyText() const { return {}; }
    virtual juce::Identifier getId() const { return {}; }
    /** True for sources that keep a value per voice which a mode change may clear. */
    virtual bool keepsVoiceState() const { return false; }

protected:
    /** Code object of a custom mode; none is compiled in this engine. */
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> object;

    JUCE_DECLARE_NON_COPYABLE (OptionalSnexSource)
};

namespace control
{
/** The timer node's mode: "Ping", "Toggle", "Random" or "Custom", with the per-voice toggle. */
class snex_timer : public OptionalSnexSource
{
public:
    enum class TimerMode
    {
        Ping = 0,
        Toggle,
        Random,
        Custom
    };

    snex_timer() = default;
    ~snex_timer() override;

    static juce::StringArray getModes() { return { "Ping", "Toggle", "Random", "Custom" }; }

    std::unique_ptr<SnexTestBase> createTester() const override { return std::make_unique<SnexTestBase>(); }
    void initialise (NodeBase* n) override;
    juce::Identifier getId() const override { return "timer"; }
    bool keepsVoiceState() const override { return true; }

    /** 0 "Ping" to 3 "Custom"; -1 for a text that is none of them (the match is case-sensitive). */
    int getModeIndex() const noexcept { return modeIndex; }

    /** Binds the voice handler that addresses the toggle state (at prepare). */
    void prepare (const PrepareSpecs& ps) { toggleState.prepare (ps); }

    PolyData<double, snex::Types::PolyHandler::NumVoices>& getToggleState() noexcept { return toggleState; }

private:
    void updateMode (const juce::Identifier&, const juce::var& newValue);

    NodePropertyT<juce::String> mode { GraphIds::Mode, "Ping" };
    int modeIndex = 0;
    PolyData<double, snex::Types::PolyHandler::NumVoices> toggleState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (snex_timer)
};
} // namespace control

namespace midi_logic
{
/** The MIDI logic node's mode: "Gate", "Velocity", "NoteNumber", "Frequency" or "Custom". */
class dynamic : public OptionalSnexSource
{
public:
    static juce::StringArray getModes() { return { "Gate", "Velocity", "NoteNumber", "Frequency", "Custom" }; }

    std::unique_ptr<SnexTestBase> createTester() const override { return std::make_unique<SnexTestBase>(); }
    void initialise (NodeBase* n) override;
    juce::Identifier getId() const override { return "midi"; }

    /** The index of the last known mode: a text that names none leaves it as it was. */
    int getModeIndex() const noexcept { return modeIndex; }

private:
    NodePropertyT<juce::String> mode { GraphIds::Mode, "Gate" };
    int modeIndex = 0;
};
} // namespace midi_logic
} // namespace scriptnode
