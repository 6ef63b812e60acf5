#include "dsp_network/core/ParameterDescription.h"

#include <cmath>

namespace scriptnode::parameter
{
namespace
{
constexpr char recordMark = '[';
}

description::description(const juce::String& parameterId, const ParameterRange& r)
{
    setId(parameterId);
    setRange(r);
}

bool description::setId(const juce::String& newId)
{
    std::memset(id, 0, sizeof(id));
    idSet = false;

    const auto bytes = newId.getNumBytesAsUTF8();

    if (bytes == 0 || bytes >= (size_t) IdSize)
        return false;

    std::memcpy(id, newId.toRawUTF8(), bytes);
    idSet = true;
    return true;
}

void description::setParameterValueNames(const juce::StringArray& names)
{
    valueNames = names;

    if (names.size() >= 2)
    {
        min = 0.0f;
        max = (float) (names.size() - 1);
        step = 1.0f;
        skew = 1.0f;
        inverted = false;
    }
}

ParameterRange description::getRange() const
{
    ParameterRange r;
    r.rng.start = min;
    r.rng.end = max;
    r.rng.interval = step;
    r.rng.skew = skew;
    r.inverted = inverted;
    return r;
}

void description::setRange(const ParameterRange& r)
{
    min = (float) r.rng.start;
    max = (float) r.rng.end;
    step = (float) r.rng.interval;
    skew = (float) r.rng.skew;
    inverted = r.inverted;
}

void description::setSkewForCentre(double centre) noexcept
{
    const auto p = (centre - (double) min) / ((double) max - (double) min);

    if (p > 0.0 && p < 1.0)
        skew = (float) (std::log(0.5) / std::log(p));
}

void description::readFromStream(juce::InputStream& stream)
{
    if (stream.isExhausted() || stream.readByte() != recordMark)
        return;

    index = stream.readInt();

    juce::MemoryOutputStream idBytes;

    while (! stream.isExhausted())
    {
        const auto c = stream.readByte();

        if (c == 0)
            break;

        idBytes.writeByte(c);
    }

    setId(idBytes.toUTF8());
    min = stream.readFloat();
    max = stream.readFloat();
    defaultValue = stream.readFloat();
    skew = stream.readFloat();
    step = stream.readFloat();
}

void description::writeToStream(juce::OutputStream& stream) const
{
    stream.writeByte(recordMark);
    stream.writeInt(index);
    stream.write(id, std::strlen(id));
    stream.writeByte(0);
    stream.writeFloat(min);
    stream.writeFloat(max);
    stream.writeFloat(defaultValue);
    stream.writeFloat(skew);
    stream.writeFloat(step);
}

description description::fromParameterTree(const juce::ValueTree& tree)
{
    description d(tree.getProperty("ID").toString());
    const auto parent = tree.getParent();
    d.index = parent.isValid() ? parent.indexOf(tree) : -1;
    d.setRange(ParameterRange::fromValueTree(tree, ParameterRange::ValueTreeScheme));
    d.defaultValue = (float) (double) tree.getProperty("Value", 0.0);
    return d;
}

juce::ValueTree description::toParameterTree() const
{
    juce::ValueTree tree("Parameter");
    getRange().storeToValueTree(tree, nullptr);
    tree.setProperty("ID", getId(), nullptr);
    tree.setProperty("Value", (double) defaultValue, nullptr);
    return tree;
}

juce::Array<description> parseParameterDescriptions(const void* data, size_t numBytes)
{
    juce::Array<description> list;

    if (data == nullptr || numBytes == 0)
        return list;

    juce::MemoryInputStream stream(data, numBytes, true);

    while (! stream.isExhausted())
    {
        const auto start = stream.getPosition();

        if (stream.readByte() != recordMark)
            continue;

        stream.setPosition(start);
        description d;
        d.readFromStream(stream);

        if (d.isValid())
            list.add(d);
    }

    return list;
}

juce::Array<description> parseParameterDescriptions(const juce::MemoryBlock& mb)
{
    return parseParameterDescriptions(mb.getData(), mb.getSize());
}

void indexed_forwarder_list::resize(int numParameters)
{
    while (forwarders.size() < numParameters)
        forwarders.add(new forwarder { this, forwarders.size() });
}

void indexed_forwarder_list::bind(description& d)
{
    if (d.index < 0)
        return;

    if (d.index >= size())
        resize(d.index + 1);

    d.setCallback(forwarders[d.index], forwarder::callStatic);
}
} // namespace scriptnode::parameter

namespace scriptnode
{
juce::Result validateParameterList(const ParameterDataList& list)
{
    juce::Array<int> indexes;

    for (const auto& d : list)
    {
        if (! d.isValid())
            return juce::Result::fail("Parameter " + juce::String(d.index) + " has no id or an id longer than 31 bytes");

        if (indexes.contains(d.index))
            return juce::Result::fail("Parameter index " + juce::String(d.index) + " is used twice");

        indexes.add(d.index);
    }

    indexes.sort();

    for (int i = 0; i < indexes.size(); ++i)
        if (indexes[i] != i)
            return juce::Result::fail("Parameter indexes must run from 0 without gaps");

    return juce::Result::ok();
}
} // namespace scriptnode
