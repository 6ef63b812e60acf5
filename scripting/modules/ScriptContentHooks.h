#pragma once

#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo
{
/** How a script processor's interface content joins its compilations and its state: the
    bodies of the content hooks of JavascriptProcessor that every module type with a script
    interface shares. */
namespace script_content
{
/** Keeps the component values for after the compilation. */
void store(ProcessorWithScriptingContent& p);
/** The old engine goes next: nothing of the content may keep its objects; creation begins. */
void begin(ProcessorWithScriptingContent& p);
void end(ProcessorWithScriptingContent& p);
void restore(ProcessorWithScriptingContent& p);
void applyProperties(ProcessorWithScriptingContent& p, const juce::ValueTree& properties);
void setStored(ProcessorWithScriptingContent& p, const juce::ValueTree& values);
/** Builds the interface from its stored property tree again (one look at the rebuilt tree). */
void rebuild(ProcessorWithScriptingContent& p);
} // namespace script_content

/** The content hooks of a JavascriptProcessor that is also a ProcessorWithScriptingContent,
    written out in the class body of a scripted module type. */
#define MIVO_SCRIPT_CONTENT_HOOKS                                                                               \
    void storeContentValues() override { script_content::store(*this); }                                         \
    void beginContentInitialisation() override { script_content::begin(*this); }                                 \
    void endContentInitialisation() override { script_content::end(*this); }                                     \
    void restoreContentValues() override { script_content::restore(*this); }                                     \
    void applyContentProperties(const juce::ValueTree& p) override { script_content::applyProperties(*this, p); } \
    void setStoredContentValues(const juce::ValueTree& v) override { script_content::setStored(*this, v); }      \
    void registerContent() override { engine->setRootProperty("Content", juce::var(getScriptingContent())); }    \
    void saveContent(juce::ValueTree& tree) const override { ProcessorWithScriptingContent::saveContent(tree); } \
    void restoreContent(const juce::ValueTree& tree) override { ProcessorWithScriptingContent::restoreContent(tree); }
} // namespace mivo
