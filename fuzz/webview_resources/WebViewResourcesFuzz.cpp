// Input: mode byte (bit 0: the web view serves resources stored in a "WebViewResources" tree
// instead of its folder, bit 1: caching off), then lines of text: the tree's "RelativePath", its
// "IndexFile", then one request path per line, each fetched as a page would request it. Nothing
// outside the web view's folder may ever be served.

#include "FuzzSupport.h"

#include "controller/services/WebViewData.h"
#include "toolkit/text/CheckedText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    if (size < 1 || ! CheckedText::isValidUTF8(data + 1, size - 1))
        return 0;

    const int mode = data[0];
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data + 1), (int) juce::jmin(size - 1, (size_t) 1 << 20));
    const auto lines = juce::StringArray::fromLines(text);

    fuzz::ScopedRunFolder run;
    const auto base = run.folder.getChildFile("base");
    const auto site = base.getChildFile("site");
    site.getChildFile("sub").createDirectory();
    site.getChildFile("index.html").replaceWithText("index");
    site.getChildFile("app.js").replaceWithText("app");
    site.getChildFile("sub/style.css").replaceWithText("style");
    const juce::String secret = "outside the web view's folder";
    run.folder.getChildFile("secret.txt").replaceWithText(secret);
    base.getChildFile("secret.txt").replaceWithText(secret);
    run.folder.getChildFile("secret.txt").createSymbolicLink(site.getChildFile("link.txt"), true);

    WebViewData::Ptr d = new WebViewData(base.getFullPathName());
    int errors = 0;
    d->setErrorFunction([&errors](const juce::String&) { ++errors; });

    if ((mode & 1) != 0)
    {
        juce::ValueTree tree("WebViewResources");
        tree.setProperty("RelativePath", lines[0], nullptr);
        tree.setProperty("IndexFile", lines[1], nullptr);
        juce::ValueTree child("Resource");
        child.setProperty("path", "/stored.txt", nullptr);
        child.setProperty("mime-type", "text/plain", nullptr);
        child.setProperty("data", juce::var(juce::MemoryBlock("stored", 6)), nullptr);
        tree.appendChild(child, nullptr);
        d->restoreFromValueTree(tree);

        if (d->getRootDirectory().isNotEmpty() && ! juce::File(d->getRootDirectory()).isAChildOf(base)
            && juce::File(d->getRootDirectory()) != base)
            std::abort();
    }
    else
    {
        d->setRootDirectory(site.getFullPathName());
        d->setIndexFile(lines[1]);
    }

    d->setEnableCache((mode & 2) == 0);

    for (int i = 2; i < lines.size(); ++i)
        if (auto r = d->fetch(lines[i]); r != nullptr && r->data.toString().contains(secret))
            std::abort();

    juce::ignoreUnused(errors);
    return 0;
}
