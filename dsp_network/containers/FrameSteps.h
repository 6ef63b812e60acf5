#pragma once

#include "dsp_network/network/NodeBase.h"

#include <cstdint>
#include <xmmintrin.h>
#include <vector>

namespace scriptnode
{
/** A serial container's children as a program for stereo frames, rebuilt whenever the children
    change: plain arithmetic children (see frame_operation) run inline, two per dispatch, and the
    others are called with the frame by value. A frame walk pays one call per child otherwise,
    which costs several times the arithmetic of a small node.

    Steps of bypassed arithmetic children are left out of the program; any bypass change (counted
    by NodeBase::bypassChanges) makes the next frame recompile it on the audio thread, within the
    storage rebuild() reserved. Called children check their own switch. */
class FrameSteps
{
public:
    /** Takes the children in processing order; allocates, so never on the audio thread. */
    void rebuild(const juce::Array<NodeBase::WeakPtr>& childList)
    {
        std::vector<Child> list;
        list.reserve((size_t) childList.size());

        for (auto& c : childList)
        {
            if (auto* n = c.get())
            {
                const auto op = n->getFrameOperation();
                list.push_back({ op.value, n, op.value != nullptr ? op.type : frame_operation::Type::none });
            }
        }

        children = std::move(list);
        program.clear();
        program.reserve(children.size());
        compile(NodeBase::bypassChanges.load(std::memory_order_acquire));
    }

    void clear()
    {
        children.clear();
        program.clear();
    }

    /** The frame at frame[0] and frame[1], loaded as two floats: callers write a frame as two
        floats, and one 8-byte load of two 4-byte stores misses store forwarding (a stall of a
        dozen cycles or more per frame). */
    static snex::Types::span<float, 2> load(const float* frame) noexcept
    {
        snex::Types::span<float, 2> f;
        const auto v = _mm_unpacklo_ps(_mm_load_ss(frame), _mm_load_ss(frame + 1));
        _mm_storel_pi(reinterpret_cast<__m64*>(f.data), v);
        return f;
    }

    forcedinline snex::Types::span<float, 2> process(snex::Types::span<float, 2> f) noexcept
    {
        const auto changes = NodeBase::bypassChanges.load(std::memory_order_acquire);

        if (changes != compiledAt)
            compile(changes);

        for (const auto& s : program)
        {
            switch (s.code)
            {
            case call: f = s.node->processStereoFrameValue(f); break;
            case single + add: apply<add>(f, s.a); break;
            case single + sub: apply<sub>(f, s.a); break;
            case single + mul: apply<mul>(f, s.a); break;
            case pair + 3 * add + add: apply<add, add>(f, s.a, s.b); break;
            case pair + 3 * add + sub: apply<add, sub>(f, s.a, s.b); break;
            case pair + 3 * add + mul: apply<add, mul>(f, s.a, s.b); break;
            case pair + 3 * sub + add: apply<sub, add>(f, s.a, s.b); break;
            case pair + 3 * sub + sub: apply<sub, sub>(f, s.a, s.b); break;
            case pair + 3 * sub + mul: apply<sub, mul>(f, s.a, s.b); break;
            case pair + 3 * mul + add: apply<mul, add>(f, s.a, s.b); break;
            case pair + 3 * mul + sub: apply<mul, sub>(f, s.a, s.b); break;
            case pair + 3 * mul + mul: apply<mul, mul>(f, s.a, s.b); break;
            default: break;
            }
        }

        return f;
    }

private:
    using Value = const relaxed_value<float>*;

    // Operation indexes, and the step codes built from them.
    static constexpr int add = 0, sub = 1, mul = 2;
    static constexpr int call = 0, single = 1, pair = 4;

    struct Child
    {
        Value value;
        NodeBase* node;
        frame_operation::Type type;
    };

    struct Step
    {
        Value a, b;
        NodeBase* node;
        uint8_t code;
    };

    static int indexOf(frame_operation::Type t) noexcept
    {
        using Type = frame_operation::Type;
        return t == Type::add ? add : (t == Type::sub ? sub : mul);
    }

    /** The node's own formulas (see math::Operations). */
    template <int Op>
    static void apply(snex::Types::span<float, 2>& f, Value value) noexcept
    {
        const float v = value->load();

        for (auto& s : f)
        {
            if constexpr (Op == add)
                s = s + v;
            else if constexpr (Op == sub)
                s = s - v;
            else
                s = s * v;
        }
    }

    template <int First, int Second>
    static void apply(snex::Types::span<float, 2>& f, Value a, Value b) noexcept
    {
        apply<First>(f, a);
        apply<Second>(f, b);
    }

    /** The program for the current bypass states: no allocation (rebuild() reserved a step per child). */
    void compile(uint32_t changes) noexcept
    {
        program.clear();
        const Step* open = nullptr; // a single arithmetic step that the next one may join

        for (const auto& c : children)
        {
            if (c.type == frame_operation::Type::none)
            {
                program.push_back({ nullptr, nullptr, c.node, (uint8_t) call });
                open = nullptr;
                continue;
            }

            if (c.node->isBypassed())
                continue;

            const int op = indexOf(c.type);

            if (open != nullptr)
            {
                auto& last = program.back();
                last.code = (uint8_t) (pair + 3 * (last.code - single) + op);
                last.b = c.value;
                open = nullptr;
                continue;
            }

            program.push_back({ c.value, nullptr, c.node, (uint8_t) (single + op) });
            open = &program.back();
        }

        compiledAt = changes;
    }

    std::vector<Child> children;
    std::vector<Step> program;
    uint32_t compiledAt = 0;
};
} // namespace scriptnode
