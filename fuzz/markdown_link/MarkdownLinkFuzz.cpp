// Input: a link url as pages, headers and the documentation database write it. It is parsed on
// an empty root and on a small folder of pages, and printed in every text and file form.

#include "FuzzSupport.h"

#include "markdown/parser/MarkdownLinkRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    static const juce::File root = [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("mivo_fuzz_markdown_link");
        f.getChildFile("Manual").createDirectory();
        f.getChildFile("Manual/Readme.md").replaceWithText("---\nkeywords: Manual\n---\n# Manual");
        f.getChildFile("Manual/Intro.md").replaceWithText("intro");
        return f;
    }();

    const auto url = toText(data, size);

    for (const auto& r : { juce::File(), root })
    {
        const MarkdownLinkRecord link(r, url);

        for (int form = MarkdownLinkRecord::FullUrl; form <= MarkdownLinkRecord::HeaderText; ++form)
            link.toString((MarkdownLinkRecord::TextForm) form);

        for (int kind = MarkdownLinkRecord::HtmlFile; kind <= MarkdownLinkRecord::ImageFile; ++kind)
            link.toFile((MarkdownLinkRecord::FileKind) kind);

        link.fileExists();
        link.withRoot(root, true).getChildLink("x");
        float w = 100.0f;
        link.applySizeToWidth(w);
    }

    return 0;
}
