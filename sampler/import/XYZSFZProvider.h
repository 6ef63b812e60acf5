#pragma once

#include "sampler/import/XYZSampleMapProvider.h"

namespace mivo
{
/** The multi-sample provider "SFZ": a reference "{XYZ::SFZ}" + the absolute path of an SFZ file
    imports the file and fills an audio-file slot with one item per region, the samples read from
    the files the regions name.

    Everything that goes wrong (a missing file, a parse error, a sample that does not load) leaves
    parseReference as a text exception: parse errors read "Line N: ...", which is what the buffer
    reports for a failed load.
*/
class XYZSFZProvider : public XYZSampleMapProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XYZSFZProvider>;

    XYZSFZProvider (Pools pools, XYZPool::Ptr pool);
    ~XYZSFZProvider() override;

    static juce::Identifier getStaticId() { return "SFZ"; }

    juce::Identifier getProviderId() const override { return getStaticId(); }

    /** A new XYZSFZProvider::Editor for this provider, or null while the interface library
        (which makes it) is not linked. */
    juce::Component* createProviderEditor() override;

    using SFZEditorCreator = std::function<juce::Component*(XYZSFZProvider&)>;
    static void setEditorCreator(SFZEditorCreator c);

    /** The zone display with a drop area that also opens a file chooser. */
    class Editor;

    /** False for a reference without the wildcard or with a relative path. */
    bool parseReference (const juce::String& referenceText, XYZItemList& items) override;

    DataProvider::Ptr getSampleLoader() override { return sfzLoader; }

    /** Reads the samples of one SFZ file: texts relative to its folder, full paths as they are. */
    class SFZFileLoader : public MultiChannelAudioBuffer::DataProvider
    {
    public:
        explicit SFZFileLoader (const juce::File& sfzFile);

        SampleReference::Ptr loadReference (const juce::String& referenceText) override;

    private:
        juce::File sfzFile;
        juce::AudioFormatManager formats;
    };

private:
    DataProvider::Ptr sfzLoader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XYZSFZProvider)
};
} // namespace mivo
