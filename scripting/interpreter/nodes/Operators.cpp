/*
 * Evaluates the binary operators of scripts. createBinaryOperator picks a node type for a token,
 * and the node reads its operands and hands them to BinaryOperator::evaluate, which chooses a
 * getWith method by their types. Arithmetic and comparison nodes also carry a number kind, set by
 * setNumberOp from their operands, so that plain numbers can skip evaluate. The result must be the
 * same on both paths, which is why the arithmetic exists twice. Logical and strict-equality nodes
 * derive from BinaryOperatorBase and read their operands themselves. Additions are folded as a
 * chain, so that a long concatenation grows one buffer.
 */
#include "scripting/interpreter/data/ScriptMemory.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "scripting/interpreter/nodes/CallHelpers.h"
#include "scripting/interpreter/nodes/NumberAccess.h"
#include "scripting/interpreter/parser/ScriptTokeniser.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <typeinfo>

namespace mivo
{
using RO = RootObject;
using juce::int64;
using juce::uint64;

namespace
{
// Undefined and void count as numbers here, so they reach the integer or double arithmetic instead
// of being joined as texts. Texts, arrays and objects do not.
bool isNumberLike(const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
}

// Integer arithmetic wraps instead of overflowing (overflow of signed integers is undefined).
int64 wrapAdd(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) + static_cast<uint64>(b)); }
int64 wrapSub(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) - static_cast<uint64>(b)); }
int64 wrapMul(int64 a, int64 b) noexcept { return static_cast<int64>(static_cast<uint64>(a) * static_cast<uint64>(b)); }

// Stands for the result of dividing by zero, whatever the dividend: 0 / 0 and -1 / 0 give it too,
// where plain IEEE division gives NaN and minus infinity.
const double infinity = std::numeric_limits<double>::infinity();


struct AdditionOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;

    /** a + b + c ...: once the sum so far is a text, the further operands are appended to one
        buffer instead of each operator building a new text. Operands are read in the order and
        way the operators read them; errors come from the operator that raises them. */
    juce::var getResult(const RO::Scope& s) const override;

    juce::var getWithDoubles(double a, double b) const override { return a + b; }
    juce::var getWithInts(int64 a, int64 b) const override { return wrapAdd(a, b); }
    juce::var getWithStrings(const juce::String& a, const juce::String& b) const override
    {
        // Lengths are counted in UTF-8 bytes, not characters, because the limit and the copying
        // below work on bytes.
        const auto bytesA = std::strlen(a.toRawUTF8());
        const auto bytesB = std::strlen(b.toRawUTF8());

        if (bytesA + bytesB > maxScriptStringBytes)
            location.throwError("String too long");

        // The extra byte is for the terminator. Asking before the allocation turns a lack of
        // memory into a script error at this operator.
        if (!ScriptMemory::mayMakeText(bytesA + bytesB + 1))
            location.throwError(ScriptMemory::outOfMemoryMessage);

        // Joined in one buffer of the final size: operator+ would measure both texts again.
        juce::String result;
        result.preallocateBytes(bytesA + bytesB + 1);
        // Taken after preallocateBytes, since that call may give the text a new buffer and leave
        // an earlier pointer dangling.
        auto* dest = result.getCharPointer().getAddress();
        std::memcpy(dest, a.toRawUTF8(), bytesA);
        std::memcpy(dest + bytesA, b.toRawUTF8(), bytesB);
        // juce::String finds its end by this zero. For "ab" + "c" it goes to index 3 of the 4
        // bytes asked for.
        dest[bytesA + bytesB] = 0;
        return result;
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override;
};

// Texts are not overridden here, so two operands that end up as texts are left to the base class's
// getWithStrings.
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
    // Minus zero compares equal to 0 and so gives plus infinity as well. A NaN divisor passes the
    // test and gives NaN.
    juce::var getWithDoubles(double a, double b) const override { return b != 0 ? a / b : infinity; }
    juce::var getWithInts(int64 a, int64 b) const override
    {
        // Integers are divided as doubles, so 7 / 2 is 3.5 and 6 / 2 is the double 3.0. Integers
        // beyond 2^53 may be rounded first.
        return b != 0 ? static_cast<double>(a) / static_cast<double>(b) : infinity;
    }
};

struct ModuloOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;

    juce::var getWithDoubles(double a, double b) const override
    {
        // NaN and infinities have no integer value to cast to, so they are sorted out before the
        // rounding.
        if (b == 0 || !std::isfinite(a) || !std::isfinite(b))
            return infinity;

        // Rounded to the nearest integer (ties to even), then taken as 32-bit values.
        const auto ra = static_cast<int64>(std::nearbyint(juce::jlimit(-9.0e18, 9.0e18, a)));
        // The clamp keeps the cast defined, as int64 ends near 9.22e18. With 7.5 % 2.0 the
        // ties-to-even rounding gives 8 and 2, so the result is 0.
        const auto rb = static_cast<int64>(std::nearbyint(juce::jlimit(-9.0e18, 9.0e18, b)));
        // Keeps the low 32 bits and reads them as signed: 4294967297.0 becomes 1.
        const auto ia = static_cast<juce::int32>(static_cast<juce::uint32>(ra));
        const auto ib = static_cast<juce::int32>(static_cast<juce::uint32>(rb));

        // A divisor that was not zero can be zero by now: 0.4 rounds to 0, and 4294967296.0 has no
        // bits set in its low half.
        if (ib == 0)
            return infinity;

        // The smallest int32 % -1 overflows, which is undefined in C++. The remainder by -1 is 0
        // for all integers anyway.
        if (ib == -1)
            return 0;

        // The sign follows the dividend, as in C++: -7 % 3 is -1.
        return ia % ib;
    }

    // Integers keep their 64 bits here, unlike in getWithDoubles, which narrows to 32.
    juce::var getWithInts(int64 a, int64 b) const override
    {
        if (b == 0)
            return infinity;

        // The same overflow guard as for doubles, for the smallest int64. The cast keeps the
        // result an int64 like the normal path.
        if (b == -1)
            return static_cast<int64>(0);

        return a % b;
    }
};

struct BitwiseAndOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    // Works on the full 64 bits, while the shifts further down take the low 32 bits of their left
    // operand.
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

// Carries out << and >> when evaluate finds an array or object on the left, or a number on the
// left of a buffer. The left operand is returned in each case that does not throw, so a chain such
// as a << b << c keeps working on a.
juce::var bufferShift(const juce::var& a, const juce::var& b, bool left)
{
    // A DSP module shifted either way runs over the buffers in place.
    if (auto* dsp = dynamic_cast<DspInstance*>(a.getObject()))
    {
        dsp->processBlock(b);
        return a;
    }

    // Either pointer may be null: the operands can be ordinary arrays, other objects, numbers or
    // texts.
    auto* bufferA = VariantBufferHelpers::getBuffer(a);
    auto* bufferB = VariantBufferHelpers::getBuffer(b);

    if (left)
    {
        if (bufferA != nullptr)
        {
            // The source must cover the whole destination, but may be longer. The error is a bare
            // juce::String because this free function has no operator location to raise it at.
            if (bufferB != nullptr && bufferB->getSize() < bufferA->getSize())
                throw juce::String("second buffer too small: " + juce::String(bufferA->getSize()));

            // Other right operands, such as texts, are passed over without an error and the buffer
            // stays as it was.
            if (bufferB != nullptr || isNumberLike(b))
                VariantBufferHelpers::applyOperator(VariantBufferHelpers::Operator::copyIn, a, b);
        }

        return a;
    }

    // For >> the right operand is the destination. If it is not a buffer, nothing is written.
    if (bufferB != nullptr)
    {
        if (bufferA != nullptr)
        {
            // The roles are swapped here: the left buffer is the source, so the right one must be
            // at least as long.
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
        // The count is masked to 0..31, since shifting by the full width or more is undefined: 1
        // << 33 gives 2. Shifting as uint32 avoids signed overflow, so 1 << 31 becomes the
        // smallest int.
        return static_cast<int>(static_cast<juce::uint32>(a) << (b & 31));
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return bufferShift(a, b, true); }
};

struct RightShiftOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override
    {
        // The low 32 bits are read as signed before the shift, so the sign bit is repeated: -8 >>
        // 1 is -4.
        return static_cast<int>(static_cast<juce::int32>(static_cast<juce::uint32>(a)) >> (b & 31));
    }
    juce::var getWithArrayOrObject(const juce::var& a, const juce::var& b) const override { return bufferShift(a, b, false); }
};

struct RightShiftUnsignedOp : public RO::BinaryOperator
{
    using BinaryOperator::BinaryOperator;
    juce::var getWithInts(int64 a, int64 b) const override
    {
        // Shifted as unsigned, so zeros come in from the left: -1 shifted by 28 gives 15.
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
    // Reached when the left side is an array or object, or a number facing a buffer. A text
    // compared with an array is compared through the texts of both.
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
    // Compares by character, not by numeric value, so "10" is less than "9". Since evaluate turns
    // both sides into texts when one is a text, a number against a text is ordered this way too.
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

// Derives from the base without evaluate because the right operand must not run when the left one
// settles the answer. The result is a bool, not one of the operands: 5 && 3 gives true.
struct LogicalAndOp : public RO::BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;
    juce::var getResult(const RO::Scope& s) const override { return lhs->getResult(s) && rhs->getResult(s); }
};

// Short-circuits the other way: a true left operand leaves the right one unread.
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
        // The right operand is read before the left, the reverse of BinaryOperator. Swapping the
        // lines would be visible to scripts whose operands have side effects.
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
        // Keeps the reading order of TypeEqualsOp, so that a comparison and its negation run side
        // effects alike.
        const auto b = rhs->getResult(s);
        const auto a = lhs->getResult(s);
        return !RO::isStrictlyEqual(a, b);
    }
};

// Element-wise buffer arithmetic; the left buffer is changed in place and is the result.
juce::var bufferArithmetic(const RO::BinaryOperator& op, VariantBufferHelpers::Operator kind, const juce::var& a, const juce::var& b)
{
    auto* bufferA = VariantBufferHelpers::getBuffer(a);

    // A number on the left of a buffer arrives here as well and is refused, with "Object" as the
    // type named.
    if (bufferA == nullptr)
        return op.throwTypeError(a.isArray() ? "Array" : "Object");

    // Sizes must match exactly here, while the shift operators accept a longer source. A right
    // operand that is not a buffer goes to applyOperator unchecked.
    if (auto* bufferB = VariantBufferHelpers::getBuffer(b))
        if (bufferB->getSize() != bufferA->getSize())
            op.location.throwError("Buffer size mismatch: " + juce::String(bufferB->getSize()) + " vs. " + juce::String(bufferA->getSize()));

    VariantBufferHelpers::applyOperator(kind, a, b);
    return a;
}

/** A text built by appending, with room that grows in powers of two. */
class TextBuilder
{
public:
    /** Starts with a copy of the text; the copy is made unique on the first append. */
    explicit TextBuilder(juce::String start) : text(std::move(start)), numBytes(std::strlen(text.toRawUTF8())) {}

    /** Appends the text a + operator appends for the value; raises at the operator when the result
        would be too long, as joining the two texts does. */
    void append(const RO::BinaryOperator& op, const juce::var& v)
    {
        // Whole numbers are written as juce::String writes them, without a text of their own.
        if (PlainNumber n; NumberAccess::read(v, n) && !n.isDouble)
        {
            // The longest int64, -9223372036854775808, takes 20 characters, so to_chars cannot run
            // out of room. No terminator is needed because the length is passed along.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof(digits), n.integer).ptr;
            appendBytes(op, digits, static_cast<size_t>(end - digits));
            return;
        }

        // Held in a local because appendBytes reads its bytes through a raw pointer.
        const auto piece = ScriptValueHelpers::toText(v);
        appendBytes(op, piece.toRawUTF8(), std::strlen(piece.toRawUTF8()));
    }

    // Moves the text out, so the builder must not be appended to afterwards.
    juce::var release() { return juce::var(std::move(text)); }

private:
    // Throws before touching the text if the limit or the memory check fails. The bytes need no
    // terminator of their own.
    void appendBytes(const RO::BinaryOperator& op, const char* bytes, size_t pieceBytes)
    {
        if (numBytes + pieceBytes > maxScriptStringBytes)
            op.location.throwError("String too long");

        // With room still 0 this is true even for an empty piece, so the first append gives the
        // text its own buffer before anything is written into it.
        if (numBytes + pieceBytes + 1 > room)
        {
            room = juce::jmax(room, static_cast<size_t>(32));

            // Doubling keeps the number of reallocations small over many appends. A start of 40
            // bytes plus a piece of 5 needs 46 with the terminator, so room goes from 32 to 64.
            while (room < numBytes + pieceBytes + 1)
                room *= 2;

            if (!ScriptMemory::mayMakeText(room))
                op.location.throwError(ScriptMemory::outOfMemoryMessage);

            text.preallocateBytes(room);
        }

        // Fetched anew on each append, as preallocateBytes may have moved the text.
        auto* dest = text.getCharPointer().getAddress();
        std::memcpy(dest + numBytes, bytes, pieceBytes);
        numBytes += pieceBytes;
        // Ends the text after each append, so release can hand it over as it is.
        dest[numBytes] = 0;
    }

    juce::String text;
    // Length in bytes without the terminator; the next piece is written at this offset.
    size_t numBytes;

    // The room asked for so far; 0 while the text is still the start's, which may be shared.
    size_t room = 0;
};

juce::var AdditionOp::getResult(const RO::Scope& s) const
{
    // Both operands can give numbers, so no text is expected and the base class's number path is
    // tried first.
    if (operandsGiveNumbers)
        return BinaryOperator::getResult(s);

    // The left spine of additions without a number shortcut, this one first; a longer chain
    // continues in the operator where it stops.
    constexpr int maxChain = 32;
    // Ordered from the outside in: for a + b + c, chain[0] adds c and chain[1] adds b. The loop
    // further down therefore runs backwards to keep the order of evaluation.
    const AdditionOp* chain[maxChain];
    int numInChain = 0;

    for (const auto* op = this;;)
    {
        chain[numInChain++] = op;
        const auto* inner = op->lhs.get();

        // An exact type test, which makes the static_cast below valid. Ending the chain here is
        // harmless: the remaining left operand is evaluated as a node of its own, so with 40
        // additions the outer 32 are folded and the inner 8 form their own chain.
        if (numInChain == maxChain || &typeid(*inner) != &typeid(AdditionOp))
            break;

        op = static_cast<const AdditionOp*>(inner);

        // Such an addition is left out of the chain and read as the innermost left operand, so
        // that it uses its own number shortcut.
        if (op->operandsGiveNumbers)
            break;
    }

    // The innermost operator reads its left operand as BinaryOperator::getResult does.
    const auto* innermost = chain[numInChain - 1];
    // Declared outside the loop because sum may point into it during the first round. After that
    // round the sum lives in computed or text.
    ValueHolder first;
    // The left value may be referenced in place only if reading the right operand cannot change
    // it. Otherwise computeValue is used, before the right side runs.
    const auto* sum = innermost->rhsIsPlainRead ? &readValue(*innermost->lhs, s, first) : &computeValue(*innermost->lhs, s, first);
    juce::var computed;
    std::optional<TextBuilder> text;

    for (int i = numInChain; --i >= 0;)
    {
        const auto* op = chain[i];
        // Lives for one round, which is enough: the sum takes over what it needs from the operand
        // before the round ends.
        ValueHolder operand;
        const auto& b = op->rhsIsPlainRead ? readValue(*op->rhs, s, operand) : computeValue(*op->rhs, s, operand);

        // Two plain numbers (the results of calls among them) are added as getWithInts and
        // getWithDoubles add them, straight into the sum's slot.
        if (PlainNumber x, y; !text.has_value() && NumberAccess::read(*sum, x) && NumberAccess::read(b, y))
        {
            PlainNumber r;
            r.isDouble = x.isDouble || y.isDouble;

            if (r.isDouble)
                r.floating = x.asDouble() + y.asDouble();
            else
                r.integer = wrapAdd(x.integer, y.integer);

            // Writing over computed is fine even when sum points at it, since x and y were already
            // read out. If the write is refused, the round goes on to evaluate.
            if (NumberAccess::writeOver(computed, r))
            {
                sum = &computed;
                continue;
            }
        }

        // A text on the left always joins the texts of both sides (see evaluate).
        if (!text.has_value() && sum->isString())
            text.emplace(sum->toString());

        if (text.has_value())
        {
            // From here on sum is no longer looked at. Errors are raised at the operator whose
            // operand did not fit, not at the outermost one.
            text->append(*op, b);
        }
        else
        {
            // Handles the switch to text: with a sum of 3 and the operand "a" this gives "3a", and
            // the next round moves that into the TextBuilder.
            computed = op->evaluate(*sum, b);
            sum = &computed;
        }
    }

    // Two returns: the sum is moved out, where a conditional expression would copy it.
    if (text.has_value())
        return text->release();

    return computed;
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

// Has a return type so that callers can write it in a return statement; it leaves through
// throwError and gives back no value.
juce::var RO::BinaryOperator::throwTypeError(const char* typeName) const
{
    location.throwError(juce::String(operation) + " is not allowed on the " + typeName + " type");
}

namespace
{
using NumberOp = RO::BinaryOperator::NumberOp;

bool isComparison(NumberOp op) noexcept
{
    // Relies on the order of the enum: kinds from equals onwards are comparisons. An arithmetic
    // kind added after equals would be sent to compare.
    return op >= NumberOp::equals;
}

// The arithmetic of getWithInts and getWithDoubles of the four operators, on plain numbers.
[[gnu::always_inline]] inline PlainNumber computeArithmetic(NumberOp op, const PlainNumber& a, const PlainNumber& b) noexcept
{
    PlainNumber r;

    // Division takes the double path even for two integers, as in DivideOp. The caller must pass
    // an arithmetic kind, because the defaults below would take any other as a division or a
    // multiplication.
    if (a.isDouble || b.isDouble || op == NumberOp::divide)
    {
        const double x = a.asDouble(), y = b.asDouble();
        r.isDouble = true;

        switch (op)
        {
            case NumberOp::add: r.floating = x + y; break;
            case NumberOp::subtract: r.floating = x - y; break;
            case NumberOp::multiply: r.floating = x * y; break;
            default: r.floating = y != 0 ? x / y : infinity; break;
        }

        return r;
    }

    switch (op)
    {
        case NumberOp::add: r.integer = wrapAdd(a.integer, b.integer); break;
        case NumberOp::subtract: r.integer = wrapSub(a.integer, b.integer); break;
        // Multiplication is what is left, since divide was handled above.
        default: r.integer = wrapMul(a.integer, b.integer); break;
    }

    return r;
}

// A template so that integers are compared as int64, exact even beyond 2^53, where doubles would
// merge neighbouring values.
template <typename T>
bool compare(NumberOp op, T a, T b) noexcept
{
    switch (op)
    {
        case NumberOp::equals: return a == b;
        case NumberOp::notEquals: return a != b;
        case NumberOp::lessThan: return a < b;
        case NumberOp::lessThanOrEqual: return a <= b;
        case NumberOp::greaterThan: return a > b;
        default: return a >= b;
    }
}

[[gnu::always_inline]] inline bool computeComparison(NumberOp op, const PlainNumber& a, const PlainNumber& b) noexcept
{
    // One double is enough to compare both as doubles. With a NaN the result is false, except for
    // notEquals, where it is true.
    if (a.isDouble || b.isDouble)
        return compare(op, a.asDouble(), b.asDouble());

    return compare(op, a.integer, b.integer);
}
} // namespace

namespace
{
/** The right operand's number: a literal's is kept in the operator. */
[[gnu::always_inline]] inline bool readRightNumber(const RO::BinaryOperator& op, const RO::Scope& s, PlainNumber& result)
{
    if (op.rhsIsNumberLiteral)
    {
        result = op.rhsLiteral;
        return true;
    }

    // May fail at run time, for instance when the operand holds a text at the moment; result must
    // not be used then.
    return op.rhs->getNumber(s, result);
}
} // namespace

bool RO::BinaryOperator::getNumber(const Scope& s, PlainNumber& result) const
{
    PlainNumber a, b;

    // False means the caller has to take another way, such as getResult, which reads the operands
    // again. Comparisons are excluded by givesNumber, as their result is a bool.
    if (!givesNumber || !lhs->getNumber(s, a) || !readRightNumber(*this, s, b))
        return false;

    result = computeArithmetic(numberOp, a, b);
    return true;
}

// The value in the slot takes the place of the left operand, and lhs is not evaluated. With 10 in
// the slot, a subtraction and the literal 3, the slot is given 7.
bool RO::BinaryOperator::applyToNumberSlot(const Scope& s, juce::var& slot) const
{
    if (!givesNumber || isComparison(numberOp) || numberOp == NumberOp::none)
        return false;

    PlainNumber a, b;

    // Nothing has been written at this point, so the slot still has its old value when either read
    // fails.
    if (!NumberAccess::read(slot, a) || !readRightNumber(*this, s, b))
        return false;

    return NumberAccess::write(slot, computeArithmetic(numberOp, a, b));
}

// Answers a number comparison without making a juce::var for it. Other operators, and comparisons
// whose operands turn out not to be numbers, go through getResult.
bool RO::BinaryOperator::getCondition(const Scope& s) const
{
    // Both operands read as numbers change nothing, so giving up afterwards is harmless.
    if (operandsGiveNumbers && isComparison(numberOp))
        if (PlainNumber a, b; lhs->getNumber(s, a) && readRightNumber(*this, s, b))
            return computeComparison(numberOp, a, b);

    return NumberAccess::isTrue(getResult(s));
}

juce::var RO::BinaryOperator::getResult(const Scope& s) const
{
    if (operandsGiveNumbers)
    {
        // The flag says the operands can give numbers, not that they will. If one does not,
        // control falls through and both are read again below.
        if (PlainNumber a, b; lhs->getNumber(s, a) && readRightNumber(*this, s, b))
        {
            if (isComparison(numberOp))
                return computeComparison(numberOp, a, b);

            return NumberAccess::toVar(computeArithmetic(numberOp, a, b));
        }
    }

    // Plain reads are used where they live, without a copy; anything else is computed in order.
    if (rhsIsPlainRead)
    {
        // The two holders must outlive evaluate, which works on references that may point into
        // them.
        ValueHolder aValue, bValue;
        const auto& a = readValue(*lhs, s, aValue);
        return evaluate(a, readValue(*rhs, s, bValue));
    }

    // The left value is copied before the right side runs. In x + f(), where f changes x, the old
    // x is added.
    const auto a = lhs->getResult(s);
    return evaluate(a, rhs->getResult(s));
}

// Chooses the getWith method by operand type. The order of the tests matters: numbers come first
// for speed, then arrays and objects, and texts take whatever is left.
juce::var RO::BinaryOperator::evaluate(const juce::var& a, const juce::var& b) const
{
    // Plain numbers read without juce::var's out-of-line type tests.
    PlainNumber na, nb;

    if (NumberAccess::read(a, na) && NumberAccess::read(b, nb))
    {
        // One double makes the whole operation a double one, so 1 + 2.5 is 3.5; two integers stay
        // integers.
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

    // Adds bools, undefined and void to the plain numbers, so true + 2 is computed as 1 + 2.
    if (isNumberLike(a) && isNumberLike(b))
    {
        if (a.isDouble() || b.isDouble())
            return getWithDoubles(static_cast<double>(a), static_cast<double>(b));

        return getWithInts(static_cast<int64>(a), static_cast<int64>(b));
    }

    // An array or object on the left settles the choice. On the right it does not: a text plus an
    // array is joined as two texts.
    if (a.isArray() || a.isObject())
        return getWithArrayOrObject(a, b);

    // Lets a number be shifted into a buffer, as in 0.5 >> buffer.
    if (isNumberLike(a) && VariantBufferHelpers::isBuffer(b))
        return getWithArrayOrObject(a, b);

    // One text is enough to end up here, so 1 + "2" gives "12".
    return getWithStrings(ScriptValueHelpers::toText(a), ScriptValueHelpers::toText(b));
}

RO::Statement* RO::BinaryOperatorBase::getChildStatement(int i) const
{
    // Index 0 is the left operand and 1 the right; nullptr for other indices marks the end.
    return i == 0 ? lhs.get() : (i == 1 ? rhs.get() : nullptr);
}

bool RO::BinaryOperatorBase::replaceChildStatement(StatementPtr& n, Statement* c)
{
    // Stops at the left slot if that one was replaced, so at most one operand changes per call.
    const bool replaced = replaceExpressionSlot(lhs, n, c) || replaceExpressionSlot(rhs, n, c);
    // Derived from rhs, so it must follow a replacement. A stale true would let getResult keep a
    // reference to the left value while the new right side changes it.
    rhsIsPlainRead = rhs->isPlainRead();
    return replaced;
}

bool RO::BinaryOperator::replaceChildStatement(StatementPtr& n, Statement* c)
{
    const bool replaced = BinaryOperatorBase::replaceChildStatement(n, c);
    // The kind stays the same, but the literal and the number flags depend on the operands and
    // have to be worked out again.
    setNumberOp(numberOp);
    return replaced;
}

// Needs both operands in place, as it dereferences them, and must run again whenever one is
// replaced.
void RO::BinaryOperator::setNumberOp(NumberOp op)
{
    numberOp = op;

    // Exactly a literal: its value is fixed when it is made.
    const auto& right = *rhs;
    const auto* literal = typeid(right) == typeid(LiteralValue) ? static_cast<const LiteralValue*>(&right) : nullptr;
    // A literal that is not a plain number, such as a text, leaves this false and is then
    // evaluated like any other operand.
    rhsIsNumberLiteral = literal != nullptr && NumberAccess::read(literal->value, rhsLiteral);

    operandsGiveNumbers = numberOp != NumberOp::none && lhs->canGiveNumber() && rhs->canGiveNumber();
    // A comparison such as a < b reads numbers but yields a bool, so it has operandsGiveNumbers
    // set and givesNumber not.
    givesNumber = operandsGiveNumbers && !isComparison(numberOp);
}

namespace
{
// Makes the node in the memory of the compiled code if there is one, otherwise on the heap. Both
// come back as the same unique_ptr type, so deleting a node has to cope with either origin.
template <typename NodeType>
std::unique_ptr<NodeType> makeOperator(RO::CompiledCode* code, const RO::SourceLocation& l, ExpPtr a, ExpPtr b, const char* token)
{
    static_assert(alignof(NodeType) <= 8, "a node's memory tells where it came from by its address");

    // Spelled out because make_unique would use the ordinary new and miss the allocation from
    // code.
    if (code != nullptr)
        return std::unique_ptr<NodeType>(new (*code) NodeType(l, std::move(a), std::move(b), token));

    return std::make_unique<NodeType>(l, std::move(a), std::move(b), token);
}
} // namespace

// Tokens are compared by pointer, so the caller must pass the TokenTypes constant itself, not a
// text with the same characters. The operands are moved only in the branch that matches, which
// returns at once.
ExpPtr createBinaryOperator(const char* token, const RO::SourceLocation& l, ExpPtr a, ExpPtr b, RO::CompiledCode* code)
{
    using namespace TokenTypes;

#define MIVO_OPERATOR(tokenName, className) \
    if (token == tokenName) \
        return makeOperator<className>(code, l, std::move(a), std::move(b), tokenName);

// setNumberOp comes after construction because it inspects the operands, which the node owns by
// then.
#define MIVO_NUMBER_OPERATOR(tokenName, className, op) \
    if (token == tokenName) \
    { \
        auto e = makeOperator<className>(code, l, std::move(a), std::move(b), tokenName); \
        e->setNumberOp(RO::BinaryOperator::NumberOp::op); \
        return e; \
    }

    // The kind must fit the class: for plain numbers computeArithmetic or compare replaces the
    // getWith methods of the class, so a mismatch would make the result depend on the path taken.
    MIVO_NUMBER_OPERATOR(plus, AdditionOp, add)
    MIVO_NUMBER_OPERATOR(minus, SubtractionOp, subtract)
    MIVO_NUMBER_OPERATOR(times, MultiplyOp, multiply)
    MIVO_NUMBER_OPERATOR(divide, DivideOp, divide)
    MIVO_NUMBER_OPERATOR(equals, EqualsOp, equals)
    MIVO_NUMBER_OPERATOR(notEquals, NotEqualsOp, notEquals)
    MIVO_NUMBER_OPERATOR(lessThan, LessThanOp, lessThan)
    MIVO_NUMBER_OPERATOR(lessThanOrEqual, LessThanOrEqualOp, lessThanOrEqual)
    MIVO_NUMBER_OPERATOR(greaterThan, GreaterThanOp, greaterThan)
    MIVO_NUMBER_OPERATOR(greaterThanOrEqual, GreaterThanOrEqualOp, greaterThanOrEqual)
#undef MIVO_NUMBER_OPERATOR

    MIVO_OPERATOR(modulo, ModuloOp)
    MIVO_OPERATOR(bitwiseAnd, BitwiseAndOp)
    MIVO_OPERATOR(bitwiseOr, BitwiseOrOp)
    MIVO_OPERATOR(bitwiseXor, BitwiseXorOp)
    MIVO_OPERATOR(leftShift, LeftShiftOp)
    MIVO_OPERATOR(rightShift, RightShiftOp)
    MIVO_OPERATOR(rightShiftUnsigned, RightShiftUnsignedOp)
    MIVO_OPERATOR(logicalAnd, LogicalAndOp)
    MIVO_OPERATOR(logicalOr, LogicalOrOp)
    MIVO_OPERATOR(typeEquals, TypeEqualsOp)
    MIVO_OPERATOR(typeNotEquals, TypeNotEqualsOp)

#undef MIVO_OPERATOR

    jassertfalse;
    // Raised as a script error at the operator; as throwError does not come back, no return value
    // follows.
    l.throwError("Unknown operator " + juce::String(token));
}
} // namespace mivo
