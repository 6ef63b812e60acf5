#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace mivo
{
/** The fonts and colours of rendered markdown; the default is the dark style. Scripts read and
    write it as an object with the keys of writeToObject. */
struct MarkdownStyleData
{
    MarkdownStyleData();

    /** The default style with the colours for light backgrounds. */
    static MarkdownStyleData makeLightStyle();

    /** boldFont when the special bold font is asked for, else the bold variant of the text
        font at the font size. */
    juce::Font getBoldFont() const;

    juce::var writeToObject() const;

    /** Keys that are missing (or a value that is no object) keep their values; both fonts are
        made again through the loader by name. */
    bool readFromObject(const juce::var& obj, const std::function<juce::Font(const juce::String&)>& fontLoader);

    juce::Font font;
    juce::Font boldFont;
    float fontSize = 18.0f;
    juce::Colour codeBgColour { 0x33888888 };
    juce::Colour linkBgColour { 0x008888ff };
    juce::Colour textColour { 0xffffffff };
    juce::Colour codeColour { 0xffffffff };
    juce::Colour linkColour { 0xffaaaaff };
    juce::Colour headlineColour { 0xff90ffb1 };
    juce::Colour bgColour { 0xff333333 };
    juce::Colour tableBgColour { 0x33808080 };
    juce::Colour tableHeaderBgColour { 0x33808080 };
    juce::Colour tableLineColour { 0x33808080 };
    bool useSpecialBoldFont = false;
};

/** The bold version of a font: unchanged when already bold, the embedded bold face for the
    interface family, the code font for "Source..." names, else JUCE's emboldened font. */
juce::Font getBoldFontVariant(const juce::Font& f);

/** The code font of markdown text; runs in its typeface draw as code. */
juce::Font getMarkdownCodeFont(float height);

/** Code runs are told by their typeface name: "Consolas" as written in pages and styles, or the
    monospace family it stands for here. */
bool isMarkdownCodeFont(const juce::Font& f);

/** The five closing characters: double quote, ")", "}", "]" and ">". */
bool isClosingCharacter(juce::juce_wchar c);

/** Styled markdown text broken into lines at a width, with its glyphs sorted into plain, code
    and link sets and drawn in the style's colours. A copyable value; width 0 is empty. */
class MarkdownTextLayout
{
public:
    struct LinkArea
    {
        juce::Rectangle<float> area;
        juce::Range<int> textRange;
    };

    MarkdownTextLayout(const juce::AttributedString& text, float width, bool forceNormalText = false);

    float getTotalHeight() const;
    void draw(juce::Graphics& g) const;
    void drawShifted(juce::Graphics& g, juce::Point<float> offset) const;
    void shiftX(float dx);
    void shiftY(float dy);

    /** Width of the word that starts at the character position, 0 on white space. */
    static float measureWord(const juce::String& text, int position, const juce::Font& f);

    /** The box around the glyphs of a character range (laid out with forceNormalText, where
        glyph and character positions agree). */
    juce::Rectangle<float> getGlyphBounds(juce::Range<int> characters) const;

    /** Each link whose text range is that of a link area gets the area moved down by yOffset. */
    template <typename HyperLinkList>
    void updateHyperLinkAreas(HyperLinkList& links, float yOffset) const
    {
        for (const auto& la : linkAreas)
            for (auto& h : links)
                if (h.urlRange == la.textRange)
                {
                    h.area = la.area.translated(0.0f, yOffset);
                    break;
                }
    }

    MarkdownStyleData styleData;
    juce::GlyphArrangement plainGlyphs;
    juce::GlyphArrangement codeGlyphs;
    juce::Array<juce::GlyphArrangement> linkGlyphSets;
    /** Code runs: one box per line of a run. */
    juce::Array<juce::Rectangle<float>> codeBackgrounds;
    /** One box per link, its glyphs' bounds. */
    juce::Array<juce::Rectangle<float>> linkBackgrounds;
    juce::Array<LinkArea> linkAreas;

private:
    /** Adds a glyph's box to the last box when it continues it on the same line. */
    static void addToLineBoxes(juce::Array<juce::Rectangle<float>>& boxes, juce::Rectangle<float> box);
};
} // namespace mivo
