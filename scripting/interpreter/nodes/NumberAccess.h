#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <utility>

namespace mivo
{
/** A plain number read from a var: int, int64 or double. */
struct PlainNumber
{
    juce::int64 integer = 0;
    double floating = 0.0;
    bool isDouble = false;

    /** An integer held as a 32-bit int (not int64): a copy keeps that type. */
    bool isInt32 = false;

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
            result.isInt32 = false;
            return true;
        }

        if (type == layout.doubleType)
        {
            std::memcpy(&result.floating, payloadOf(v), sizeof(result.floating));
            result.isDouble = true;
            result.isInt32 = false;
            return true;
        }

        if (type == layout.intType)
        {
            int value = 0;
            std::memcpy(&value, payloadOf(v), sizeof(value));
            result.integer = value;
            result.isDouble = false;
            result.isInt32 = true;
            return true;
        }

        return false;
    }

    /** The var a number read or computed here stands for. */
    static juce::var toVar(const PlainNumber& n)
    {
        if (n.isDouble)
            return n.floating;

        if (n.isInt32)
            return static_cast<int>(n.integer);

        return n.integer;
    }

    /** Overwrites a slot that holds a plain number with another, as slot = toVar(n) would,
        without constructing a var: numbers own nothing, so only the type and value change.
        False, changing nothing, when the slot holds anything else. */
    static bool write(juce::var& slot, const PlainNumber& n) noexcept
    {
        const auto& layout = getLayout();

        if (!layout.canWrite || !isNumber(slot))
            return false;

        writeUnchecked(slot, n, layout);
        return true;
    }

    /** Adds a whole number (two's complement bits, wrapping) to a slot that holds an int or
        int64, leaving an int64 there as the + operator on whole numbers gives; false, changing
        nothing, when the slot holds anything else (a double included). */
    static bool addToWholeNumber(juce::var& slot, juce::uint64 stepBits) noexcept
    {
        const auto& layout = getLayout();
        const void* type = typeOf(slot);
        juce::uint64 bits = 0;

        if (!layout.canWrite)
            return false;

        if (type == layout.int64Type)
        {
            std::memcpy(&bits, payloadOf(slot), sizeof(bits));
        }
        else if (type == layout.intType)
        {
            int value = 0;
            std::memcpy(&value, payloadOf(slot), sizeof(value));
            bits = static_cast<juce::uint64>(static_cast<juce::int64>(value));
        }
        else
        {
            return false;
        }

        PlainNumber n;
        n.integer = static_cast<juce::int64>(bits + stepBits);
        writeUnchecked(slot, n, layout);
        return true;
    }

    /** slot = value when both hold plain numbers: a number owns nothing, so its var is copied as
        it stands. False, changing nothing, when either holds anything else. */
    static bool copyNumber(juce::var& slot, const juce::var& value) noexcept
    {
        if (!getLayout().canWrite || !isNumber(slot) || !isNumber(value))
            return false;

        std::memcpy(static_cast<void*>(&slot), static_cast<const void*>(&value), sizeof(juce::var));
        return true;
    }

    /** slot = n when slot owns nothing (void, undefined, a bool or a number): the number is
        written over it without constructing a var. False, changing nothing, otherwise. */
    static bool writeOver(juce::var& slot, const PlainNumber& n) noexcept
    {
        const auto& layout = getLayout();

        if (!layout.canWrite || !ownsNothing(slot, layout))
            return false;

        writeUnchecked(slot, n, layout);
        return true;
    }

    /** Moves value into slot, leaving value with something to drop. When slot owns nothing its
        bytes are taken over and value is left void, as var's move constructor leaves it: no
        out-of-line call and no swap. */
    static void moveInto(juce::var& slot, juce::var& value) noexcept
    {
        const auto& layout = getLayout();

        if (!layout.canMove || !ownsNothing(slot, layout) || &slot == &value)
        {
            slot = std::move(value);
            return;
        }

        std::memcpy(static_cast<void*>(&slot), static_cast<const void*>(&value), sizeof(juce::var));
        writeVoid(value, layout);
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

    /** The text v holds, read in place: no copy, so its reference count is left alone. Null
        when v holds anything else, and for every var when the layout is not the known one. */
    static const juce::String* readText(const juce::var& v) noexcept
    {
        const void* textType = getTextType();
        return textType != nullptr && typeOf(v) == textType ? reinterpret_cast<const juce::String*>(payloadOf(v)) : nullptr;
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
        const void* voidType = nullptr;
        const void* undefinedType = nullptr;

        /** Writing in place was checked against var's own constructors. */
        bool canWrite = false;

        /** A moved-from var was checked to hold the void type. */
        bool canMove = false;
    };

    static bool ownsNothing(const juce::var& v, const Layout& layout) noexcept
    {
        const void* type = typeOf(v);
        return type == layout.voidType || type == layout.int64Type || type == layout.doubleType || type == layout.intType
               || type == layout.undefinedType || type == layout.boolType;
    }

    static void writeVoid(juce::var& v, const Layout& layout) noexcept
    {
        auto* bytes = reinterpret_cast<char*>(&v);
        std::memset(bytes + sizeof(void*), 0, sizeof(juce::var) - sizeof(void*));
        std::memcpy(bytes, &layout.voidType, sizeof(layout.voidType));
    }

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

    // A text var keeps its juce::String in its value: the type of the texts, or null when a
    // known text is not found there.
    static const void* getTextType() noexcept
    {
        static const void* const type = [] {
            const juce::String known("text layout"), other("x");
            const juce::var a(known), b(other), empty { juce::String() };
            const auto textOf = [](const juce::var& v) { return reinterpret_cast<const juce::String*>(payloadOf(v))->getCharPointer().getAddress(); };

            const bool valid = a.isString() && typeOf(b) == typeOf(a) && typeOf(empty) == typeOf(a)
                               && typeOf(juce::var(1)) != typeOf(a) && typeOf(juce::var(0.5)) != typeOf(a)
                               && typeOf(juce::var()) != typeOf(a) && textOf(a) == known.getCharPointer().getAddress()
                               && textOf(b) == other.getCharPointer().getAddress() && *textOf(empty) == 0;

            return valid ? typeOf(a) : nullptr;
        }();

        return type;
    }

    static const void* typeOf(const juce::var& v) noexcept
    {
        const void* type = nullptr;
        std::memcpy(&type, &v, sizeof(type));
        return type;
    }

    static const char* payloadOf(const juce::var& v) noexcept { return reinterpret_cast<const char*>(&v) + sizeof(void*); }

    static void writeUnchecked(juce::var& slot, const PlainNumber& n, const Layout& layout) noexcept
    {
        auto* bytes = reinterpret_cast<char*>(&slot);
        const void* type = n.isDouble ? layout.doubleType : (n.isInt32 ? layout.intType : layout.int64Type);
        std::memset(bytes + sizeof(void*), 0, sizeof(juce::var) - sizeof(void*));
        std::memcpy(bytes, &type, sizeof(type));

        if (n.isDouble)
            std::memcpy(bytes + sizeof(void*), &n.floating, sizeof(n.floating));
        else if (n.isInt32)
        {
            const auto value = static_cast<int>(n.integer);
            std::memcpy(bytes + sizeof(void*), &value, sizeof(value));
        }
        else
            std::memcpy(bytes + sizeof(void*), &n.integer, sizeof(n.integer));
    }

    static const Layout& getLayout() noexcept
    {
        static const Layout layout = [] {
            const juce::var i(-7), i2(12), l(static_cast<juce::int64>(0x123456789ll)), l2(static_cast<juce::int64>(-3)), d(2.5), d2(-0.25);

            const juce::var yes(true), no(false), none, undefined = juce::var::undefined();
            Layout candidate { typeOf(i), typeOf(l), typeOf(d), typeOf(yes), typeOf(none), typeOf(undefined) };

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
                               && candidate.boolType != candidate.intType && yesValue && !noValue
                               && none.isVoid() && undefined.isUndefined() && candidate.voidType != nullptr
                               && candidate.undefinedType != nullptr && candidate.voidType != candidate.undefinedType
                               && typeOf(juce::var()) == candidate.voidType && typeOf(juce::var::undefined()) == candidate.undefinedType;

            if (!valid)
                return Layout {};

            // A write must give exactly the var the constructor gives.
            const auto writes = [&candidate](const juce::var& original, const PlainNumber& n, const juce::var& expected) {
                juce::var v(original);
                writeUnchecked(v, n, candidate);
                return v.isInt() == expected.isInt() && v.isInt64() == expected.isInt64()
                       && v.isDouble() == expected.isDouble() && v.equalsWithSameType(expected);
            };

            PlainNumber asDouble, asInt64, asInt32;
            asDouble.isDouble = true;
            asDouble.floating = -1.75;
            asInt64.integer = 0x123456789ll;
            asInt32.integer = -42;
            asInt32.isInt32 = true;

            candidate.canWrite = writes(juce::var(3), asDouble, juce::var(-1.75))
                                 && writes(juce::var(0.5), asInt64, juce::var(static_cast<juce::int64>(0x123456789ll)))
                                 && writes(juce::var(static_cast<juce::int64>(-1)), asInt32, juce::var(-42))
                                 && writes(juce::var(2.0), asInt32, juce::var(-42));

            // var's move leaves the source with the void type, its value unread: what moveInto leaves.
            juce::var text(juce::String("moved")), taken(std::move(text));
            candidate.canMove = candidate.canWrite && taken.toString() == "moved" && text.isVoid()
                                && typeOf(text) == candidate.voidType;
            return candidate;
        }();

        return layout;
    }
};
} // namespace mivo
