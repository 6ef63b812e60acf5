#pragma once

#include "code_editor/gutter_search/GutterComponent.h"
#include "scripting/processor/JavascriptProcessor.h"
#include "scripting/processor/JavascriptThreadPool.h"

namespace mivo
{
/** Joins the gutter of an editor that shows one callback of a script processor to that
    processor: the gutter's breakpoints become the callback's breakpoint code (compiled again
    whenever the gutter tells of a change), and while a stop in that callback holds the script, the gutter
    marks the row where it waits. Message thread; the processor may go first. */
class SnippetBreakpointBinding : public mcl::GutterComponent::BreakpointListener,
                                 public JavascriptSleepListener
{
public:
    SnippetBreakpointBinding(mcl::GutterComponent& gutter, JavascriptProcessor& processor, const juce::Identifier& callbackId);
    ~SnippetBreakpointBinding() override;

    /** The code a gutter breakpoint puts in front of its row, in a form the product's parser
        keeps: it drops expressions that begin with "Console", so the stop call goes behind an
        operand. Empty for a breakpoint that does nothing. */
    static juce::String getInjectedCode(const mcl::GutterComponent::Breakpoint& b);

    void breakpointsChanged(mcl::GutterComponent&) override;
    void sleepStateChanged(const juce::Identifier& callbackId, int lineNumber, bool isSleeping) override;

private:
    mcl::GutterComponent& gutter;
    juce::WeakReference<JavascriptProcessor> processor;
    JavascriptThreadPool* pool = nullptr;
    const juce::Identifier callbackId;
};
} // namespace mivo
