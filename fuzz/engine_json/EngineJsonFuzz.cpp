// Input: mode byte (value mod 3: a JSON file read by Engine.loadFromJSON, a compressed JSON text
// for Engine.uncompressJSON, a value-tree text for Engine.decodeBase64ValueTree), then the data.
// What the first two read must write back and read again.

#include "FuzzSupport.h"

#include "scripting/api/ScriptingApiEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    using ScriptingApi::Engine;
    initialiseOnce();

    const auto input = splitMode(data, size);

    switch (input.mode % 3)
    {
        case 0:
        {
            ScopedRunFolder run;
            const auto file = run.folder.getChildFile("data.json");
            writeFile(file, input.data, input.size);
            const auto value = Engine::loadFromJSON(file.getFullPathName());

            if (value.isObject() && ! value.isArray())
            {
                Engine::dumpAsJSON(value, file.getFullPathName());

                if (Engine::loadFromJSON(file.getFullPathName()).isVoid())
                    abort();
            }
            break;
        }
        case 1:
        {
            const auto value = Engine::uncompressJSON(toText(input.data, input.size));

            if (! value.isVoid() && Engine::uncompressJSON(Engine::compressJSON(value)).isVoid())
                abort();
            break;
        }
        default:
            Engine::decodeBase64ValueTree(toText(input.data, input.size));
            break;
    }

    return 0;
}
