#pragma once

#include "dsp_network/core/ParameterRange.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace scriptnode::parameter
{
/** The function a parameter calls with its new value, and the object it is called with. */
struct callback
{
    using Function = void (*)(void*, double);

    callback() noexcept = default;
    callback(void* o, Function f) noexcept : obj(o), func(f) {}

    bool isValid() const noexcept { return obj != nullptr && func != nullptr; }

    /** Calls the function only when both object and function are set. */
    void call(double v) const
    {
        if (isValid())
            func(obj, v);
    }

    void* obj = nullptr;
    Function func = nullptr;
};

/** How a node type declares one of its parameters: index, id, range with default, value names and
    the callback that sets the value on the node object.

    The id lives in a fixed 32-byte field and holds at most 31 bytes of UTF-8; an id that does not fit
    is not stored and the record counts as invalid (validateParameterList reports it). Literal ids
    are checked when the node type is compiled.
*/
struct description
{
    static constexpr int IdSize = 32;

    description() noexcept = default;

    template <size_t N>
    description(const char (&literalId)[N])
    {
        static_assert(N <= IdSize, "parameter ids hold at most 31 bytes");
        setId(juce::String::fromUTF8(literalId));
    }

    explicit description(const juce::String& parameterId) { setId(parameterId); }
    description(const juce::String& parameterId, const ParameterRange& r);

    /** Stores an id of at most 31 bytes and yields true; a longer or empty one clears the field. */
    bool setId(const juce::String& newId);
    juce::String getId() const { return juce::String::fromUTF8(id); }

    /** True when an id is stored. */
    bool isValid() const noexcept { return idSet; }

    /** Stores the names; with two or more also sets the range 0..count-1, step 1, skew 1. */
    void setParameterValueNames(const juce::StringArray& names);

    ParameterRange getRange() const;
    void setRange(const ParameterRange& r);

    void setDefaultValue(double v) noexcept { defaultValue = (float) v; }

    /** skew = ln 0.5 / ln((centre - min) / (max - min)), with min and max already set. */
    void setSkewForCentre(double centre) noexcept;

    void setCallback(void* obj, callback::Function f) noexcept { callback = { obj, f }; }

    /** Reads one byte record ("[" mark, index, zero-terminated id, five floats); a stream that does not
        start with the mark leaves the description at its defaults. */
    void readFromStream(juce::InputStream& stream);

    /** Writes the byte record that readFromStream reads. */
    void writeToStream(juce::OutputStream& stream) const;

    /** Reads a "Parameter" tree: index = position in the parent, "ID", the range, "Value" as default. */
    static description fromParameterTree(const juce::ValueTree& tree);
    juce::ValueTree toParameterTree() const;

    int index = -1;
    char id[IdSize] = {};
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    float step = 0.0f;
    bool inverted = false;
    bool idSet = false;
    parameter::callback callback;
    juce::StringArray valueNames;

    /** How a control shows the value: a slider's display mode (DisplayModeText::Mode, -1 for
        none given) and the text it writes after a plain number. */
    int displayMode = -1;
    juce::String displaySuffix;

    /** A value a control shows in units of their own, where shownMax > shownMin: the parameter's
        0..1 shows as shownMin + (shownMax - shownMin) x value^(1 / shownSkew), as a skewed
        range maps it. */
    float shownMin = 0.0f;
    float shownMax = 0.0f;
    float shownSkew = 1.0f;
};

/** Reads a whole byte block as a sequence of description records; bytes that are not a record mark
    are skipped, records whose id is not accepted are left out. */
juce::Array<description> parseParameterDescriptions(const void* data, size_t numBytes);
juce::Array<description> parseParameterDescriptions(const juce::MemoryBlock& mb);

/** Forwards values with a run-time index, for nodes whose parameters are known only at run time
    (a node that stands for a whole network): every parameter gets its own forwarder, so no index
    is left without a callback. */
class indexed_forwarder_list
{
public:
    using Setter = void (*)(void* target, int index, double value);

    indexed_forwarder_list() = default;
    indexed_forwarder_list(void* target, Setter setter) : targetObject(target), targetSetter(setter) {}

    void setTarget(void* target, Setter setter) noexcept
    {
        targetObject = target;
        targetSetter = setter;
    }

    /** Makes room for this many parameters (message thread). Forwarders never move, so earlier
        bindings stay valid while the list grows. */
    void resize(int numParameters);
    int size() const noexcept { return forwarders.size(); }

    /** Binds the description's callback to the forwarder of its index (grows the list when needed). */
    void bind(description& d);

private:
    struct forwarder
    {
        static void callStatic(void* obj, double v)
        {
            auto& f = *static_cast<forwarder*>(obj);

            if (f.owner->targetSetter != nullptr)
                f.owner->targetSetter(f.owner->targetObject, f.index, v);
        }

        indexed_forwarder_list* owner = nullptr;
        int index = 0;
    };

    void* targetObject = nullptr;
    Setter targetSetter = nullptr;
    juce::OwnedArray<forwarder> forwarders;

    JUCE_DECLARE_NON_COPYABLE(indexed_forwarder_list)
};
} // namespace scriptnode::parameter

namespace scriptnode
{
/** The parameters of a node type, appended by its createParameters. */
using ParameterDataList = juce::Array<parameter::description>;

/** Checks what the network relies on: every id stored, indexes running 0, 1, 2 ... without gaps or
    duplicates (in list order after sorting by index). */
juce::Result validateParameterList(const ParameterDataList& list);
} // namespace scriptnode
