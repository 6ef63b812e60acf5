#pragma once

#include "scripting/processor/ScriptProcessorRig.h"

namespace mivo::test
{
/** A real interface script processor whose attributes are a knob (0), a button (1), a combo
    box with the items A, B and C (2) and two more buttons (3, 4); onControl records the order of its calls in "calls" (component name
    and value per call). */
struct WidgetScriptRig : public ScriptRig
{
    WidgetScriptRig()
    {
        const auto r = compile(scriptText("Content.makeFrontInterface(600, 500);\n"
                                          "const k = Content.addKnob(\"K1\", 0, 0);\n"
                                          "k.set(\"defaultValue\", 0.25);\n"
                                          "const b = Content.addButton(\"B1\", 0, 60);\n"
                                          "const c = Content.addComboBox(\"C1\", 0, 100);\n"
                                          "c.set(\"items\", \"A\\nB\\nC\");\n"
                                          "const b2 = Content.addButton(\"B2\", 150, 60);\n"
                                          "const b3 = Content.addButton(\"B3\", 300, 60);\n"
                                          "var calls = [];\n",
                                          {}, {}, {}, {}, "calls.push([number.getId(), value]);"));
        EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    }

    struct Call
    {
        juce::String name;
        double value;
    };

    /** The control callbacks run so far (they run on the scripting thread). */
    std::vector<Call> calls() const
    {
        std::vector<Call> result;

        if (auto* a = get("calls").getArray())
            for (auto& c : *a)
                result.push_back({ c[0].toString(), (double) c[1] });

        return result;
    }

    /** Waits until onControl has run n times in all; false when it did not within the time. */
    bool waitForCalls(size_t n, int timeoutMs = 5000) const
    {
        return pumpUntil([&] { return calls().size() >= n; }, timeoutMs);
    }
};
} // namespace mivo::test
