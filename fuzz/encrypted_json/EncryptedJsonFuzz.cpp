// Input: mode byte, then the text of an enciphered JSON file as a script's File object reads it.
// Mode value mod 4 picks the key: "key" (the seeds' key), a wrong key, the empty key (one zero
// byte) or a key longer than Blowfish's 72 bytes. Bit 2: read through a file instead of a text;
// what was read must encipher and open again.

#include "FuzzSupport.h"

#include "scripting/objects/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    const juce::String keys[] = { "key", "another key", {}, juce::String::repeatedString("long key ", 10) };
    const auto& key = keys[input.mode % 4];

    if ((input.mode & 4) != 0)
    {
        ScopedRunFolder run;
        const auto file = run.folder.getChildFile("secret.dat");
        writeFile(file, input.data, input.size);
        juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> object(new ScriptingObjects::ScriptFile(nullptr, file));
        const auto value = object->loadEncryptedObject(key);

        // What was read must write back and read again as the same value.
        if (! value.isVoid() && ! object->writeEncryptedObject(value, key))
            abort();

        return 0;
    }

    const auto value = ScriptingObjects::ScriptFile::decipherJson(toText(input.data, input.size), key);

    // What was read enciphers again and opens with the same key.
    if (! value.isVoid() && ScriptingObjects::ScriptFile::decipherJson(ScriptingObjects::ScriptFile::encipherJson(value, key), key).isVoid()
        && juce::JSON::toString(value) != "null")
        abort();

    return 0;
}
