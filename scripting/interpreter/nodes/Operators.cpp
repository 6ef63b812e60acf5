#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace mivo
{
using RO = RootObject;
using juce::int64;
using juce::uint64;

namespace
{
bool isNumberLike(const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
}

// Integer arithmetic wraps instead of overflowing (overflow of signed integers is undefined).
int64 wrapAdd(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) + static_cast<uint64>(b)); }
int64 wrapSub(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) - static_cast<uint64>(b)); }
int64 wrapMul(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) * static_cast<uint64>(b)); }

const double infinity = std::numeric_limits<double>::infinity();


struct AdditionOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a + b; }
    juce::var getWithInts(int64 a, int64 b) const override { return wrapAdd(a, b); }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override
    {
        const auto bytesA = std::strlen(a.toRawUTF8());
        const auto bytesB = std::strlen(b.toRawUTF8());

        if (bytesA + bytesB > maxScriptStringBytes)
            location.throwError("String too long");

        // Joined in one buffer of the final size: operator+ would measure both texts again.
        juce::String result;
        result.preallocateBytes(bytesA + bytesB + 1);
        auto* dest = result.getCharPointer().getAddress();
        std::memcpy(dest, a.toRawUTF8(), bytesA);
        std::memcpy(dest + bytesA, b.toRawUTF8(), bytesB);
        dest[bytesA + bytesB] = 0;
        return result;
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override;
};

struct SubtractionOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a - b; }
    juce::var getWithInts(int64 a, int64 b) const override { return wrapSub(a, b); }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override;
};

struct MultiplyOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a * b; }
    juce::var getWithInts(int64 a, int64 b) const override { return wrapMul(a, b); }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override;
};

struct DivideOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return b != 0 ? a / b : infinity; }
    juce::var getWithInts(int64 a, int64 b) const override
    {
        return b != 0 ? static_cast<double>(a) / static_cast<double>(b) : infinity;
    }
};

struct ModuloOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;

    juce::var getWithDoubles(double a, double b) const override
    {
        if (b == 0 || !std::isfinite(a) || !std::isfinite(b))
            return infinity;

        // Rounded to the nearest integer (ties to even), then taken as 32-bit values.
        const auto ra = static_cast<int64>(std::nearbyint(juce::jlimit(-9.0e18, 9.0e18, a)));
        const auto rb = static_cast<int64>(std::nearbyint(juce::jlimit(-9.0e18, 9.0e18, b)));
        const auto ia = static_cast<juce::int32>(static_cast<juce::uint32>(ra));
        const auto ib = static_cast<juce::int32>(static_cast<juce::uint32>(rb));

        if (ib == 0)
            return infinity;

        if (ib == -1)
            return 0;

        return ia % ib;
    }

    juce::var getWithInts(int64 a, int64 b) const override
    {
        if (b == 0)
            return infinity;

        if (b == -1)
            return static_cast<int64>(0);

        return a % b;
    }
};

struct BitwiseAndOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override { return a & b; }
};

struct BitwiseOrOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override { return a | b; }
};

struct BitwiseXorOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override { return a ^ b; }
};

juce::var bufferShift(const juce::var& a, const juce::var& b, bool left)
{
    // A DSP module shifted either way runs over the buffers in place.
    if (auto* dsp = dynamic_cast<DspInstance*>(a.getObject()))
    {
        dsp->processBlock(b);
        return a;
    }

    auto* bufferA = VariantBufferHelpers::getBuffer(a);
    auto* bufferB = VariantBufferHelpers::getBuffer(b);

    if (left)
    {
        if (bufferA != nullptr)
        {
            if (bufferB != nullptr && bufferB->getSize() < bufferA->getSize())
                throw juce::String("second buffer too small: " + juce::String(bufferA->getSize()));

            if (bufferB != nullptr || isNumberLike(b))
                VariantBufferHelpers::applyOperator(VariantBufferHelpers::Operator::copyIn, a, b);
        }

        return a;
    }

    if (bufferB != nullptr)
    {
        if (bufferA != nullptr)
        {
            if (bufferB->getSize() < bufferA->getSize())
                throw juce::String("destination buffer too small: " + juce::String(bufferA->getSize()));

            VariantBufferHelpers::applyOperator(VariantBufferHelpers::Operator::copyOut, a, b);
        }
        else if (isNumberLike(a))
        {
            // A number shifted into a buffer fills it unfiltered.
            const auto value = static_cast<float>(static_cast<double>(a));
            auto* data = bufferB->getWritePointer();

            for (int i = 0; i < bufferB->getSize(); ++i)
                data[i] = value;
        }
    }

    return a;
}

struct LeftShiftOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override
    {
        return static_cast<int>(static_cast<juce::uint32>(a) << (b & 31));
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return bufferShift(a, b, true); }
};

struct RightShiftOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override
    {
        return static_cast<int>(static_cast<juce::int32>(static_cast<juce::uint32>(a)) >> (b & 31));
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return bufferShift(a, b, false); }
};

struct RightShiftUnsignedOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override
    {
        return static_cast<int>(static_cast<juce::uint32>(a) >> (b & 31));
    }
};

struct EqualsOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithUndefinedArg() const override { return true; }
    juce::var getWithDoubles(double a, double b) const override { return a == b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a == b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a == b; }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return RO::valuesEqual(a, b); }
};

struct NotEqualsOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithUndefinedArg() const override { return false; }
    juce::var getWithDoubles(double a, double b) const override { return a != b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a != b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a != b; }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return !RO::valuesEqual(a, b); }
};

struct LessThanOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a < b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a < b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a.compare(b) < 0; }
};

struct LessThanOrEqualOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a <= b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a <= b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a.compare(b) <= 0; }
};

struct GreaterThanOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a > b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a > b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a.compare(b) > 0; }
};

struct GreaterThanOrEqualOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithDoubles(double a, double b) const override { return a >= b; }
    juce::var getWithInts(int64 a, int64 b) const override { return a >= b; }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override { return a.compare(b) >= 0; }
};

struct LogicalAndOp : public RO::BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;
    juce::var getResult(const RO::Scope& s) const override { return lhs->getResult(s) && rhs->getResult(s); }
};

struct LogicalOrOp : public RO::BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;
    juce::var getResult(const RO::Scope& s) const override { return lhs->getResult(s) || rhs->getResult(s); }
};

struct TypeEqualsOp : public RO::BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;
    juce::var getResult(const RO::Scope& s) const override
    {
        const auto b = rhs->getResult(s);
        const auto a = lhs->getResult(s);
        return RO::isStrictlyEqual(a, b);
    }
};

struct TypeNotEqualsOp : public RO::BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;
    juce::var getResult(const RO::Scope& s) const override
    {
        const auto b = rhs->getResult(s);
        const auto a = lhs->getResult(s);
        return !RO::isStrictlyEqual(a, b);
    }
};

// Element-wise buffer arithmetic; the left buffer is changed in place and is the result.
juce::var bufferArithmetic(const RO::BinaryOperator& op, VariantBufferHelpers::Operator kind, const juce::var& a, const juce::var& b)
{
    auto* bufferA = VariantBufferHelpers::getBuffer(a);

    if (bufferA == nullptr)
        return op.throwTypeError(a.isArray() ? "Array" : "Object");

    if (auto* bufferB = VariantBufferHelpers::getBuffer(b))
        if (bufferB->getSize() != bufferA->getSize())
            op.location.throwError("Buffer size mismatch: " + juce::String(bufferB->getSize()) + " vs. " + juce::String(bufferA->getSize()));

    VariantBufferHelpers::applyOperator(kind, a, b);
    return a;
}

juce::var AdditionOp::getWithArrayOrObject(const juce::var& a, const juce::var& b) const
{
    return bufferArithmetic(*this, VariantBufferHelpers::Operator::add, a, b);
}

juce::var SubtractionOp::getWithArrayOrObject(const juce::var& a, const juce::var& b) const
{
    return bufferArithmetic(*this, VariantBufferHelpers::Operator::subtract, a, b);
}

juce::var MultiplyOp::getWithArrayOrObject(const juce::var& a, const juce::var& b) const
{
    return bufferArithmetic(*this, VariantBufferHelpers::Operator::multiply, a, b);
}
} // namespace

juce::var RO::BinaryOperator::throwTypeError(const char* typeName) const
{
    location.throwError(juce::String(operation) + " is not allowed on the " + typeName + " type");
}

juce::var RO::BinaryOperator::getResult(const Scope& s) const
{
    // Plain reads are used where they live, without a copy; anything else is computed in order.
    if (rhsIsPlainRead)
    {
        ValueHolder aValue, bValue;
        const auto& a = readValue(*lhs, s, aValue);
        return evaluate(a, readValue(*rhs, s, bValue));
    }

    const auto a = lhs->getResult(s);
    return evaluate(a, rhs->getResult(s));
}

juce::var RO::BinaryOperator::evaluate(const juce::var& a, const juce::var& b) const
{
    // Plain numbers read without juce::var's out-of-line type tests.
    PlainNumber na, nb;

    if (NumberAccess::read(a, na) && NumberAccess::read(b, nb))
    {
        if (na.isDouble || nb.isDouble)
            return getWithDoubles(na.asDouble(), nb.asDouble());

        return getWithInts(na.integer, nb.integer);
    }


    // Plain numbers first: the loops of scripts are mostly int and double arithmetic.
    const bool aIsDouble = a.isDouble(), bIsDouble = b.isDouble();

    if ((aIsDouble || a.isInt64() || a.isInt()) && (bIsDouble || b.isInt64() || b.isInt()))
    {
        if (aIsDouble || bIsDouble)
            return getWithDoubles(static_cast<double>(a), static_cast<double>(b));

        return getWithInts(static_cast<int64>(a), static_cast<int64>(b));
    }

    if (isNumberLike(a) && isNumberLike(b))
    {
        if (a.isDouble() || b.isDouble())
            return getWithDoubles(static_cast<double>(a), static_cast<double>(b));

        return getWithInts(static_cast<int64>(a), static_cast<int64>(b));
    }

    if (a.isArray() || a.isObject())
        return getWithArrayOrObject(a, b);

    if (isNumberLike(a) && VariantBufferHelpers::isBuffer(b))
        return getWithArrayOrObject(a, b);

    return getWithStrings(a.isUndefined() ? juce::String("undefined") : a.toString(),
                          b.isUndefined() ? juce::String("undefined") : b.toString());
}

RO::Statement* RO::BinaryOperatorBase::getChildStatement(int i) const
{
    return i == 0 ? lhs.get() : (i == 1 ? rhs.get() : nullptr);
}

bool RO::BinaryOperatorBase::replaceChildStatement(StatementPtr& n, Statement* c)
{
    const bool replaced = replaceExpressionSlot(lhs, n, c) || replaceExpressionSlot(rhs, n, c);
    rhsIsPlainRead = rhs->isPlainRead();
    return replaced;
}

ExpPtr createBinaryOperator(const char* token, const RO::SourceLocation& l, ExpPtr a, ExpPtr b)
{
    using namespace TokenTypes;

#define MIVO_OPERATOR(tokenName, className) \
    if (token == tokenName) \
        return std::make_unique<className>(l, std::move(a), std::move(b), tokenName);

    MIVO_OPERATOR(plus, AdditionOp)
    MIVO_OPERATOR(minus, SubtractionOp)
    MIVO_OPERATOR(times, MultiplyOp)
    MIVO_OPERATOR(divide, DivideOp)
    MIVO_OPERATOR(modulo, ModuloOp)
    MIVO_OPERATOR(bitwiseAnd, BitwiseAndOp)
    MIVO_OPERATOR(bitwiseOr, BitwiseOrOp)
    MIVO_OPERATOR(bitwiseXor, BitwiseXorOp)
    MIVO_OPERATOR(leftShift, LeftShiftOp)
    MIVO_OPERATOR(rightShift, RightShiftOp)
    MIVO_OPERATOR(rightShiftUnsigned, RightShiftUnsignedOp)
    MIVO_OPERATOR(equals, EqualsOp)
    MIVO_OPERATOR(notEquals, NotEqualsOp)
    MIVO_OPERATOR(lessThan, LessThanOp)
    MIVO_OPERATOR(lessThanOrEqual, LessThanOrEqualOp)
    MIVO_OPERATOR(greaterThan, GreaterThanOp)
    MIVO_OPERATOR(greaterThanOrEqual, GreaterThanOrEqualOp)
    MIVO_OPERATOR(logicalAnd, LogicalAndOp)
    MIVO_OPERATOR(logicalOr, LogicalOrOp)
    MIVO_OPERATOR(typeEquals, TypeEqualsOp)
    MIVO_OPERATOR(typeNotEquals, TypeNotEqualsOp)

#undef MIVO_OPERATOR

    jassertfalse;
    l.throwError("Unknown operator " + juce::String(token));
}
} // namespace mivo
