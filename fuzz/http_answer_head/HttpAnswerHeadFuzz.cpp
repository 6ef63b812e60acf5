// Input: the header bytes of a web server's answer (a redirect chain included), as the HTTP
// stream of downloads takes them line by line.

#include "FuzzSupport.h"

#include "toolkit/network/HttpStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    HttpStream::AnswerHead head;
    const auto* text = reinterpret_cast<const char*>(data);
    size_t start = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '\n' || i + 1 == size)
        {
            head.takeLine(HttpStream::AnswerHead::lineText(text + start, i + 1 - start));
            start = i + 1;
        }
    }

    juce::ignoreUnused(head.headers.getDescription().length(), head.statusCode, head.totalLength, head.complete);
    return 0;
}
