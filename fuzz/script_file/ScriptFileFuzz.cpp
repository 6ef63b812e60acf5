// Input: mode byte, then a file a script's File object reads (any file of the user's disk or of
// a download). Mode value mod 6 picks the reader: 0 loadAsString, 1 loadAsObject (written back
// with writeObject, which must read again), 2 loadFromXmlFile, 3 loadAudioMetadata, 4 loadAsMidiFile
// of the first track and loadMidiMetadata, 5 getHash and getNumZippedItems.

#include "FuzzSupport.h"

#include "scripting/objects/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    using ScriptingObjects::ScriptFile;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("in.file");
    writeFile(file, input.data, input.size);
    juce::ReferenceCountedObjectPtr<ScriptFile> object(new ScriptFile(nullptr, file));

    try
    {
        switch (input.mode % 6)
        {
            case 0: juce::ignoreUnused(object->loadAsString()); break;
            case 1:
            {
                const auto value = object->loadAsObject();

                if (value.isObject() || value.isArray())
                {
                    juce::ReferenceCountedObjectPtr<ScriptFile> copy(new ScriptFile(nullptr, run.folder.getChildFile("copy.json")));

                    // What the reader accepted, the writer must write so that it reads again.
                    if (! copy->writeObject(value) || copy->loadAsObject().isVoid())
                        __builtin_trap();
                }
                break;
            }
            case 2: juce::ignoreUnused(object->loadFromXmlFile()); break;
            case 3: juce::ignoreUnused(object->loadAudioMetadata()); break;
            case 4: juce::ignoreUnused(object->loadAsMidiFile(0), object->loadMidiMetadata()); break;
            default:
                if (object->getHash().length() != 64)
                    __builtin_trap();
                juce::ignoreUnused(object->getNumZippedItems());
                break;
        }
    }
    catch (const juce::String&)
    {
        // A refused file is a script error.
    }

    dispatchPendingMessages();
    return 0;
}
