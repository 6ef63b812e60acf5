#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace scriptnode
{
/** The value type node parameters and the editor exchange: a type tag and an 8-byte payload. */
struct TaggedValue
{
    enum Tag : uint8_t
    {
        Float = 16,
        Double = 32,
        Integer = 64,
        Block = 128,
        Pointer = 143
    };

    static TaggedValue fromFloat(float v) noexcept { TaggedValue t; t.tag = Float; t.f = v; return t; }
    static TaggedValue fromDouble(double v) noexcept { TaggedValue t; t.tag = Double; t.d = v; return t; }
    static TaggedValue fromInteger(int64_t v) noexcept { TaggedValue t; t.tag = Integer; t.i = v; return t; }
    static TaggedValue fromPointer(void* p) noexcept { TaggedValue t; t.tag = Pointer; t.p = p; return t; }
    static TaggedValue block() noexcept { TaggedValue t; t.tag = Block; t.p = nullptr; return t; }

    static bool isFloatingPointType(int tag) noexcept { return tag == Float || tag == Double; }

    /** Float and double as they are, integers converted, other tags 0. */
    double toDouble() const noexcept;

    /** Whole numbers with ".", others in the shortest form, trailing zeros dropped; floats end in "f";
        pointers as "p0x" and lower-case hex digits; blocks as "block()". */
    juce::String toString() const;

    /** A parameter value as the graph editor shows it (trailing zeros dropped). */
    static juce::String toString(const juce::var& value);

    uint8_t tag = Double;

    union
    {
        float f;
        double d = 0.0;
        int64_t i;
        void* p;
    };
};
} // namespace scriptnode
