#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeCallbacks.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/network/NodeEditorTags.h"
#include "dsp_network/nodes/math/MathOperations.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::math
{
/** Base of every operator node: records its node id as polyphonic (all operations do, the
    one-voice-only ones included, so saved networks find them the same way). */
template <typename OpType>
class OpNodeBase : public mothernode, public polyphonic_base
{
public:
    OpNodeBase() : polyphonic_base(OpType::getId()) {}
    ~OpNodeBase() override = default;
};

/** A node that applies one math operation to every sample, controlled by one parameter "Value"
    kept per voice. */
template <typename OpType, int NumVoices>
class OpNode : public OpNodeBase<OpType>
{
public:
    static juce::Identifier getStaticId() { return OpType::getId(); }
    static juce::String getDescription() { return "A math operator on the input signal"; }
    static constexpr bool isPolyphonic() { return NumVoices > 1; }

    void prepare(PrepareSpecs ps) { value.prepare(ps); }

    void process(ProcessDataDyn& d)
    {
        const float v = value.get().load();

        for (int c = 0; c < d.getNumChannels(); ++c)
            OpType::block(d.getChannel(c), d.getNumSamples(), v);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        const float v = value.get().load();

        for (auto& s : frame)
            s = OpType::op(s, v);
    }

    /** Adding, subtracting and multiplying with one voice are plain steps serial containers can
        run inline. */
    frame_operation getFrameOperation() noexcept
    {
        using Type = frame_operation::Type;
        namespace O = Operations;
        constexpr auto type = NumVoices != 1                       ? Type::none
                              : std::is_same_v<OpType, O::add> ? Type::add
                              : std::is_same_v<OpType, O::sub> ? Type::sub
                              : std::is_same_v<OpType, O::mul> ? Type::mul
                                                               : Type::none;
        return { type, type == Type::none ? nullptr : &value.get() };
    }

    /** Stores the value in every voice in scope. */
    static void setValue(void* obj, double newValue)
    {
        for (auto& v : static_cast<OpNode*>(obj)->value)
            v = (float) newValue;
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::description p("Value");
        p.index = 0;
        p.setDefaultValue(OpType::defaultValue);
        p.setCallback(this, setValue);
        list.add(p);
    }

    // Sent from the audio thread and re-sent from the message thread: relaxed atomics.
    PolyData<relaxed_value<float>, NumVoices> value;
};

/** Maps a signal from one range to another: the input is limited to the input range (measured from
    its start) and scaled into the output range. */
class map : public mothernode
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("map");
        return id;
    }

    static juce::String getDescription() { return "A math operator that maps a signal from one range to another"; }

    float mapSample(float s) const noexcept
    {
        auto d = s - inputStart;
        d = d < 0.0f ? 0.0f : std::min(d, inputRange);
        return d * scale + outputStart;
    }

    void process(ProcessDataDyn& d)
    {
        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            auto* ch = d.getChannel(c);

            for (int i = 0; i < d.getNumSamples(); ++i)
                ch[i] = mapSample(ch[i]);
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        for (auto& s : frame)
            s = mapSample(s);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& m = *static_cast<map*>(obj);

        if constexpr (P == 0)
            m.inputStart = (float) v;
        else if constexpr (P == 1)
            m.inputEnd = (float) v;
        else if constexpr (P == 2)
            m.outputStart = (float) v;
        else
            m.outputEnd = (float) v;

        m.updateDerived();
    }

    void createParameters(ParameterDataList& list)
    {
        addParameter<0>(list, "InputStart", 0.0);
        addParameter<1>(list, "InputEnd", 1.0);
        addParameter<2>(list, "OutputStart", 0.0);
        addParameter<3>(list, "OutputEnd", 1.0);
    }

    float inputStart = 0.0f;
    float inputEnd = 1.0f;
    float outputStart = 0.0f;
    float outputEnd = 1.0f;
    float inputRange = 1.0f;
    float scale = 1.0f;

private:
    void updateDerived() noexcept
    {
        scale = inputEnd == inputStart ? 0.0f : (outputEnd - outputStart) / (inputEnd - inputStart);
        inputRange = std::abs(inputEnd - inputStart);
    }

    template <int P, size_t N>
    void addParameter(ParameterDataList& list, const char (&id)[N], double defaultValue)
    {
        parameter::description p(id);
        p.index = P;
        p.setDefaultValue(defaultValue);
        p.setCallback(this, setParameterStatic<P>);
        list.add(p);
    }
};

/** Registers the math node types with a factory in their registration order: the factory offers
    `addNodePair<PolyT, MonoT>()` for types with a 256-voice instance and `addNode<T>()` for the
    one-voice-only ones (the math factory sorts its lists afterwards). */
template <typename Registrar>
void registerMathNodes(Registrar& r)
{
    namespace O = Operations;

    r.template addNodePair<OpNode<O::add, 256>, OpNode<O::add, 1>>();
    r.template addNodePair<OpNode<O::tanh, 256>, OpNode<O::tanh, 1>>();
    r.template addNodePair<OpNode<O::mul, 256>, OpNode<O::mul, 1>>();
    r.template addNodePair<OpNode<O::sub, 256>, OpNode<O::sub, 1>>();
    r.template addNodePair<OpNode<O::div, 256>, OpNode<O::div, 1>>();
    r.template addNodePair<OpNode<O::clip, 256>, OpNode<O::clip, 1>>();
    r.template addNode<OpNode<O::clear, 1>>();
    r.template addNode<OpNode<O::sin, 1>>();
    r.template addNode<OpNode<O::pi, 1>>();
    r.template addNode<OpNode<O::sig2mod, 1>>();
    r.template addNode<OpNode<O::abs, 1>>();
    r.template addNodePair<OpNode<O::square, 256>, OpNode<O::square, 1>>();
    r.template addNodePair<OpNode<O::sqrt, 256>, OpNode<O::sqrt, 1>>();
    r.template addNodePair<OpNode<O::pow, 256>, OpNode<O::pow, 1>>();
    r.template addNode<map, editors::MapEditor>();
}
} // namespace scriptnode::math
