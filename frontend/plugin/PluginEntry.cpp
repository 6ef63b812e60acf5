// The plug-in wrapper's entry into the engine. Compiled into the plug-in target only.

#include "frontend/FrontendProcessor.h"
#include "controller/ProductInfo.h"
#include "frontend/editor/EditorProbe.h"

#include <cstring>

static_assert(ProductInfo::productName == std::string_view(JucePlugin_Name),
              "the plug-in target and ProductInfo must name the same product");
static_assert(ProductInfo::companyName == std::string_view(JucePlugin_Manufacturer),
              "the plug-in target and ProductInfo must name the same company");
static_assert(ProductInfo::version == std::string_view(JucePlugin_VersionString),
              "the plug-in target and ProductInfo must carry the same version");

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A VST3 host sets up its side of a further instance while that instance builds; the
    // Standalone makes one instance.
    return mivo::createFrontendProcessorFromEmbeddedData(juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3);
}

/** Lets a test host in the same process see what the latest preparation handed the engine's
    controller; a host has no other way to reach the controller. Returns false before any
    instance was prepared. */
extern "C" __attribute__((visibility("default"))) bool mivoGetLastPrepareReport(double* hostSampleRate,
                                                                                 int* hostBlockSize,
                                                                                 int* controllerBlockSize,
                                                                                 int* blockSizeRounded)
{
    const auto r = mivo::FrontendProcessor::getLastPrepareReportOfAnyInstance();

    if (hostSampleRate != nullptr)
        *hostSampleRate = r.hostSampleRate;
    if (hostBlockSize != nullptr)
        *hostBlockSize = r.hostBlockSize;
    if (controllerBlockSize != nullptr)
        *controllerBlockSize = r.controllerBlockSize;
    if (blockSizeRounded != nullptr)
        *blockSizeRounded = r.blockSizeRounded ? 1 : 0;

    return r.hostBlockSize > 0;
}

/** Lets a test host in the same process drive and read the open editor (EditorProbe): one
    request line in, one reply line out, truncated to the buffer (always terminated). Returns the
    reply's full length in bytes. */
extern "C" __attribute__((visibility("default"))) int mivoEditorProbe(const char* request, char* reply, int replySize)
{
    const auto answer = mivo::EditorProbe::handle(juce::String::fromUTF8(request != nullptr ? request : ""));
    const auto* utf8 = answer.toRawUTF8();
    const int length = (int) std::strlen(utf8);

    if (reply != nullptr && replySize > 0)
    {
        const int n = juce::jmin(length, replySize - 1);
        std::memcpy(reply, utf8, (size_t) n);
        reply[n] = 0;
    }

    return length;
}
