#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeProperty.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace scriptnode
{
namespace faders
{
/** The fade curves of the crossfader, chosen by name through the node's "Mode" property. */
class dynamic
{
public:
    enum Mode
    {
        Switch = 0,
        Linear,
        Overlap,
        Squared,
        RMS,
        Harmonics,
        Threshold
    };

    static juce::StringArray getModes() { return { "Switch", "Linear", "Overlap", "Squared", "RMS", "Harmonics", "Threshold" }; }

    /** The mode selector, curve graph and output handles of the cross-fader; built by the graph editor. */
    class editor;

    dynamic() : mode(MIVO_STATIC_ID("Mode"), juce::String("Linear"))
    {
        mode.changeCallback = [this](juce::Identifier, juce::var v) { setMode(v.toString()); };
    }

    void initialise(NodeBase* n) { mode.initialise(n); }

    /** An unknown name selects no curve: every output then gets 0. */
    void setMode(const juce::String& name) noexcept { modeIndex = getModes().indexOf(name); }

    static double linear(int i, int n, double x) noexcept
    {
        if (n == 1)
            return 1.0 - x;

        return juce::jlimit(0.0, 1.0, 1.0 - std::abs(x * (double) (n - 1) - (double) i));
    }

    double fade(int i, int n, double x) const noexcept { return fade(modeIndex, i, n, x); }

    /** The gain of output i of n for the input x in a mode (0 for an index outside the list). */
    static double fade(int mode, int i, int n, double x) noexcept
    {
        switch (mode)
        {
            case Switch: return juce::jmin((int) ((double) n * x), n - 1) == i ? 1.0 : 0.0;
            case Linear: return linear(i, n, x);
            case Overlap:
                if (n == 2 || n == 3)
                {
                    const auto k = (double) n;

                    if (i == 0)
                        return juce::jlimit(0.0, 1.0, k - k * x);

                    if (i == 1)
                        return juce::jlimit(0.0, 1.0, k * x);
                }
                return 0.0;
            case Squared: return linear(i, n, x) * linear(i, n, x);
            case RMS: return std::sqrt(linear(i, n, x));
            case Harmonics: return x * (double) (i + 1);
            case Threshold: return x >= (double) i / (double) n ? 1.0 : 0.0;
            default: return 0.0;
        }
    }

    NodePropertyT<juce::String> mode;
    int modeIndex = Linear;
};
} // namespace faders

namespace control
{
/** Turns one value into a gain per output so that the outputs fade into one another; the outputs
    are the list P (countOutputs(), call(index, value), initialise(node)). */
template <typename P>
class xfader : public mothernode
{
public:
    static constexpr int MaxFadedOutputs = 9;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("xfader");
        return id;
    }

    static juce::String getDescription() { return "Apply a crossfade to multiple outputs"; }
    static constexpr bool isNormalisedModulation() { return true; }

    xfader()
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
        pimpl::templated_mode::registerMode(getStaticId(), "faders");
    }

    ~xfader() override { masterReference.clear(); }

    void initialise(NodeBase* n)
    {
        outputs.initialise(n);
        fader.initialise(n);

        // A new cross-fader starts with two outputs; a stored one keeps what it has.
        if constexpr (hasOutputCount<P>(0))
            if (outputs.getSwitchTargetTree().getNumChildren() == 0)
                outputs.setNumParameters(2, n->getUndoManager());
    }

    static void setValue(void* obj, double v)
    {
        auto& n = *static_cast<xfader*>(obj);

        if ((float) v != n.lastInput.load(std::memory_order_relaxed))
        {
            n.lastInput.store((float) v, std::memory_order_relaxed);
            n.inputChanged.store(true, std::memory_order_relaxed);
        }

        const auto num = n.outputs.countOutputs();

        for (int i = 0; i < juce::jmin(num, MaxFadedOutputs); ++i)
            n.outputs.call(i, n.fader.fade(i, num, v));
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("Value", 0.0, 1.0, 0.0, 0.0), setValue);
    }

    P& getParameter() noexcept { return outputs; }

    /** Set when the input moved; the editor reads and clears them on the message thread. */
    std::atomic<bool> inputChanged { false };
    std::atomic<float> lastInput { 0.0f };
    faders::dynamic fader;

private:
    /** Whether the output list is sized by the node tree (the run-time list is). */
    template <typename T>
    static constexpr auto hasOutputCount(int) -> decltype(std::declval<T&>().setNumParameters(0, nullptr), true) { return true; }
    template <typename>
    static constexpr bool hasOutputCount(...) { return false; }

    P outputs;

    JUCE_DECLARE_WEAK_REFERENCEABLE(xfader)
};
} // namespace control
} // namespace scriptnode
