// Input: the text of an interface script. It is compiled and run as the init code, then again as
// a callback's text and, when that compiles, called with note parameters, as a processor would.
// The script sees a small node network as "net" (its script object), so network scripts are
// fuzzed as well.

#include "FuzzSupport.h"

#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/nodes/Functions.h"

#include "dsp_network/scripting/ScriptNetwork.h"
#include "controller/MainController.h"

namespace
{
/** A chain "net" with a math node and a nested chain, prepared for stereo blocks of 64. */
scriptnode::DspNetwork::Ptr createFuzzNetwork()
{
    auto node = [] (const char* path, const char* id)
    {
        juce::ValueTree t ("Node");
        t.setProperty ("ID", id, nullptr);
        t.setProperty ("FactoryPath", path, nullptr);
        return t;
    };

    auto inner = node ("container.chain", "inner");
    inner.getOrCreateChildWithName ("Nodes", nullptr).addChild (node ("math.add", "add1"), -1, nullptr);

    auto root = node ("container.chain", "net");
    auto nodes = root.getOrCreateChildWithName ("Nodes", nullptr);
    nodes.addChild (node ("math.mul", "mul1"), -1, nullptr);
    nodes.addChild (inner, -1, nullptr);

    juce::ValueTree tree ("Network");
    tree.setProperty ("ID", "net", nullptr);
    tree.addChild (root, -1, nullptr);

    scriptnode::DspNetwork::Ptr n (new scriptnode::DspNetwork (&mivo::fuzz::getSharedController(), nullptr, tree, false));
    n->setNumChannels (2);
    n->prepareToPlay (44100.0, 64);
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto script = toText(data, size);

    MivoJavascriptEngine engine;
    engine.timeoutSeconds = 0.5;
    engine.callbackTimeoutSeconds = 0.5;

    // Well below libFuzzer's memory limit: a script that allocates without bound meets the
    // engine's error, which is what is tested, before the fuzzer's.
    engine.getRootObject()->memory.limitBytes = 256 * 1024 * 1024;
    engine.addCallback("onNoteOn", 2, 10.0);

    auto network = createFuzzNetwork();
    engine.setRootProperty("net", juce::var(scriptnode::ScriptNetwork::getFace(network.get()).get()));

    engine.execute(script, true, "onInit");

    if (engine.execute(script, false, "onNoteOn").wasOk())
    {
        engine.setCallbackParameter(0, 0, 60);
        engine.setCallbackParameter(0, 1, 127);
        auto result = juce::Result::ok();
        engine.executeCallback(0, &result);
    }

    // A script may have built reference cycles; break them so a long run does not report leaks.
    for (auto& nv : engine.getRootObject()->getProperties())
    {
        if (auto* a = nv.value.getArray())
            a->clear();
        else if (auto* o = nv.value.getDynamicObject())
            if (dynamic_cast<MivoJavascriptEngine::RootObject::FunctionObject*>(o) == nullptr)
                o->clear();
    }

    return 0;
}
