// Input: the text of an interface script. It is compiled and run as the init code, then again as
// a callback's text and, when that compiles, called with note parameters, as a processor would.

#include "FuzzSupport.h"

#include "scripting/interpreter/data/RootData.h"
#include "scripting/interpreter/nodes/Functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto script = toText(data, size);

    MivoJavascriptEngine engine;
    engine.timeoutSeconds = 0.5;
    engine.callbackTimeoutSeconds = 0.5;
    engine.addCallback("onNoteOn", 2, 10.0);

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
