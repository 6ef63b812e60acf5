#pragma once

#include "tests/scripting/content/ContentTestHarness.h"

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"

namespace mivo::test
{
struct ImageFolderHandler : public mivo::FileHandlerBase
{
    explicit ImageFolderHandler(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

/** A controller whose product pools serve the images of a temporary project folder: "strip.png"
    (8 x 4, red) from the start, more through addImage. */
struct ImagePoolController : public InterfaceController
{
    ImagePoolController()
    {
        writeStrip(handler.root.getChildFile("Images/strip.png"), 8, 4);
        handler.checkSubDirectories();

        // As the product pools its images at start: strongly, so the pool lists them.
        auto* images = pools.getImagePool();
        preloaded = images->loadFromReference(images->createReference(stripReference(), mivo::SubDirectoryType::Images), mivo::CacheStrong);
    }

    mivo::PoolCollection* getProductPoolCollection() override { return &pools; }

    // Files outside the embedded data are named by their full path.
    juce::String stripReference() const { return handler.root.getChildFile("Images/strip.png").getFullPathName(); }

    /** Writes the image as PNG into the images folder; returns its reference. */
    juce::String addImage(const juce::String& fileName, const juce::Image& image)
    {
        const auto file = handler.root.getChildFile("Images").getChildFile(fileName);
        writeImage(file, image);
        return file.getFullPathName();
    }

    static void writeImage(const juce::File& file, const juce::Image& image)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    static void writeStrip(const juce::File& file, int w, int h)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), juce::Colours::red);
        writeImage(file, image);
    }

    ScopedTempFolder temp;
    ImageFolderHandler handler { temp.folder };
    mivo::PoolCollection pools { this, &handler };
    mivo::ImagePool::EntryPtr preloaded;
};
} // namespace mivo::test
