// Input: the JSON text of an interface script's custom automation slot descriptions (an array,
// element i is slot i). The slots are installed in a plug-in instance built from the embedded
// product data, then a value is sent into every slot and every cable.

#include "FuzzProductSupport.h"

#include "controller/automation/AutomationCables.h"
#include "controller/automation/CustomAutomationData.h"
#include "frontend/FrontendProcessor.h"
#include "toolkit/text/CheckedText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    auto& processor = getSharedProcessor();
    auto& slots = processor.getCustomAutomationSlots();
    juce::var descriptions;

    // Scripts hand their texts over as UTF-8, in strings that are valid by construction.
    if (! CheckedText::isValidUTF8(data, size))
        return 0;

    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) juce::jmin(size, (size_t) 1 << 30));

    if (CheckedText::parseJson(text, descriptions).wasOk())
    {
        slots.setCustomAutomationFromJSON(&processor, descriptions);

        for (int i = 0; i < slots.getNumCustomAutomationSlots(); ++i)
            slots.callCustomAutomation(i, 0.5f);

        auto& cables = processor.getAutomationCables();

        for (const auto& id : cables.getCableIds())
            if (auto cable = cables.getCable(id))
                cable->sendValue(nullptr, 0.25);

        slots.updateAllFromConnectionValues();
    }

    slots.clear();
    dispatchPendingMessages();
    return 0;
}
