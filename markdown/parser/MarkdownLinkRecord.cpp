/*
 * Sorts a link's text into a type and its parts, and finds the file it names below a root folder.
 * The constructor does the splitting and a first lookup; toString puts the parts together again in
 * many forms, and toFile maps the link to a file, searching again when another root is asked for.
 * Lookups walk the path one segment at a time and ignore case where the exact name is missing. The
 * with... methods return changed copies and leave the record as it was.
 */
#include "markdown/parser/MarkdownLinkRecord.h"

#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"

#include <algorithm>

namespace mivo
{
namespace
{
// One path segment below a folder: as written, else the first entry whose name matches
// ignoring case (link paths are lower-cased, the file system here is case-sensitive).
juce::File childIgnoringCase(const juce::File& folder, const juce::String& name)
{
    // The exact name is tried first, so the folder is listed only when that fails. "." and ".."
    // never appear as entries and are returned as they are.
    auto exact = folder.getChildFile(name);

    if (exact.exists() || ! folder.isDirectory() || name == "." || name == "..")
        return exact;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().equalsIgnoreCase(name))
            return entry.getFile();

    // Without a match the path as written is returned, so callers must still test whether it
    // exists.
    return exact;
}

juce::File childPathIgnoringCase(const juce::File& root, const juce::String& relativePath)
{
    if (root == juce::File())
        return {};

    auto f = root;

    // Each segment is looked up in the folder found for the one before, so "guide/intro" reaches
    // "Guide/Intro". Empty segments from leading or doubled slashes are skipped.
    for (const auto& segment : juce::StringArray::fromTokens(relativePath, "/", ""))
        if (segment.isNotEmpty())
            f = childIgnoringCase(f, segment);

    return f;
}

juce::File withMdExtension(const juce::File& f)
{
    // An ending is replaced, not added to: "intro.txt" and "intro" both become "intro.md".
    if (f.getFileName().containsChar('.'))
        return f.getSiblingFile(f.getFileNameWithoutExtension() + ".md");

    return f.getSiblingFile(f.getFileName() + ".md");
}
/** What an HTML path adds to a link's url: pages and folders become files of the export. */
const char* htmlEnding(MarkdownLinkRecord::Type type)
{
    switch (type)
    {
        case MarkdownLinkRecord::PageFile: return ".html";
        case MarkdownLinkRecord::Directory: return "/index.html";
        case MarkdownLinkRecord::IconImage: return ".png";
        default: return "";
    }
}
} // namespace

juce::String sanitizeLinkName(const juce::String& text)
{
    // Digits that only sort files are dropped from the start: "01 Intro (old)" becomes "Intro
    // old".
    return text.replaceCharacter('\\', '/').trimCharactersAtStart("01234567890 ").removeCharacters("()[]");
}

// The order of the tests matters: anchors, web addresses and icons return before the general path
// splitting, which would change their text or look for them below the root.
MarkdownLinkRecord::MarkdownLinkRecord(const juce::File& r, const juce::String& u) : root(r), sourceUrl(u)
{
    if (u.isEmpty())
    {
        type = Invalid;
        return;
    }

    if (u.startsWith("#"))
    {
        anchor = u;
        type = Anchor;
        return;
    }

    if (u.startsWith("http"))
    {
        const auto protocol = u.containsChar(':') ? u.upToFirstOccurrenceOf(":", true, true) : u;
        const auto rest = u.fromFirstOccurrenceOf(protocol, false, true);
        url = protocol + beforeColon(rest);
        extraText = afterColon(rest);
        type = WebLink;
        return;
    }

    // Icons get no file here. Their url has no ending, so ".png" is added when an HTML path or an
    // image file is asked for.
    if (u.startsWith("/images/icon_"))
    {
        url = normaliseUrlPath(beforeColon(u));
        extraText = afterColon(u);
        type = IconImage;
        return;
    }

    // The size is cut from the text as written, before the path is normalised, and the anchor
    // afterwards: "/page#part:64px" gives "64px", then "#part", then "/page".
    extraText = afterColon(u);
    const auto p = normaliseUrlPath(beforeColon(u));
    anchor = fromHash(p);
    url = normaliseUrlPath(beforeHash(p));

    const bool rootExists = root.isDirectory();

    // Looked for in the source text, anywhere in it, so a size or anchor behind the ending does
    // not hide it.
    const bool isSvg = std::strstr(sourceUrl.toRawUTF8(), ".svg") != nullptr;

    if (isSvg || hasImageExtension(url))
    {
        // Images get their type from the name alone, whether or not the file exists.
        type = isSvg ? SvgImage : BitmapImage;

        if (rootExists)
            resolvedFile = resolveFileInRoot(root, url, ReadmeForFolders);

        return;
    }

    // Without a root folder a page can't be told from a directory, so the type stays open;
    // withRoot can parse the link again later.
    if (! rootExists)
    {
        type = UnresolvedPage;
        return;
    }

    // Asks for the folder itself, since the readme inside would make a directory look like a page.
    const auto f = resolveFileInRoot(root, url, FolderItself);

    if (f.isDirectory())
    {
        resolvedFile = f;
        type = Directory;
    }
    else if (f.existsAsFile())
    {
        resolvedFile = resolveFileInRoot(root, url, ReadmeForFolders);
        type = PageFile;
    }
    else
        type = UnresolvedPage;
}

MarkdownLinkRecord::MarkdownLinkRecord(const juce::String& u, Type t) : MarkdownLinkRecord(juce::File(), u)
{
    if (t != NumTypes)
        type = t;
}

// Tries the path as it is, then with an ".md" ending. The result may name a file that does not
// exist, so callers have to check.
juce::File MarkdownLinkRecord::resolveFileInRoot(const juce::File& r, const juce::String& path, ResolveMode mode)
{
    const auto relative = path.startsWithChar('/') ? path.substring(1) : path;
    const auto f = childPathIgnoringCase(r, relative);

    if (f.isDirectory())
        return mode == FolderItself ? f : childIgnoringCase(f, "Readme.md");

    if (f.getFullPathName().isEmpty() || ! f.existsAsFile())
    {
        // The new name has to be matched ignoring case as well: "/guide/intro" finds no entry
        // "intro", and then "Intro.md".
        const auto md = withMdExtension(f);
        return childIgnoringCase(md.getParentDirectory(), md.getFileName());
    }

    return f;
}

juce::String MarkdownLinkRecord::toString(TextForm form, const juce::File& rootToUse) const
{
    switch (form)
    {
        // This form is compared by operator== and parsed again by withRoot, so it has to stay
        // readable for the constructor.
        case FullUrl: return url + anchor + (extraText.isNotEmpty() ? ":" + extraText : juce::String());
        case UrlWithAnchor: return url + anchor;
        case LastSegment: return url.containsChar('/') ? url.fromLastOccurrenceOf("/", false, false) : url;
        case UrlOnly: return url;
        case UrlSubPath: return juce::URL(url).getSubPath(false);
        case AnchorWithHash: return anchor;
        case AnchorText: return anchor.substring(1);
        case HtmlPath:
        {
            if (type == WebLink)
                return url;

            // The ending goes before the anchor and the leading "/" is dropped: the page
            // "/guide/intro" with "#setup" gives "guide/intro.html#setup". appendHtmlPath has to
            // give the same bytes.
            juce::String s = url;
            s << htmlEnding(type);

            if (anchor.isNotEmpty() && anchor != "#")
                s << anchor;

            return s.substring(1);
        }
        case MarkdownLinkText: return "[" + getDisplayTitle() + "](" + toString(UrlWithAnchor) + ")";
        case MarkdownImageText: return "!" + toString(MarkdownLinkText);
        case IconName: return url.contains("/images/icon_") ? url.fromFirstOccurrenceOf("/images/icon_", false, false) : juce::String();
        case FileText:
            // Line ends are unified here because the header and body forms below search for
            // "---\n".
            return fileExists(rootToUse) ? DocumentationCacheWriter::readText(toFile(PageContent, rootToUse)).replace("\r\n", "\n") : juce::String();
        case BodyText: return MarkdownHeader::getContentWithoutHeader(toString(FileText, rootToUse));
        case HeaderText: return MarkdownHeader::getHeaderText(toString(FileText, rootToUse));
    }

    return {};
}

void MarkdownLinkRecord::appendHtmlPath(std::string& out) const
{
    if (type == WebLink)
    {
        out += url.toRawUTF8();
        return;
    }

    const auto start = out.size();
    out += url.toRawUTF8();
    out += htmlEnding(type);

    if (anchor.isNotEmpty() && anchor != "#")
        out += anchor.toRawUTF8();

    // Erases from start, not from the beginning of out, which may already hold other HTML.
    out.erase(start, firstCharacterBytes(out.data() + start, out.size() - start));
}

size_t MarkdownLinkRecord::firstCharacterBytes(const char* utf8, size_t numBytes)
{
    if (numBytes == 0)
        return 0;

    const auto lead = (unsigned char) utf8[0];
    size_t length = 1;

    // Counts the leading one bits of the first byte: 0xe2 is 11100010, so 0x40 and 0x20 raise the
    // length to 3 and 0x10 ends the loop. Stopping at 0x8 keeps it to four at most.
    if ((lead & 0x80) != 0)
        for (unsigned char bit = 0x40; (lead & bit) != 0 && bit > 0x8; bit = (unsigned char) (bit >> 1))
            ++length;

    // Text cut off within a character has fewer bytes than its first byte announces.
    return std::min(length, numBytes);
}

juce::File MarkdownLinkRecord::toFile(FileKind kind, const juce::File& rootToUse) const
{
    // The file found by the constructor counts only for the same root and while it still exists. A
    // call without a root doesn't match a record that has one, so it searches again below.
    if (resolvedFile != juce::File() && resolvedFile.existsAsFile() && rootToUse.getFullPathName() == root.getFullPathName())
        return resolvedFile;

    const auto& r = chooseRoot(rootToUse);

    if (r == juce::File())
        return {};

    switch (kind)
    {
        // The HTML path carries the anchor, which is no part of a file name.
        case HtmlFile: return r.getChildFile(beforeHash(toString(HtmlPath)));
        case PageContent:
        {
            const auto t = resolveFileInRoot(r, url, ReadmeForFolders);

            if (t != juce::File() && t.existsAsFile())
                return t;

            const auto folder = resolveFileInRoot(r, url, FolderItself);

            // The readme is named even when it is missing, so the caller learns where it would be.
            if (folder.isDirectory())
                return folder.getChildFile("Readme.md");

            return t;
        }
        case RawPath: return childPathIgnoringCase(r, url.substring(1));
        case ImageFile:
        {
            const auto relative = url.startsWithChar('/') ? url.substring(1) : url;
            return childPathIgnoringCase(r, relative + (type == IconImage ? ".png" : ""));
        }
    }

    return {};
}

bool MarkdownLinkRecord::fileExists(const juce::File& rootToUse) const
{
    if (type == WebLink || type == IconImage)
        return false;

    return toFile(PageContent, rootToUse).existsAsFile();
}

MarkdownHeader MarkdownLinkRecord::readHeader(const juce::File& rootToUse) const
{
    // Only the header is parsed, not the body. A missing file gives an empty text and so a header
    // without items, which makes getDisplayTitle fall back to the name.
    MarkdownParser p(toString(HeaderText, rootToUse));
    p.parse();
    return p.getHeader();
}

juce::String MarkdownLinkRecord::getDisplayTitle() const
{
    if (root.isDirectory())
    {
        const auto title = readHeader(root).getKeyword();

        if (title.isNotEmpty())
            return title;
    }

    return getTitleCaseName();
}

bool MarkdownLinkRecord::isChildOf(const MarkdownLinkRecord& parentLink) const
{
    if (parentLink.type != UnresolvedPage && parentLink.type != Directory)
        return false;

    return toString(UrlOnly).startsWith(parentLink.toString(UrlOnly));
}

MarkdownLinkRecord MarkdownLinkRecord::withAnchor(const juce::String& anchorText) const
{
    auto copy = *this;
    // Kept with its "#", because the AnchorText form drops the first character without looking at
    // it.
    copy.anchor = anchorText.isEmpty() || anchorText.startsWithChar('#') ? anchorText : "#" + anchorText;
    return copy;
}

MarkdownLinkRecord MarkdownLinkRecord::withExtraText(const juce::String& text) const
{
    auto copy = *this;
    // Kept without the colon, because the FullUrl form adds it.
    copy.extraText = text.startsWithChar(':') ? text.substring(1) : text;
    return copy;
}

MarkdownLinkRecord MarkdownLinkRecord::withPayload(const juce::String& text) const
{
    auto copy = *this;
    copy.payload = text;
    return copy;
}

MarkdownLinkRecord MarkdownLinkRecord::withRoot(const juce::File& newRoot, bool reparse) const
{
    if (reparse)
    {
        // Parsing again sorts the type and looks up the file under the new root. The payload is
        // not part of the url text and has to be carried over by hand.
        MarkdownLinkRecord l(newRoot, toString(FullUrl));
        l.payload = payload;
        return l;
    }

    auto copy = *this;
    copy.root = newRoot;
    return copy;
}

MarkdownLinkRecord MarkdownLinkRecord::getChildLink(const juce::String& name) const
{
    // The child is parsed anew under the same root; extra text and payload are not passed on.
    return MarkdownLinkRecord(root, toString(UrlWithAnchor) + "/" + name);
}

MarkdownLinkRecord MarkdownLinkRecord::getChildLinkReparsed(const juce::String& name) const
{
    return withRoot(root, true).getChildLink(name);
}

void MarkdownLinkRecord::applySizeToWidth(float& width) const
{
    if (extraText.isEmpty())
        return;

    const auto size = (float) parseSizeValue(extraText.trim());

    // The width can only shrink: of 600, "64px" leaves 64 and "50%" leaves 300, while "150%"
    // leaves 600. A size of 0 changes nothing.
    if (size > 0.0f)
        width = juce::jmin(width, size);
    else if (size < 0.0f)
        width = juce::jmin(width, -size * width);
}

juce::String MarkdownLinkRecord::normaliseName(const juce::String& text)
{
    return text.startsWith("http") ? text : MarkdownParser::makeLinkAnchor(sanitizeLinkName(text));
}

juce::String MarkdownLinkRecord::normaliseUrlPath(const juce::String& text)
{
    if (text.startsWith("http"))
        return "/" + text;

    return MarkdownParser::makeLinkPath(text);
}

juce::String MarkdownLinkRecord::titleCase(const juce::String& text)
{
    auto s = text.replaceCharacter('-', ' ');
    juce::String result;
    bool upper = true;

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result << juce::String::charToString(upper ? juce::CharacterFunctions::toUpperCase(c) : c);
        // Only a letter at the start or after a blank is raised, the rest stay as written:
        // "getting-started" becomes "Getting Started".
        upper = c == ' ';
    }

    return result;
}

bool MarkdownLinkRecord::hasImageExtension(const juce::String& text)
{
    // ASCII endings compared as bytes.
    const auto* bytes = text.toRawUTF8();
    const auto n = std::strlen(bytes);

    // The length is tested first, as a shorter text would be read before its start. Endings in
    // mixed case, such as ".Jpg", don't match.
    for (auto* e : { ".jpg", ".JPG", ".gif", ".GIF", ".png", ".PNG" })
        if (n >= 4 && std::memcmp(bytes + n - 4, e, 4) == 0)
            return true;

    return false;
}
} // namespace mivo
