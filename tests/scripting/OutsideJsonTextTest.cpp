/*
 * Hands the same JSON text to six readers, first valid and then with an integer too large for 64
 * bits, and expects the parsed object and "undefined" in turn. Each Caller wraps one reader as a
 * function from text to text, which lets a single loop treat them alike. Three of them run a
 * script line, with the text as a literal, a file or a compressed block; the others reach the
 * reader through stored values, a preset tree or a component property.
 */
#include "scripting/api/EngineScriptRig.h"
#include "tests/scripting/content/ContentTestHarness.h"

#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/objects/UserPresetScriptData.h"
#include "toolkit/compression/ZCompressor.h"

#include <functional>

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Content;

namespace
{
/** The same object with one more member: an integer far beyond 64 bits. JUCE's own reader
    overflows on it; every reader of outside text must treat it as text that does not parse. */
juce::String withHugeInteger(const juce::String& objectText)
{
    // The 33-digit number goes in front of the first member, so {"a": 1} becomes {"Huge": ...,
    // "a": 1}. The object needs at least one member, or the added comma would be left dangling and
    // the text would be bad for another reason.
    return "{\"Huge\": 123456789012345678901234567890123, " + objectText.fromFirstOccurrenceOf("{", false, false);
}

/** A script literal of the text. */
juce::String quoted(const juce::String& text)
{
    // Writing a string as JSON adds the quotes and escapes inner quotes and backslashes, so file
    // paths can go through here too.
    return juce::JSON::toString(juce::var(text));
}

juce::String describe(const juce::var& v)
{
    // Void and undefined give the same word, since readers may report a failure as either. Objects
    // are written on one line, to match the expected text.
    return v.isVoid() || v.isUndefined() ? juce::String("undefined") : juce::JSON::toString(v, true);
}

/** What Engine.compressJSON makes, but of any text. */
juce::String compressedText(const juce::String& text)
{
    juce::MemoryOutputStream out;
    out << text;
    // The zero byte after the text counts towards the block's size and is compressed with it.
    out.writeByte(0);
    juce::MemoryBlock block(out.getData(), out.getDataSize());
    zstd::ZCompressor<> compressor;
    // The block now holds the compressed bytes, which are encoded next. A fatal assertion can't be
    // used here because the function returns a value.
    EXPECT_TRUE(compressor.compressInplace(block).wasOk());
    return block.toBase64Encoding();
}

struct Caller
{
    const char* name;
    /** Hands the text to the caller; what it made of it. */
    std::function<juce::String(const juce::String&)> run;
};
} // namespace

TEST(OutsideJsonText, AnIntegerBeyond64BitsIsBadTextForEveryScriptReader)
{
    EngineRig rig;
    TempFolder temp;
    const juce::String validText = R"({"a": [1, 2.5], "b": "text"})";
    // What the object looks like once parsed and written again, so lost members or changed numbers
    // show up too.
    const juce::String fromValidText = R"({"a": [1, 2.5], "b": "text"})";

    const Caller callers[] = {
        { "String.parseAsJSON",
          [&](const juce::String& text) { return describe(rig.run("var r = " + quoted(text) + ".parseAsJSON();")); } },
        { "Engine.loadFromJSON",
          [&](const juce::String& text) {
              const auto file = temp.folder.getChildFile("loaded.json");
              file.replaceWithText(text);
              return describe(rig.run("var r = Engine.loadFromJSON(" + quoted(file.getFullPathName()) + ");"));
          } },
        { "Engine.uncompressJSON",
          [&](const juce::String& text) { return describe(rig.run("var r = Engine.uncompressJSON(" + quoted(compressedText(text)) + ");")); } },
        { "stored control value", [](const juce::String& text) { return describe(Content::convertStoredValue("JSON" + text, false)); } },
        { "user preset control value",
          [](const juce::String& text) {
              juce::ValueTree control("Control");
              control.setProperty("type", "ScriptLabel", nullptr);
              control.setProperty("id", "L", nullptr);
              // The value is the prefix "JSON" directly followed by the text, the same form the
              // stored control value above uses.
              control.setProperty("value", "JSON" + text, nullptr);
              juce::ValueTree content("Content");
              content.appendChild(control, nullptr);
              juce::ValueTree preset("Preset");
              preset.appendChild(content, nullptr);
              return describe(UserPresetScriptData::presetToScriptObject(preset, true)["Content"][0]["value"]);
          } },
        { "floating tile data",
          [](const juce::String& text) {
              // Each call gets a fresh interface, so data set from the valid text can't linger
              // when the bad text is tried.
              InterfaceController mc;
              TestInterface ui(&mc);
              EXPECT_TRUE(ui.compile("const f = Content.addFloatingTile(\"F\", 0, 0);\n"
                                     "f.set(\"Data\", " + quoted(text) + ");\n")
                              .wasOk());
              auto* f = ui.component<Content::ScriptFloatingTile>("F");

              if (f == nullptr)
                  return juce::String("no tile");

              // The tile's own keys come with any data: only what the text brought counts.
              juce::DynamicObject::Ptr brought = new juce::DynamicObject();

              // "Huge" is on the list so that a reader which accepts the number in some form would
              // fail the comparison as well.
              for (auto* key : { "a", "b", "Huge" })
                  if (f->getContentData().hasProperty(key))
                      brought->setProperty(key, f->getContentData()[key]);

              return brought->getProperties().isEmpty() ? juce::String("undefined") : describe(juce::var(brought.get()));
          } },
    };

    for (const auto& c : callers)
    {
        // Non-fatal checks, so one failing reader does not keep the rest from being tried; its
        // name tells which one it was.
        EXPECT_EQ(c.run(validText), fromValidText) << c.name;
        EXPECT_EQ(c.run(withHugeInteger(validText)), "undefined") << c.name;
    }
}
