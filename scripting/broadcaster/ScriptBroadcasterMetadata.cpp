/*
 * Turns the metadata argument of a script call, a plain string or a JSON object, into a Metadata
 * value, and turns such a value back into JSON. Parsing does not stop at bad input: a failure is
 * stored in `r` beside whatever could be read, so callers have to look at `r` themselves. The id
 * is read before the colour, because a colour of -1 is computed from the id's hash.
 */
#include "scripting/broadcaster/ScriptBroadcaster.h"

#include "scripting/content/ContentHelpers.h"

namespace mivo::ScriptingObjects
{
juce::int64 ScriptBroadcaster::Metadata::hashOf(const juce::String& idText)
{
    return idText.isEmpty() ? 0 : idText.hashCode64();
}

ScriptBroadcaster::Metadata ScriptBroadcaster::Metadata::parse(const juce::var& value, bool required)
{
    Metadata m;

    if (value.isString())
    {
        const auto text = value.toString();
        m.colour = 0xFF808080;

        if (text.isNotEmpty())
        {
            m.id = juce::Identifier(text);
            m.hash = hashOf(text);
        }
        else if (required)
            m.r = juce::Result::fail("metadata string must not be empty");

        return m;
    }

    auto* object = value.getDynamicObject();

    // With `required` false, a missing object or id is accepted and `r` is left as it was.
    if (required)
    {
        if (object == nullptr)
            m.r = juce::Result::fail("metadata must be a JSON object with `id`, [`commment` and `colour`]");
        else if (value["id"].toString().isEmpty())
            m.r = juce::Result::fail("metadata must have at least a id property");
    }

    // Indexing a var that is not an object yields a void var, so a missing priority becomes 0 and
    // a missing comment an empty string.
    m.priority = (int) value["priority"];
    m.comment = value["comment"].toString();

    // A single tag given as a plain string is not an array and is ignored; empty entries are
    // skipped.
    if (auto* tags = value["tags"].getArray())
        for (const auto& t : *tags)
            if (t.toString().isNotEmpty())
                m.tags.add(juce::Identifier(t.toString()));

    if (object != nullptr)
    {
        const auto idText = value["id"].toString();

        if (idText.isNotEmpty())
        {
            m.id = juce::Identifier(idText);
            m.hash = hashOf(idText);
        }
    }

    if (object == nullptr || ! object->hasProperty("colour"))
        m.colour = 0xFFD3D3D3;
    else if (const auto c = value["colour"]; (c.isInt() || c.isInt64() || c.isDouble()) && (int) c == -1)
    {
        // A colour of its own for every id: the hash's low bits, toned down to one brightness.
        const auto derived = juce::Colour((juce::uint32) (m.hash & 0xFFFFFFFF)).withBrightness(0.7f).withSaturation(0.6f);
        m.colour = derived.getARGB();
    }
    else
        m.colour = ContentHelpers::colourFromVar(c);

    return m;
}

juce::var ScriptBroadcaster::Metadata::toJSON() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty("id", id.toString());
    o->setProperty("comment", comment);
    // Widened to 64 bits so that the alpha byte cannot turn the number negative: 0xFF808080 is
    // written as 4286611584.
    o->setProperty("colour", (juce::int64) colour);

    juce::Array<juce::var> tagList;

    for (const auto& t : tags)
        tagList.add(t.toString());

    o->setProperty("tags", tagList);
    return juce::var(o);
}
} // namespace mivo::ScriptingObjects
