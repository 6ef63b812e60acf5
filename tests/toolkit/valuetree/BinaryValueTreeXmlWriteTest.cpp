/*
 * Checks that the binary form written from an XML document equals, byte for byte, what JUCE
 * streams for the ValueTree it makes of the same document. juceFormOf gives the expected bytes and
 * writeBinaryValueTree the tested ones, for hand-picked, random and large documents. The large
 * ones are also written through a callback in pieces, joined again and compared, so the places
 * where the form is cut must not show in the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/valuetree/BinaryValueTreeCheck.h"

using namespace mivo::ValueTreeConverters;

namespace
{
/** What JUCE writes for the tree it makes of the document. */
juce::MemoryBlock juceFormOf(const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    juce::ValueTree::fromXml(xml).writeToStream(out);
    return out.getMemoryBlock();
}

juce::String base64Of(const char* text)
{
    // MemoryBlock's own base-64 form starts with the byte count and a dot, so "block" gives "5."
    // and then its characters. ValueTree::fromXml decodes exactly this form. strlen leaves the
    // terminating zero out of the data.
    return juce::MemoryBlock(text, std::strlen(text)).toBase64Encoding();
}

/** A document of random shape: names from a small set (so repeated), texts with escapes and
    non-ASCII letters, "base64:" attributes that decode and some that do not, text between elements. */
std::unique_ptr<juce::XmlElement> randomElement(juce::Random& random, int depth)
{
    static const char* const names[] = { "Preset", "Content", "Control", "a", "b-c", "x_y" };
    static const char* const texts[] = { "", "1.0", "Lead;Bass", "a & b < \"c\"", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb5", "line\nbreak" };
    auto xml = std::make_unique<juce::XmlElement>(names[random.nextInt(6)]);
    // About one element in ten draws from 0 to 59 attributes, the others from 0 to 5.
    const int numAttributes = random.nextInt(random.nextInt(10) == 0 ? 60 : 6);

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto kind = random.nextInt(8);
        // The index keeps the names within one element apart, as no base name ends in a digit. A
        // repeated name would overwrite the earlier attribute instead of adding one.
        const juce::String name = names[random.nextInt(6)] + juce::String(i);

        // Two kinds in eight get the "base64:" prefix. When the value decodes, JUCE stores binary
        // data under the name without the prefix. "not base-64" has no dot, so it fails to decode
        // and stays a text under its full name.
        if (kind == 0)
            xml->setAttribute("base64:" + name, base64Of(texts[random.nextInt(6)]));
        else if (kind == 1)
            xml->setAttribute("base64:" + name, "not base-64");
        else
            xml->setAttribute(name, juce::String::fromUTF8(texts[random.nextInt(6)]));
    }

    // The root has depth 0 and elements at depth 5 get no children, which ends the recursion.
    const int numChildren = depth < 5 ? random.nextInt(5) : 0;

    for (int i = 0; i < numChildren; ++i)
    {
        if (random.nextInt(4) == 0)
            xml->addTextElement(juce::String::fromUTF8(texts[random.nextInt(6)]));

        // The parent element takes ownership of the child, hence the release.
        xml->addChildElement(randomElement(random, depth + 1).release());
    }

    return xml;
}

/** A collection of presets as an export reads it from the files. */
std::unique_ptr<juce::XmlElement> presetCollection(int numPresets)
{
    auto collection = std::make_unique<juce::XmlElement>("PresetCollection");

    for (int i = 0; i < numPresets; ++i)
    {
        auto preset = juce::parseXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\" Tags=\"Lead\">\n"
                                     "  <Content Processor=\"Interface\">\n    <Control type=\"ScriptSlider\" id=\"K\" value=\""
                                     + juce::String(i * 0.1) + "\"/>\n  </Content>\n</Preset>\n");
        // Integer division puts ten presets into a bank: 27 gives "Bank 2/Preset 27.preset". Being
        // set after parsing, the path follows Version and Tags, and attribute order shows in the
        // bytes.
        preset->setAttribute("FilePath", "Bank " + juce::String(i / 10) + "/Preset " + juce::String(i) + ".preset");
        collection->addChildElement(preset.release());
    }

    return collection;
}

// Appends the pieces in the order they arrive, so the result matches the whole form only if they
// come front to back without gap or overlap.
juce::MemoryBlock joinedChunks(const juce::XmlElement& xml, size_t chunkSize)
{
    juce::MemoryBlock joined;
    writeBinaryValueTree(xml, [&](const void* data, size_t n) { joined.append(data, n); }, chunkSize);
    return joined;
}
} // namespace

TEST(BinaryValueTreeXmlWrite, WritesWhatJuceWritesForTheTreeOfTheDocument)
{
    juce::String manyAttributes = "<Wide";

    // Gives 300 plain attributes with values of 0 to 299 characters, plus six base-64 ones at 0,
    // 50 and so on up to 250. These 306 attributes and the 260 children below both pass 255, the
    // largest count one byte holds.
    for (int i = 0; i < 300; ++i)
        manyAttributes << " p" << i << "=\"" << juce::String::repeatedString("x", i) << "\"" << (i % 50 == 0 ? " base64:b" + juce::String(i) + "=\"" + base64Of("block") + "\"" : "");

    manyAttributes << ">" << juce::String::repeatedString("<C/>", 260) << "</Wide>";

    juce::String deep;

    for (int i = 0; i < 100; ++i)
        deep << "<L d=\"" << i << "\">";

    for (int i = 0; i < 100; ++i)
        deep << "</L>";

    // Names and values of many lengths, each element with few enough attributes to take the quick path.
    juce::String longTexts = "<a";

    // Names and first values run from 60 to 68 characters and second values from 120 to 136, so
    // lengths of 64 and 128 are met exactly and passed on both sides.
    for (int n = 60; n <= 68; ++n)
        longTexts << " " << juce::String::repeatedString("n", n) << "=\"" << juce::String::repeatedString("v", n) << "\" v" << n
                  << "=\"" << juce::String::repeatedString("w", 2 * n) << "\"";

    longTexts << "/>";

    const std::pair<const char*, juce::String> cases[] = {
        { "a preset", "<Preset Version=\"1.0.0\" Tags=\"Lead\"><Content Processor=\"Interface\"><Control type=\"ScriptSlider\" id=\"K\" value=\"0.5\"/></Content></Preset>" },
        { "escapes and letters beyond ASCII", "<a t=\"&amp;&lt;&gt;&quot;&#10;\" u=\"gr\xc3\xbc\xc3\x9f\"/>" },
        { "text and CDATA between elements", "<a>text<b/>more<![CDATA[<raw>]]><c x=\"1\">inner</c></a>" },
        { "base-64 attributes that decode and that do not", "<a base64:data=\"" + base64Of("bytes") + "\" base64:bad=\"!!\" plain=\"p\"/>" },
        { "empty values and a bare element", "<a x=\"\"><b/></a>" },
        { "counts wider than a byte, and more attributes than the quick path takes", manyAttributes },
        { "deep nesting", deep },
        { "long names and values", longTexts },
    };

    for (const auto& [name, text] : cases)
    {
        const auto xml = juce::parseXML(text);
        // parseXML returns null for text it can't parse, and the comparison below dereferences the
        // result.
        ASSERT_NE(xml, nullptr) << name;
        EXPECT_EQ(writeBinaryValueTree(*xml), juceFormOf(*xml)) << name;
    }

    // A text element is no tree: its form is an invalid tree's.
    const std::unique_ptr<juce::XmlElement> text(juce::XmlElement::createTextElement("loose"));
    EXPECT_EQ(writeBinaryValueTree(*text), writeBinaryValueTree(juce::ValueTree()));
}

TEST(BinaryValueTreeXmlWrite, RandomDocumentsGiveJucesBytes)
{
    // The fixed seed gives the same 300 documents in each run, so a failure can be repeated.
    juce::Random random(44);

    for (int i = 0; i < 300; ++i)
    {
        const auto xml = randomElement(random, 0);
        ASSERT_EQ(writeBinaryValueTree(*xml), juceFormOf(*xml)) << xml->toString();
    }
}

TEST(BinaryValueTreeXmlWrite, ACollectionOfPresetsInChunksJoinsIntoTheWholeForm)
{
    for (const int numPresets : { 0, 3, 3000 })
    {
        const auto collection = presetCollection(numPresets);
        const auto expected = juceFormOf(*collection);
        // The undivided form must match first. A mismatch in the loop below then comes from the
        // division into chunks.
        ASSERT_EQ(writeBinaryValueTree(*collection), expected) << numPresets;

        for (const size_t chunkSize : { (size_t) 1, (size_t) 100, (size_t) 16384, (size_t) 1 << 24 })
            EXPECT_EQ(joinedChunks(*collection, chunkSize), expected) << numPresets << " in chunks of " << chunkSize;
    }
}
