// Input: the body of a web server's answer to a script's call, as the "Server Thread" reads it:
// decoded to text, parsed into the script value the callback receives, and written back as JSON
// the way a script would store or print it.

#include "FuzzSupport.h"

#include "scripting/api/GlobalServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto text = GlobalServer::decodeAnswer(data, size);
    const auto answer = GlobalServer::parseResponse(text);

    if (answer.isObject() || answer.isArray())
        juce::ignoreUnused(juce::JSON::toString(answer, true));
    else
        juce::ignoreUnused(answer.toString().length());

    return 0;
}
