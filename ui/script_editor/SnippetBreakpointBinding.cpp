#include "ui/script_editor/SnippetBreakpointBinding.h"

#include "modules/core/Processor.h"

#include <algorithm>

namespace mivo
{
SnippetBreakpointBinding::SnippetBreakpointBinding(mcl::GutterComponent& g, JavascriptProcessor& p, const juce::Identifier& id)
    : gutter(g), processor(&p), callbackId(id)
{
    gutter.addBreakpointListener(this);

    if (auto* mc = p.asProcessor() != nullptr ? p.asProcessor()->getMainController() : nullptr)
    {
        pool = &JavascriptThreadPool::getFor(*mc);
        pool->addSleepListener(this);
    }
}

SnippetBreakpointBinding::~SnippetBreakpointBinding()
{
    // The pool lives as long as the controller, which outlives the processor's editors.
    if (pool != nullptr && processor != nullptr)
        pool->removeSleepListener(this);
}

juce::String SnippetBreakpointBinding::getInjectedCode(const mcl::GutterComponent::Breakpoint& b)
{
    return b.createInjectedCode({}).replace("Console.stop(", "0 + Console.stop(");
}

void SnippetBreakpointBinding::breakpointsChanged(mcl::GutterComponent&)
{
    auto* p = processor.get();

    if (p == nullptr)
        return;

    juce::Array<JavascriptProcessor::BreakpointRecord> records;

    if (gutter.areBreakpointsActive())
        for (auto* b : gutter.getBreakpoints())
            records.add({ callbackId, b->getLine(), getInjectedCode(*b), false });

    // A change that leaves the code as it was compiles nothing: a compile request would end
    // the pause of a script that waits at one of them. (A new breakpoint is told twice, once more
    // when its option values announce themselves.)
    juce::Array<JavascriptProcessor::BreakpointRecord> current;

    for (auto& r : p->getBreakpoints())
        if (r.callbackId == callbackId)
            current.add(r);

    const bool same = current.size() == records.size()
                      && std::equal(current.begin(), current.end(), records.begin(), [](const auto& a, const auto& b) {
                             return a.row == b.row && a.injectedCode == b.injectedCode;
                         });

    if (same)
        return;

    // The gutter tells only while it is set to recompile on changes.
    p->setBreakpoints(callbackId, records);
    p->compileScript();
}

void SnippetBreakpointBinding::sleepStateChanged(const juce::Identifier& id, int lineNumber, bool isSleeping)
{
    if (id != callbackId)
        return;

    gutter.setHitRow(isSleeping && lineNumber > 0 ? lineNumber - 1 : -1);
}
} // namespace mivo
