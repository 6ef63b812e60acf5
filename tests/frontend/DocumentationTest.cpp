// The manual and the docs name files, commands and script functions, and show scripts: each name
// must exist and each script must do what the page says, so the pages cannot go stale unnoticed.
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/core/ApiClass.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/processor/ScriptMidiProcessor.h"
#include "scripting/view/ScriptedControlAudioParameter.h"
#include "modules/core/HotswappableProcessor.h"

#include <unistd.h>

#include <memory>
#include <regex>

using namespace mivo;

namespace
{
const char* const pages[] = { "README.md", "CHANGELOG.md", "docs/architecture.md", "docs/scripting.md" };

juce::File sourceFile(const juce::String& path)
{
    return juce::File(MIVO_SOURCE_DIR).getChildFile(path);
}

juce::String page(const char* name)
{
    return sourceFile(name).loadFileAsString();
}

juce::StringArray backticked(const juce::String& text)
{
    juce::StringArray names;
    const auto s = text.toStdString();
    const std::regex code("`([^`\n]+)`");

    for (auto it = std::sregex_iterator(s.begin(), s.end(), code); it != std::sregex_iterator(); ++it)
        names.add(juce::String((*it)[1].str()));

    return names;
}

/** The repository path a name means ("folder/file.h", "folder/", "folder/Class" for Class.h and
    .cpp, "file.cpp:12"), or "" when it names no file of the tree: build artefacts, placeholders,
    system paths, commands with arguments. */
juce::String repositoryPath(juce::String name)
{
    if (name.containsAnyOf(" <>*{}$~=\"'()") || name.startsWithChar('/') || name.startsWith("build")
        || ! name.containsChar('/') || name.startsWith("../") || name.startsWith("-"))
        return {};

    name = name.upToFirstOccurrenceOf(":", false, false);
    const auto top = name.upToFirstOccurrenceOf("/", false, false);

    if (! sourceFile(top).isDirectory() || top == "build")
        return {};

    return name;
}

bool existsInTree(const juce::String& path)
{
    const auto f = sourceFile(path);

    if (f.exists())
        return true;

    // A class named by its folder and name: its header or source.
    for (const auto* ext : { ".h", ".cpp" })
        if (sourceFile(path + ext).existsAsFile())
            return true;

    // "folder/Class.*": the class's files.
    return path.endsWith(".*") && existsInTree(path.dropLastCharacters(2));
}

/** The fenced JavaScript blocks of a page, in order. */
juce::StringArray scriptBlocks(const juce::String& text)
{
    juce::StringArray blocks;
    auto rest = text;

    while (rest.contains("```javascript"))
    {
        rest = rest.fromFirstOccurrenceOf("```javascript", false, false);
        blocks.add(rest.upToFirstOccurrenceOf("```", false, false));
        rest = rest.fromFirstOccurrenceOf("```", false, false);
    }

    return blocks;
}

/** The product (its module tree from the embedded data) with its interface replaced by a script. */
struct ProductWithScript
{
    explicit ProductWithScript(const juce::String& onInit)
    {
        juce::ValueTree tree;
        {
            std::unique_ptr<FrontendProcessor> product(createFrontendProcessorFromEmbeddedData());
            tree = product->getMainSynthChain()->exportAsValueTree();
        }

        // The product's interface is its packed script file; this one is the processor's own text.
        auto node = findModule(tree, "Interface");

        if (! node.isValid())
            return;

        node.setProperty("Script",
                         onInit + "\nfunction onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\n"
                                  "function onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                  "function onControl(number, value)\n{\n}\n",
                         nullptr);

        const juce::ValueTree noFiles("ExternalFiles");
        plugin = std::make_unique<FrontendProcessor>(tree, nullptr, nullptr, nullptr, nullptr, &noFiles);
    }

    static juce::ValueTree findModule(const juce::ValueTree& tree, const juce::String& id)
    {
        if (tree["ID"].toString() == id)
            return tree;

        for (const auto& child : tree)
            if (auto found = findModule(child, id); found.isValid())
                return found;

        return {};
    }

    static JavascriptMidiProcessor* interfaceOf(FrontendProcessor& p)
    {
        return dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(p.getMainSynthChain(), "Interface"));
    }

    JavascriptMidiProcessor* script() const { return plugin != nullptr ? interfaceOf(*plugin) : nullptr; }

    juce::var variable(const juce::String& name) const
    {
        auto* engine = script() != nullptr ? script()->getScriptEngine() : nullptr;
        return engine != nullptr ? engine->getRootObject()->getProperty(name) : juce::var();
    }

    ScriptedControlAudioParameter* parameterNamed(const juce::String& name) const
    {
        for (auto* p : plugin->getParameters())
            if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(p); s != nullptr && s->getName(100) == name)
                return s;

        return nullptr;
    }

    float attribute(const char* moduleId, const char* attributeName) const
    {
        auto* module = Processor::findProcessorWithId(plugin->getMainSynthChain(), moduleId);

        for (int i = 0; module != nullptr && i < module->getNumParameters(); ++i)
            if (module->getIdentifierForParameterIndex(i).toString() == attributeName)
                return module->getAttribute(i);

        return std::numeric_limits<float>::quiet_NaN();
    }

    std::unique_ptr<FrontendProcessor> plugin;
};
} // namespace

TEST(Documentation, EveryFileAndCommandThePagesNameIsInTheTree)
{
    int checked = 0;

    for (const auto* name : pages)
    {
        SCOPED_TRACE(name);
        const auto text = page(name);
        ASSERT_TRUE(text.isNotEmpty()) << name << " is missing";

        for (const auto& code : backticked(text))
        {
            const auto path = repositoryPath(code);

            if (path.isEmpty())
                continue;

            ++checked;
            EXPECT_TRUE(existsInTree(path)) << "`" << code << "` names nothing in the tree";

            if (path.startsWith("scripts/") && path.endsWith(".sh"))
                EXPECT_EQ(access(sourceFile(path).getFullPathName().toRawUTF8(), X_OK), 0) << path << " cannot be run";
        }
    }

    // The check finds the names at all (a wrong pattern would pass every page).
    EXPECT_GT(checked, 50);
    EXPECT_FALSE(existsInTree(repositoryPath("toolkit/NoSuchFile.h")));
}

TEST(Documentation, TheScriptFunctionsTheScriptingPageListsExist)
{
    // Each row of the objects table: the object, how a script gets it, and its functions. The
    // objects that are always there are the engine's API classes; the others the script makes.
    struct Row
    {
        juce::String object, variable;
        juce::StringArray functions;
    };

    std::vector<Row> rows;
    juce::String making;
    bool inTable = false;

    for (const auto& line : juce::StringArray::fromLines(page("docs/scripting.md")))
    {
        auto cells = juce::StringArray::fromTokens(line, "|", "");
        cells.trim();
        cells.removeEmptyStrings();

        if (cells == juce::StringArray({ "object", "made by", "for" }))
        {
            inTable = true;
            continue;
        }

        if (! inTable || cells.size() != 3 || cells[0].startsWith("---"))
        {
            inTable = inTable && cells.size() == 3;
            continue;
        }

        Row row { cells[0].removeCharacters("`\""), {}, backticked(cells[2]) };
        ASSERT_FALSE(row.functions.isEmpty()) << line;

        if (const auto made = backticked(cells[1]); ! made.isEmpty())
        {
            row.variable = "made" + juce::String((int) rows.size());
            making << "var " << row.variable << " = " << made[0] << ";\n";
        }

        rows.push_back(row);
    }

    ASSERT_GE(rows.size(), 7u) << "the objects table was not found";

    ProductWithScript product(making);
    ASSERT_NE(product.script(), nullptr);
    ASSERT_TRUE(product.script()->wasLastCompileOk()) << product.script()->getLastErrorMessage() << "\n" << making;
    auto& data = product.script()->getScriptEngine()->getRootObject()->getRootData();

    // An API class answers by its function table, the other script objects by their methods.
    auto objectOf = [&](const Row& row) -> juce::ReferenceCountedObject* {
        if (row.variable.isNotEmpty())
            return product.variable(row.variable).getObject();

        if (const auto index = data.apiClassIds.indexOf(juce::Identifier(row.object)); index >= 0)
            return data.apiClasses[index].get();

        return product.variable(row.object).getObject();
    };

    auto has = [](juce::ReferenceCountedObject& o, const juce::String& name) {
        if (auto* c = dynamic_cast<ApiClass*>(&o))
        {
            int index = -1, numArgs = -1;
            c->findFunction(juce::Identifier(name), index, numArgs);
            return index >= 0;
        }

        auto* d = dynamic_cast<juce::DynamicObject*>(&o);
        return d != nullptr && d->hasMethod(juce::Identifier(name));
    };

    for (const auto& row : rows)
    {
        auto* c = objectOf(row);
        ASSERT_NE(c, nullptr) << row.object;

        for (const auto& f : row.functions)
            EXPECT_TRUE(has(*c, f)) << row.object << "." << f << " is not a function of the script API";

        // A name the API lacks is found lacking.
        EXPECT_FALSE(has(*c, "noSuchFunction"));
    }
}

TEST(Documentation, TheReadmesKnobIsAHostParameterThatSetsItsModule)
{
    const auto blocks = scriptBlocks(page("README.md"));
    ASSERT_EQ(blocks.size(), 1);

    ProductWithScript product("Content.makeFrontInterface(600, 700);\n" + blocks[0]);
    ASSERT_NE(product.script(), nullptr);
    ASSERT_TRUE(product.script()->wasLastCompileOk()) << product.script()->getLastErrorMessage() << "\n" << blocks[0];

    auto* parameter = product.parameterNamed("Compressor Threshold");
    ASSERT_NE(parameter, nullptr);

    // The host moves it to its centre, -18 dB as the example's middle position says; the module follows.
    parameter->setValueNotifyingHost(0.5f);
    EXPECT_TRUE(test::pumpUntil([&] { return std::abs(product.attribute("Dynamics1", "CompressorThreshold") + 18.0f) < 0.01f; }))
        << product.attribute("Dynamics1", "CompressorThreshold");
}

TEST(Documentation, TheWorkedExampleChoosesTheSlotsEffectAndSetsTheThresholdFromTheHost)
{
    const auto blocks = scriptBlocks(page("docs/scripting.md"));
    ASSERT_EQ(blocks.size(), 1);

    ProductWithScript product(blocks[0]);
    ASSERT_NE(product.script(), nullptr);
    ASSERT_TRUE(product.script()->wasLastCompileOk()) << product.script()->getLastErrorMessage() << "\n" << blocks[0];

    auto* threshold = product.parameterNamed("Compressor Threshold");
    ASSERT_NE(threshold, nullptr);
    threshold->setValueNotifyingHost(0.25f);
    EXPECT_TRUE(test::pumpUntil([&] { return std::abs(product.attribute("Dynamics1", "CompressorThreshold") + 45.0f) < 0.01f; }))
        << product.attribute("Dynamics1", "CompressorThreshold");

    // The chooser lists the slot's effects after the empty item; choosing one loads it.
    auto* box = product.script()->getScriptingContent()->getComponentWithName("EffectBox");
    ASSERT_NE(box, nullptr);
    const auto items = juce::StringArray::fromLines(box->getPropertyValue("items").toString());
    const auto delay = items.indexOf("Delay");
    ASSERT_GT(delay, 0) << items.joinIntoString("|");

    auto* slot = dynamic_cast<HotswappableProcessor*>(Processor::findProcessorWithId(product.plugin->getMainSynthChain(), "HardcodedMasterFX1"));
    ASSERT_NE(slot, nullptr);
    box->setValue(delay + 1);
    box->changed();
    EXPECT_TRUE(test::pumpUntil([&] { return slot->getCurrentEffectId() == "Delay"; })) << slot->getCurrentEffectId();
}
