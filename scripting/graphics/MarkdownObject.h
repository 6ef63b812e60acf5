#pragma once

#include "markdown/parser/MarkdownParser.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/graphics/DrawActions.h"

namespace mivo::ScriptingObjects
{
/** Markdown text that a panel's paint routine draws with drawMarkdownText. The object owns one
    markdown action that every recording shares, so a change of text, style or bounds shows at
    the next paint without a new recording. */
class MarkdownObject : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MarkdownObject>;

    /** Answers image links from script data: paths filled in a colour, or pool images. */
    class ScriptedImageProvider : public MarkdownParser::ImageProvider
    {
    public:
        ScriptedImageProvider(ScriptEngineOwner* owner, MarkdownParser* parser, const juce::var& data);

        int getPriority() const override { return 5; }
        juce::Image getImage(const MarkdownLinkRecord& link, float width) override;
        MarkdownParser::ImageProvider* clone(MarkdownParser* newParser) const override;
        juce::Identifier getId() const override { return "ScriptedImageProvider"; }

        struct Entry
        {
            explicit Entry(const juce::var& element);
            virtual ~Entry() = default;
            virtual juce::Image createImage(float width) = 0;

            /** Nothing unless the url parts match; a created image wider than the width is
                scaled down to it, at least 10 pixels on each axis. */
            juce::Image getImage(const MarkdownLinkRecord& requested, float width);

            MarkdownLinkRecord link;
        };

        struct PathEntry : Entry
        {
            explicit PathEntry(const juce::var& element);
            juce::Image createImage(float width) override;

            juce::Path path;
            juce::Colour colour;
        };

        /** A pool image: the owner's loaded image of the reference. */
        struct ImageEntry : Entry
        {
            ImageEntry(ScriptEngineOwner* owner, const juce::var& element);
            juce::Image createImage(float) override { return image; }

            juce::Image image;
        };

        /** How an image entry finds the pool image of a reference; none yet by default. */
        static std::function<juce::Image(ScriptEngineOwner*, const juce::String&)> poolImageLoader;

    private:
        ScriptEngineOwner* owner;
        juce::var providerData;
        juce::OwnedArray<Entry> entries;
    };

    explicit MarkdownObject(ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override { return "MarkdownRenderer"; }
    bool objectExists() const override { return true; }

    static MarkdownObject* fromVar(const juce::var& v) { return dynamic_cast<MarkdownObject*>(v.getObject()); }

    void setText(const juce::String& markdownText);
    void setStyleData(const juce::var& styleData);
    float setTextBounds(const juce::var& area);
    juce::var getStyleData() const;
    void setImageProvider(const juce::var& data);

    DrawActions::MarkdownAction* getAction() const noexcept { return action.get(); }

private:
    DrawActions::MarkdownAction::Ptr action;
};
} // namespace mivo::ScriptingObjects
