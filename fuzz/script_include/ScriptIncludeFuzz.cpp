// Input: mode byte, then (bit 0 clear) the text of a script file that an interface script includes
// from the project's "Scripts/" folder, or (bit 0 set) an encoded script (".cjs": byte count, a
// dot, base-64 of the zlib stream) as a product embeds an external script. The file is inlined
// where the script includes it, next to a second file that includes it again; an encoded script
// is split into its callbacks and its own includes are inlined.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/processor/ScriptMidiProcessor.h"

#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

/** A script processor of the shared controller, made once. */
mivo::JavascriptMidiProcessor& getProcessor()
{
    static mivo::JavascriptMidiProcessor* processor = [] {
        auto& mc = mivo::fuzz::getSharedController();
        auto* p = new mivo::JavascriptMidiProcessor(&mc, "FuzzIncludeScript");
        mc.getMainSynthChain()->getMidiChain()->getHandler()->add(p, nullptr);
        return p;
    }();

    return *processor;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto& processor = getProcessor();
    const auto scripts = processor.getScriptsFolder();
    check(scripts != juce::File());
    scripts.createDirectory();

    const auto included = scripts.getChildFile("Fuzz.js");
    const auto other = scripts.getChildFile("Other.js");
    other.replaceWithText("include(\"Fuzz.js\");\nconst var other = 1;\n");

    if ((input.mode & 1) != 0)
    {
        included.replaceWithText("const var fromFile = 2;\n");

        if (processor.splitEncodedScript(toText(input.data, input.size)))
            juce::ignoreUnused(processor.getScriptWithIncludes());
    }
    else
    {
        writeFile(included, input.data, input.size);
        juce::StringArray paths;
        const auto text = processor.inlineIncludes("include(\"Fuzz.js\");\ninclude(\"Other.js\");\n", paths);

        // Each file once, wherever it is named again.
        check(text.contains("//{BEGIN}Fuzz.js") && text.contains("//{BEGIN}Other.js"));
        check(paths.contains(included.getFullPathName()) && paths.contains(other.getFullPathName()));
    }

    included.deleteFile();
    other.deleteFile();
    dispatchPendingMessages();
    return 0;
}
