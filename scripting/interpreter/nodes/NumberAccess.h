#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace mivo
{
/** A plain number read from a var: int, int64 or double. */
struct PlainNumber
{
    juce::int64 integer = 0;
    double floating = 0.0;
    bool isDouble = false;

    double asDouble() const noexcept { return isDouble ? floating : static_cast<double>(integer); }
};

/** Reads plain numbers straight from a var. juce::var's type tests and conversions are
    out-of-line calls through its type table, several per operator; here they are a pointer
    compare and a load. The layout (type pointer, then the value) is checked once against
    known values; when it differs, nothing counts as a plain number and callers take the
    ordinary path.
*/
class NumberAccess
{
public:
    /** True and the number when v holds an int, int64 or double. */
    static bool read(const juce::var& v, PlainNumber& result) noexcept
    {
        const auto& layout = getLayout();
        const void* type = typeOf(v);

        if (type == layout.int64Type)
        {
            std::memcpy(&result.integer, payloadOf(v), sizeof(result.integer));
            result.isDouble = false;
            return true;
        }

        if (type == layout.doubleType)
        {
            std::memcpy(&result.floating, payloadOf(v), sizeof(result.floating));
            result.isDouble = true;
            return true;
        }

        if (type == layout.intType)
        {
            int value = 0;
            std::memcpy(&value, payloadOf(v), sizeof(value));
            result.integer = value;
            result.isDouble = false;
            return true;
        }

        return false;
    }

    /** The truth of a condition's value; plain numbers and bools without out-of-line calls. */
    static bool isTrue(const juce::var& v) noexcept
    {
        const auto& layout = getLayout();
        const void* type = typeOf(v);

        if (type == layout.boolType)
        {
            bool value = false;
            std::memcpy(&value, payloadOf(v), sizeof(value));
            return value;
        }

        if (PlainNumber n; read(v, n))
            return n.isDouble ? n.floating != 0.0 : n.integer != 0;

        return static_cast<bool>(v);
    }

    /** The array v holds, or null, without var::getArray's dynamic_cast. */
    static juce::Array<juce::var>* readArray(const juce::var& v) noexcept
    {
        const auto& layout = getArrayLayout();

        if (layout.arrayType == nullptr)
            return v.getArray();

        if (typeOf(v) != layout.arrayType)
            return nullptr;

        char* holder = nullptr;
        std::memcpy(&holder, payloadOf(v), sizeof(holder));
        return reinterpret_cast<juce::Array<juce::var>*>(holder + layout.arrayOffset);
    }

    /** True when v holds an int, int64 or double; a pointer compare. */
    static bool isNumber(const juce::var& v) noexcept
    {
        const auto& layout = getLayout();
        const void* type = typeOf(v);
        return type == layout.int64Type || type == layout.doubleType || type == layout.intType;
    }

private:
    static_assert(sizeof(juce::var) == 2 * sizeof(void*), "unexpected juce::var layout");

    struct Layout
    {
        const void* intType = nullptr;
        const void* int64Type = nullptr;
        const void* doubleType = nullptr;
        const void* boolType = nullptr;
    };

    struct ArrayLayout
    {
        const void* arrayType = nullptr;
        std::ptrdiff_t arrayOffset = 0;
    };

    // An array var's value is its reference-counted holder, with the array inside it.
    static const ArrayLayout& getArrayLayout() noexcept
    {
        static const ArrayLayout layout = [] {
            const juce::var a { juce::Array<juce::var> { juce::var(1) } }, b { juce::Array<juce::var>() };

            const auto offsetOf = [](const juce::var& v) {
                char* holder = nullptr;
                std::memcpy(&holder, payloadOf(v), sizeof(holder));
                return reinterpret_cast<char*>(v.getArray()) - holder;
            };

            const ArrayLayout candidate { typeOf(a), offsetOf(a) };
            const bool valid = a.isArray() && candidate.arrayType != nullptr && typeOf(b) == candidate.arrayType
                               && offsetOf(b) == candidate.arrayOffset && candidate.arrayOffset > 0
                               && candidate.arrayOffset <= 64 && typeOf(juce::var(1)) != candidate.arrayType;

            return valid ? candidate : ArrayLayout {};
        }();

        return layout;
    }

    static const void* typeOf(const juce::var& v) noexcept
    {
        const void* type = nullptr;
        std::memcpy(&type, &v, sizeof(type));
        return type;
    }

    static const char* payloadOf(const juce::var& v) noexcept { return reinterpret_cast<const char*>(&v) + sizeof(void*); }

    static const Layout& getLayout() noexcept
    {
        static const Layout layout = [] {
            const juce::var i(-7), i2(12), l(static_cast<juce::int64>(0x123456789ll)), l2(static_cast<juce::int64>(-3)), d(2.5), d2(-0.25);

            const juce::var yes(true), no(false);
            Layout candidate { typeOf(i), typeOf(l), typeOf(d), typeOf(yes) };

            bool yesValue = false, noValue = true;
            std::memcpy(&yesValue, payloadOf(yes), sizeof(yesValue));
            std::memcpy(&noValue, payloadOf(no), sizeof(noValue));

            juce::int64 lv = 0;
            double dv = 0.0;
            int iv = 0;
            std::memcpy(&lv, payloadOf(l), sizeof(lv));
            std::memcpy(&dv, payloadOf(d), sizeof(dv));
            std::memcpy(&iv, payloadOf(i), sizeof(iv));

            const bool valid = candidate.intType != nullptr && candidate.int64Type != nullptr && candidate.doubleType != nullptr
                               && candidate.intType != candidate.int64Type && candidate.int64Type != candidate.doubleType
                               && candidate.intType != candidate.doubleType && typeOf(i2) == candidate.intType
                               && typeOf(l2) == candidate.int64Type && typeOf(d2) == candidate.doubleType
                               && typeOf(juce::var("x")) != candidate.intType && lv == 0x123456789ll && dv == 2.5 && iv == -7
                               && i.isInt() && l.isInt64() && d.isDouble() && yes.isBool() && typeOf(no) == candidate.boolType
                               && candidate.boolType != candidate.intType && yesValue && !noValue;

            return valid ? candidate : Layout {};
        }();

        return layout;
    }
};
} // namespace mivo
