// Input: an audio file as a script's File.loadAsAudioFile reads it whole (any of the basic formats,
// found by its content). A refused file is a script error; nothing may ask for more memory than
// the file's claim is allowed.

#include "FuzzSupport.h"

#include "scripting/objects/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("in.audio");
    writeFile(file, data, size);

    try
    {
        juce::AudioBuffer<float> buffer;
        ScriptingObjects::ScriptFile::readAudioFile(file, buffer);
    }
    catch (const juce::String&)
    {
    }

    return 0;
}
