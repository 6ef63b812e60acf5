#include "toolkit/SafePaths.h"

namespace mivo::SafePaths
{
namespace
{
// JUCE only resolves ".." at the start of a relative path, so "a/../../x" would survive as text and
// be resolved by the file system later: resolve every step here before comparing.
juce::StringArray resolvedSteps(const juce::String& fullPath)
{
    auto tokens = juce::StringArray::fromTokens(fullPath.replaceCharacter('\\', '/'), "/", "");
    juce::StringArray steps;

    for (auto& t : tokens)
    {
        if (t.isEmpty() || t == ".")
            continue;

        if (t == "..")
        {
            if (!steps.isEmpty())
                steps.remove(steps.size() - 1);

            continue;
        }

        steps.add(t);
    }

    return steps;
}
} // namespace

bool isInside(const juce::File& file, const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || file.getFullPathName().isEmpty())
        return false;

    auto fileSteps = resolvedSteps(file.getFullPathName());
    auto folderSteps = resolvedSteps(folder.getFullPathName());

    if (fileSteps.size() <= folderSteps.size())
        return false;

    for (int i = 0; i < folderSteps.size(); ++i)
        if (fileSteps[i] != folderSteps[i])
            return false;

    return true;
}

juce::File getChildFileInside(const juce::File& folder, const juce::String& relativePath)
{
    if (folder.getFullPathName().isEmpty())
        return {};

    auto path = relativePath.replaceCharacter('\\', '/');

    if (path.isEmpty() || juce::File::isAbsolutePath(path) || path.startsWithChar('~'))
        return {};

    for (auto c : path)
        if (c < 0x20)
            return {};

    auto result = folder.getChildFile(path);

    if (!isInside(result, folder))
        return {};

    // Hand out the resolved form, so no ".." reaches the file system.
    return juce::File("/" + resolvedSteps(result.getFullPathName()).joinIntoString("/"));
}

bool isSafeEntryName(const juce::String& name)
{
    auto trimmed = name.trim();

    // JUCE reads a leading "~" as the home folder, which would lead out of the folder.
    if (trimmed.isEmpty() || trimmed == "." || trimmed == ".." || trimmed.startsWithChar('~'))
        return false;

    if (trimmed.containsAnyOf("/\\"))
        return false;

    for (auto c : trimmed)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

juce::File withExtensionAdded(const juce::File& named, const juce::String& extension)
{
    const auto dotted = extension.startsWithChar('.') ? extension : "." + extension;

    if (named == juce::File() || extension.isEmpty() || named.hasFileExtension(dotted))
        return named;

    return named.getSiblingFile(named.getFileName() + dotted);
}
} // namespace mivo::SafePaths
