#pragma once

#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "markdown/parser/MarkdownStyleData.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace juce
{
class Component;
}

namespace mivo
{
class MarkdownDatabaseHolder;

/** Turns one markdown page (an optional YAML header and a body of blocks) into an ordered list
    of elements that measure, draw, search and export themselves. Links are answered by the
    parser's link resolvers and images by its image providers, each list in descending
    priority. A syntax error is thrown as a text inside the parser; parse keeps it as its
    result and the elements read before it stay. */
class MarkdownParser
{
public:
    class Element;
    class TextBlock;
    class Headline;
    class Comment;
    class BulletPointList;
    class EnumerationList;
    class CodeText;
    class CodeBlock;
    class ImageElement;
    class ImageWithPlayer;
    class MarkdownTable;
    class ActionButton;
    class ContentFooter;
    class FooterWithButtons;
    class SnippetTokeniser;
    class FileLinkResolver;
    class FolderTocCreator;
    class FileBasedImageProvider;
    class URLImageProvider;
    class GlobalPathProvider;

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

    /** One cell of a table while it is parsed. */
    struct TableCell
    {
        juce::AttributedString content;
        MarkdownLinkRecord imageURL;
        juce::Array<HyperLink> cellLinks;
    };

    /** The cursor over the page text: one Unicode character at a time, counting line feeds. */
    class Iterator
    {
    public:
        explicit Iterator(const juce::String& t);

        juce::juce_wchar peek() const noexcept { return *position; }

        /** False at the end (c is 0 then); else reads one character. */
        bool next(juce::juce_wchar& c)
        {
            c = *position;

            if (c == 0)
                return false;

            stepOver();
            return true;
        }

        bool advance(int numCharacters);
        bool advance(const juce::String& s) { return advance(s.length()); }
        bool advanceIfNotAtEnd();
        bool matchIf(juce::juce_wchar c);

        /** False at the end; throws the syntax error when the character read is not c. */
        bool match(juce::juce_wchar c);
        void skipWhitespace();
        juce::String getRestString() const { return juce::String(position); }
        juce::String advanceLine();
        int getLineNumber() const noexcept { return line; }
        bool isAtEnd() const noexcept { return position.isEmpty(); }
        juce::String::CharPointerType getPosition() const noexcept { return position; }

        /** Whether the text from the cursor starts with the ASCII text, without copying. */
        bool startsWith(const char* prefix) const noexcept;

        /** Moves to a later byte of the text that starts a character, with no line feed before it. */
        void skipTo(const char* address) noexcept { position = juce::String::CharPointerType(const_cast<char*>(address)); }

        /** Moves to a later byte of the text that starts a character, over that many line feeds. */
        void skipTo(const char* address, int lineFeeds) noexcept
        {
            skipTo(address);
            line += lineFeeds;
        }

    private:
        void stepOver()
        {
            if (position.getAndAdvance() == '\n')
                ++line;
        }

        juce::String text;
        juce::String::CharPointerType position;
        int line = 0;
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

        /** The file to open in an editor for the link; none when this resolver reads no files. */
        virtual juce::File getFileToEdit(const MarkdownLinkRecord&) { return {}; }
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

    /** Holds no content; web links open in the browser, anchors scroll the page. */
    class DefaultLinkResolver : public LinkResolver
    {
    public:
        explicit DefaultLinkResolver(MarkdownParser* p) : parent(p) {}
        juce::String getContent(const MarkdownLinkRecord&) override { return {}; }
        LinkResolver* clone(MarkdownParser* p) const override { return new DefaultLinkResolver(p); }
        juce::Identifier getId() const override { return "DefaultLinkResolver"; }
        int getPriority() const override { return 0; }
        bool linkWasClicked(const MarkdownLinkRecord& link) override;

        /** Only http and https addresses without shell-active characters open, through
            systemOpener. Replaceable for tests. */
        static std::function<bool(const juce::String& url)> webLinkOpener;

        /** Opens an address in the desktop's browser (xdg-open with an argument list, never a
            shell); installed by the interface library, without which links open nothing. */
        static bool (*systemOpener)(const juce::String& url);
        static bool isSafeWebUrl(const juce::String& url);

    private:
        juce::WeakReference<MarkdownParser> parent;
    };

    explicit MarkdownParser(const juce::String& markdownText);
    virtual ~MarkdownParser();

    /** Parses from the cursor to the end of the text. */
    virtual void parse();

    /** Called after navigation; the renderer scrolls to the anchor. */
    virtual void jumpToCurrentAnchor() {}

    /** Follows a link: the same page only jumps, another one is resolved and parsed. */
    virtual bool gotoLink(const MarkdownLinkRecord& link);

    /** The database's form of a link for the HTML export (the link itself without a database). */
    virtual MarkdownLinkRecord getDatabaseLink(const MarkdownLinkRecord& link) const { return link; }

    /** Replaces the text (line ends normalised) and parses it. */
    void setText(const juce::String& newText);

    /** Copies the style and parses the current text again when there is one. */
    void setStyleData(const MarkdownStyleData& newStyle);
    const MarkdownStyleData& getStyleData() const noexcept { return styleData; }
    void setDefaultTextSize(float fontSize) { styleData.fontSize = fontSize; }

    /** The holder's database root becomes the root of every parsed link: its owner passes both. */
    void setDatabaseHolder(MarkdownDatabaseHolder* holder, const juce::File& databaseRoot = {})
    {
        databaseHolder = holder;
        linkRoot = databaseRoot;
    }
    MarkdownDatabaseHolder* getDatabaseHolder() const noexcept { return databaseHolder; }
    const juce::File& getLinkRoot() const noexcept { return linkRoot; }
    void setCreateFooter(bool shouldCreate) { createFooter = shouldCreate; }

    /** Takes ownership; one of a kind the parser holds already is deleted. */
    void setImageProvider(ImageProvider* provider);
    void setLinkResolver(LinkResolver* resolver);

    /** Deletes every image provider and every link resolver. */
    void clearResolvers();

    int getNumImageProviders() const noexcept { return imageProviders.size(); }
    int getNumLinkResolvers() const noexcept { return linkResolvers.size(); }
    ImageProvider* getImageProvider(int index) const { return imageProviders[index]; }
    LinkResolver* getLinkResolver(int index) const { return linkResolvers[index]; }

    /** The page text of the first resolver that has one, else "Can't resolve link " + link. */
    juce::String resolveLink(const MarkdownLinkRecord& link);

    /** The first valid image of the providers in their order; a null image when none has one. */
    juce::Image resolveImage(const MarkdownLinkRecord& link, float width);
    juce::Image getImage(const MarkdownLinkRecord& link, float width) { return resolveImage(link, width); }

    /** The first file to edit that a resolver names for the link. */
    juce::File getFileToEdit(const MarkdownLinkRecord& link);

    /** The link at a position in the page drawn into the area (an invalid one when none is there). */
    HyperLink getHyperLinkForPosition(juce::Point<float> position, juce::Rectangle<float> area);

    float getYPositionForLine(int line) const;
    int getLineNumberForY(float y) const;

    const juce::String& getCurrentText() const noexcept { return markdownCode; }
    const juce::Result& getParseResult() const noexcept { return currentParseResult; }
    const MarkdownLinkRecord& getLastLink() const noexcept { return lastLink; }
    MarkdownHeader getHeader() const { return header; }
    int getNumElements() const noexcept { return elements.size(); }
    Element* getElement(int index) const { return elements[index]; }
    juce::Array<MarkdownLinkRecord> getImageLinks() const;
    bool hasLinks() const noexcept { return containsLinks; }

    /** Makes room in HTML being written for this page's elements: a page's HTML is about twice
        its text at most, and growing a large buffer step by step copies it again each time. */
    void reserveHtmlRoom(std::string& html) const;

    /** Makes the page footer when a parse with createFooter set needs one: the interface
        library's footer with buttons when it is loaded, else the documentation database's plain
        footer once a database exists. */
    using FooterFactory = Element* (*)(MarkdownParser*, int line, const MarkdownHeader&);
    static FooterFactory footerFactory;

    /** Makers of the blocks that show components: code (its syntax and text), images (the name
        and url), action buttons (the label and url). The interface library installs them when it
        loads; without them code stays a plain CodeText, images plain ImageElements, and buttons
        are left out. */
    struct BlockFactories
    {
        Element* (*codeBlock)(MarkdownParser*, int line, int syntax, const juce::String& code) = nullptr;
        Element* (*image)(MarkdownParser*, int line, const juce::String& name, const juce::String& url) = nullptr;
        Element* (*actionButton)(MarkdownParser*, int line, const juce::String& label, const juce::String& url) = nullptr;
    };

    static BlockFactories blockFactories;

    /** "():,;?" removed, a trailing "/" cut, ".md" removed, blanks as "-", lower case. */
    static juce::String makeLinkAnchor(const juce::String& text);

    /** The url path of a link name: its anchor form after backslashes became slashes and leading
        numbers, blanks and brackets were dropped, with a leading slash. */
    static juce::String makeLinkPath(const juce::String& text);

    /** The code font of inline code runs. */
    static juce::Font getCodeFont(float height);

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
    friend class Element;

    // Block parsers; each appends its element.
    void parseBlock();
    void parseYamlHeader();
    /** Running text from the cursor; prefix holds characters already read from its line. */
    void parseParagraph(const juce::String& prefix = {});
    void parseHeadline();
    void parseComment();
    void parseBulletList();
    void parseEnumeration();
    void parseCodeBlock();
    void parseButton();
    void parseTable();
    juce::Array<TableCell> parseTableRow();
    /** The image link at the cursor: its name and url. */
    void parseImageLink(juce::String& name, juce::String& url);
    void parseImage();
    bool isImageLink() const { return cursor.startsWith("!["); }
    bool isCodeBlock() const { return cursor.startsWith("```"); }

    // Inline text.
    void resetCurrentBlock();
    void resetForNewBlock();
    void addCharacterToCurrentBlock(juce::juce_wchar c);
    void skipTagAndTrailingSpace();
    void parseText();
    void parseLink();
    void flushPendingText();
    const juce::AttributedString& getCurrentBlock();

    /** The finished block handed over to its element; every block parser starts with a reset. */
    juce::AttributedString takeCurrentBlock();

    /** The pending runs appended and the block's text moved out of the room it was written in. */
    void fitCurrentBlockText();

    juce::OwnedArray<Element> elements;
    juce::String markdownCode;
    bool containsLinks = false;
    bool createFooter = false;
    MarkdownDatabaseHolder* databaseHolder = nullptr;
    MarkdownHeader header;
    MarkdownLinkRecord lastLink;
    bool isBold = false, isItalic = false, isCode = false;
    juce::Colour currentColour { 0x00000000u };
    juce::Font currentFont;
    MarkdownStyleData styleData;
    Iterator cursor;
    juce::Result currentParseResult = juce::Result::fail("Nothing parsed yet");
    juce::OwnedArray<ImageProvider> imageProviders;
    juce::AttributedString currentBlock;
    static constexpr size_t blockTextRoom = 240;
    std::string pendingText; // UTF-8
    juce::String laterRunText; // carries runs after a block's first into its text, kept for its room
    juce::String blockRoom;    // the room a block's text is written in, reused block after block
    juce::Font pendingFont;
    juce::Colour pendingColour;
    juce::Array<HyperLink> currentLinks;
    juce::OwnedArray<LinkResolver> linkResolvers;

    /** The font after a code mark, from the font before it and the direction. */
    juce::Font getCodeToggleFont(const juce::Font& before, bool toCode);

    /** The font after an italic mark, from the font before it and the direction. */
    juce::Font getItalicToggleFont(const juce::Font& before, bool toItalic);

    struct CodeToggleFont
    {
        bool toCode;
        juce::Font before, after;
    };

    std::vector<CodeToggleFont> codeToggleFonts;
    std::vector<CodeToggleFont> italicToggleFonts; // toCode there means to italic

    /** The fonts every block starts from, made once per parse from the style. */
    struct BlockFonts
    {
        juce::Font text, bold, link, codeLink;

        // The bold font at each headline level's height, made on the level's first headline.
        juce::Font headline[5];
        bool headlineMade[5] = {};
    };

    BlockFonts blockFonts;

private:
    juce::File linkRoot;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MarkdownParser)
    JUCE_DECLARE_NON_COPYABLE(MarkdownParser)
};

/** One block of a parsed page. Heights are asked per width; draw gets the block's area. */
class MarkdownParser::Element
{
public:
    Element(MarkdownParser* p, int line);
    virtual ~Element() = default;

    virtual void draw(juce::Graphics& g, juce::Rectangle<float> area) = 0;
    virtual float getHeightForWidth(float width) = 0;
    virtual int getTopMargin() const = 0;
    virtual juce::Component* createComponent(int /*maxWidth*/) { return nullptr; }
    virtual void searchInContent(const juce::String&) {}
    virtual void addImageLinks(juce::Array<MarkdownLinkRecord>&) {}
    virtual juce::String getTextToCopy() const = 0;
    virtual void prepareLinksForHtmlExport();
    virtual juce::String generateHtml() const { return {}; }

    /** generateHtml written onto the end of HTML being written; elements that write a lot write
        straight into the buffer. */
    virtual void appendHtml(std::string& html) const;

    /** True only for the page footer, which a parse appends once. */
    virtual bool isContentFooter() const { return false; }

    void drawHighlight(juce::Graphics& g, juce::Rectangle<float> area);
    void searchInStyledText(const juce::AttributedString& text, const juce::String& searchText);
    static juce::Array<juce::Range<int>> findSearchRanges(const juce::String& text, const juce::String& searchText,
                                                          bool countLineFeeds);
    float getHeightForWidthCached(float width, bool forceUpdate = false);
    juce::String generateHtmlWithLinks(const juce::File& rootFolder) const;

    /** generateHtmlWithLinks written onto the end of a page being written. */
    void appendHtmlWithLinks(std::string& html, const juce::File& rootFolder) const;

    juce::Array<HyperLink> hyperLinks;
    bool selected = false;
    juce::Array<juce::Rectangle<float>> searchResults;
    MarkdownParser* parent = nullptr;
    float lastWidth = -1.0f;
    float lastHeight = 0.0f;
    int lineNumber = 0;
};
} // namespace mivo
