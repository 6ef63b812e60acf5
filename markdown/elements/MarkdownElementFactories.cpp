/*
 * Connects the parser to the elements that show components, by filling its factory hooks during
 * static initialisation. The parser can then create these elements through function pointers or
 * objects without knowing their classes.
 */
#include "markdown/elements/FooterWithButtons.h"
#include "markdown/elements/MarkdownActionButton.h"
#include "markdown/elements/MarkdownCodeBlock.h"
#include "markdown/elements/MarkdownImageWithPlayer.h"

namespace mivo
{
namespace
{
// The parser reads these blocks; their elements show components, so they are made here.
const bool elementFactoriesInstalled = []
{
    using P = MarkdownParser;

    // Each factory returns a new object as a raw pointer, so the receiver has to take ownership.
    P::blockFactories.codeBlock = [](P* p, int line, int syntax, const juce::String& code) -> P::Element*
    {
        return new P::CodeBlock(p, line, syntax, code);
    };

    P::blockFactories.image = [](P* p, int line, const juce::String& name, const juce::String& url) -> P::Element*
    {
        return new P::ImageWithPlayer(p, line, name, url);
    };

    P::blockFactories.actionButton = [](P* p, int line, const juce::String& label, const juce::String& url) -> P::Element*
    {
        return new P::ActionButton(p, line, label, url);
    };

    P::footerFactory = [](P* p, int line, const MarkdownHeader& h) -> P::Element* { return new P::FooterWithButtons(p, line, h); };
    // The value carries no information; it gives the constant an initialiser, whose run makes the
    // assignments.
    return true;
}();
} // namespace
} // namespace mivo
