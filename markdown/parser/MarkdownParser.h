#pragma once

#include "markdown/rendering/MarkdownLinkRecord.h"
#include "markdown/rendering/MarkdownStyleData.h"

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Turns one markdown page into an ordered list of elements that measure and draw themselves.
    Image links are answered by the parser's image providers and links by its link resolvers,
    each list in descending priority; the renderer subclasses it to lay out and draw. Parsed
    blocks: headlines, images, bullet lists, code blocks and paragraphs with bold, italic, code
    and link runs. */
class MarkdownParser
{
public:
    class Element;
    class TextBlock;
    class Headline;
    class ImageElement;
    class BulletPointList;
    class CodeBlock;

    /** One link inside a block of text. */
    struct HyperLink
    {
        bool valid = false;
        juce::Rectangle<float> area;
        MarkdownLinkRecord url;
        juce::String tooltip;
        juce::String displayString;
        juce::Range<int> urlRange;
    };

    /** Gives the text behind links; the first resolver with text answers. */
    class LinkResolver
    {
    public:
        virtual ~LinkResolver() = default;
        virtual juce::String getContent(const MarkdownLinkRecord& link) = 0;
        virtual LinkResolver* clone(MarkdownParser* newParser) const = 0;
        virtual juce::Identifier getId() const = 0;
        virtual MarkdownLinkRecord resolveURL(const MarkdownLinkRecord& link) { return link; }
        virtual int getPriority() const = 0;
        virtual bool linkWasClicked(const MarkdownLinkRecord&) { return false; }
    };

    /** Gives the pixels of image links; the base draws the grey "Empty" placeholder. */
    class ImageProvider
    {
    public:
        explicit ImageProvider(MarkdownParser* p) : parent(p) {}
        virtual int getPriority() const { return 0; }
        virtual ~ImageProvider() = default;

        /** A null image when this provider has nothing for the link. */
        virtual juce::Image getImage(const MarkdownLinkRecord& link, float width);
        virtual ImageProvider* clone(MarkdownParser* newParser) const { return new ImageProvider(newParser); }
        virtual juce::Identifier getId() const { return "EmptyImageProvider"; }

    protected:
        MarkdownParser* parent = nullptr;
    };

    /** Holds no content; web links open in the browser. */
    class DefaultLinkResolver : public LinkResolver
    {
    public:
        explicit DefaultLinkResolver(MarkdownParser* p) : parent(p) {}
        juce::String getContent(const MarkdownLinkRecord&) override { return {}; }
        LinkResolver* clone(MarkdownParser* p) const override { return new DefaultLinkResolver(p); }
        juce::Identifier getId() const override { return "DefaultLinkResolver"; }
        int getPriority() const override { return 0; }
        bool linkWasClicked(const MarkdownLinkRecord& link) override;

    private:
        MarkdownParser* parent = nullptr;
    };

    explicit MarkdownParser(const juce::String& markdownText);
    virtual ~MarkdownParser();

    /** Parses markdownCode from the start into new elements. */
    virtual void parse();

    /** Called after navigation; the renderer scrolls to the anchor. */
    virtual void jumpToCurrentAnchor() {}

    /** Replaces the text (line ends normalised) and parses it. */
    void setText(const juce::String& newText);

    /** Copies the style and parses the current text again when there is one. */
    void setStyleData(const MarkdownStyleData& newStyle);
    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }
    void setDefaultTextSize(float fontSize) { styleData.fontSize = fontSize; }

    /** Takes ownership; a provider or resolver of a kind the parser holds is deleted. */
    void setImageProvider(ImageProvider* provider);
    void setLinkResolver(LinkResolver* resolver);

    /** Deletes every image provider and every link resolver. */
    void clearResolvers();

    int getNumImageProviders() const noexcept { return imageProviders.size(); }
    int getNumLinkResolvers() const noexcept { return linkResolvers.size(); }

    /** The first valid image of the providers, in their order; a null image when none has one. */
    juce::Image getImage(const MarkdownLinkRecord& link, float width);

    const juce::String& getCurrentText() const noexcept { return markdownCode; }
    const juce::Result& getParseResult() const noexcept { return currentParseResult; }
    int getNumElements() const noexcept { return elements.size(); }
    Element* getElement(int index) const { return elements[index]; }

    /** "():,;?" removed, a trailing "/" segment cut, ".md" removed, blanks as "-", lower case. */
    static juce::String makeLinkAnchor(const juce::String& text);

    /** The first valid image that the sources (providers or entries) give, in their order. */
    template <typename Sources>
    static juce::Image firstValidImage(const Sources& sources, const MarkdownLinkRecord& link, float width)
    {
        for (auto* s : sources)
        {
            auto img = s->getImage(link, width);

            if (img.isValid())
                return img;
        }

        return {};
    }

protected:
    /** The styled text of one block: bold, italic, code and link runs over the base font. */
    juce::AttributedString parseInline(const juce::String& text, const juce::Font& baseFont, juce::Colour colour,
                                       juce::Array<HyperLink>& links) const;

    juce::OwnedArray<Element> elements;
    juce::String markdownCode;
    MarkdownStyleData styleData;
    juce::Result currentParseResult = juce::Result::fail("Nothing parsed yet");
    juce::OwnedArray<ImageProvider> imageProviders;
    juce::OwnedArray<LinkResolver> linkResolvers;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(MarkdownParser)
    JUCE_DECLARE_NON_COPYABLE(MarkdownParser)
};

/** One block of a parsed page. Heights are asked per width; draw gets the block's area. */
class MarkdownParser::Element
{
public:
    Element(MarkdownParser* p, int line) : parent(p), lineNumber(line) {}
    virtual ~Element() = default;

    virtual void draw(juce::Graphics& g, juce::Rectangle<float> area) = 0;
    virtual float getHeightForWidth(float width) = 0;
    virtual int getTopMargin() const = 0;
    virtual void addImageLinks(juce::Array<MarkdownLinkRecord>&) {}
    virtual juce::String getTextToCopy() const = 0;

    juce::Array<HyperLink> hyperLinks;
    MarkdownParser* parent = nullptr;
    float lastWidth = -1.0f;
    float lastHeight = 0.0f;
    int lineNumber = 0;
};
} // namespace mivo
