/*
 * Packs a value tree into a compressed cache file and reads it back, handing failures on as
 * juce::Result. Reading runs from readFile through readTree, which expands the bytes, to
 * readExpandedTree, which builds the tree; checkData shares the expansion but ends in a test of
 * the bytes. Writing compresses in memory first and then replaces the file. The functions keep no
 * state between calls.
 */
#include "DocumentationCacheFile.h"

#include "toolkit/compression/ZCompressor.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

namespace mivo
{
namespace
{
/** The cache file's zstd frame expanded into a tree or into bytes; the expander's throws become results. */
template <typename Target>
juce::Result expand(const juce::MemoryBlock& fileData, Target& target)
{
    zstd::ZCompressor<> compressor;

    try
    {
        return compressor.expand(fileData, target);
    }
    catch (const juce::String& error)
    {
        return juce::Result::fail(error);
    }
    catch (const std::bad_alloc&)
    {
        // Catches an allocation that fails while the target grows. Exception types other than
        // these two pass through to the caller.
        return juce::Result::fail("Out of memory");
    }
}
} // namespace

juce::Result DocumentationCacheFile::readTree(const juce::MemoryBlock& fileData, juce::ValueTree& target)
{
    juce::MemoryBlock expanded;

    // The expansion goes into a local block, so a failure here has not touched the target.
    if (const auto r = expand(fileData, expanded); r.failed())
        return r;

    return readExpandedTree(expanded.getData(), expanded.getSize(), target);
}

juce::Result DocumentationCacheFile::checkData(const juce::MemoryBlock& fileData)
{
    juce::MemoryBlock expanded;

    if (const auto r = expand(fileData, expanded); r.failed())
        return r;

    return checkExpandedData(expanded.getData(), expanded.getSize());
}

juce::Result DocumentationCacheFile::readExpandedTree(const void* data, size_t numBytes, juce::ValueTree& target)
{
    // Built in a local tree and assigned at the very end, which keeps the caller's tree intact on
    // each failing path.
    juce::ValueTree tree;

    try
    {
        if (! zstd::ZCompressorBase::createFromMemory(data, numBytes, tree))
            return juce::Result::fail("Creation from memory failed");
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail("Out of memory");
    }

    // Creation can succeed and still give an invalid tree, for example when the stored type name
    // is empty.
    if (! tree.isValid())
        return juce::Result::fail("No value tree in the data");

    target = tree;
    return juce::Result::ok();
}

juce::Result DocumentationCacheFile::checkExpandedData(const void* data, size_t numBytes)
{
    // The bytes the tree reader accepts, with a type: what readTree answers a valid tree for.
    const auto* bytes = static_cast<const char*>(data);

    // The order matters: the size test keeps bytes[0] from being read in an empty block. The
    // stream starts with the type name as a null-terminated string, so a first byte of 0 means a
    // tree without a type.
    if (numBytes == 0 || bytes[0] == 0 || ! ValueTreeConverters::isSafeBinaryValueTree(bytes, numBytes))
        return juce::Result::fail("Creation from memory failed");

    return juce::Result::ok();
}

juce::Result DocumentationCacheFile::readFile(const juce::File& file, juce::ValueTree& target)
{
    if (! file.existsAsFile())
        return juce::Result::fail("Missing file " + file.getFullPathName());

    juce::MemoryBlock data;

    if (! file.loadFileAsData(data))
        return juce::Result::fail("Can't read " + file.getFullPathName());

    return readTree(data, target);
}

juce::Result DocumentationCacheFile::writeTree(const juce::ValueTree& tree, juce::MemoryBlock& target)
{
    zstd::ZCompressor<> compressor;

    try
    {
        return compressor.compress(tree, target);
    }
    catch (const juce::String& error)
    {
        return juce::Result::fail(error);
    }
}

juce::Result DocumentationCacheFile::writeFile(const juce::ValueTree& tree, const juce::File& file)
{
    // Compressed before the disk is touched, so a tree that can't be packed leaves the folder and
    // the old file as they were.
    juce::MemoryBlock data;
    const auto r = writeTree(tree, data);

    if (r.failed())
        return r;

    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail("ERROR: " + file.getParentDirectory().getFullPathName());

    // The temporary file is placed in the target's folder, which is why that folder has to be
    // created first. Its destructor deletes it if the move didn't happen.
    juce::TemporaryFile temp(file);

    if (! temp.getFile().replaceWithData(data.getData(), data.getSize()) || ! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("ERROR: " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace mivo
