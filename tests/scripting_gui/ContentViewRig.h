#pragma once

#include "common/TestHelpers.h"
#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/content/ContentServices.h"
#include "scripting/processor/ScriptProcessorRig.h"
#include "scripting/view/ScriptContentComponent.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace mivo::test
{
/** A controller whose product image pool serves the "Images" folder of a temporary project. */
struct ViewController : public RootController
{
    struct ProjectFolder : public FileHandlerBase
    {
        explicit ProjectFolder(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
        juce::File getRootFolder() const override { return root; }
        juce::File root;
    };

    ViewController()
    {
        handler.checkSubDirectories();
        expansions.setCreateFunctionForFolderExpansions();
        expansions.setProductPools(&pools);
    }

    PoolCollection* getProductPoolCollection() override { return &pools; }
    ExpansionHandler* getExpansionHandlerIfCreated() override { return &expansions; }

    /** Writes the picture into the images of a new folder expansion of that name; returns its
        wildcard reference. */
    juce::String addExpansionImage(const juce::String& expansionName, const juce::String& name, const juce::Image& image)
    {
        const auto folder = expansions.getExpansionFolder().getChildFile(expansionName);
        folder.getChildFile("Images").createDirectory();
        folder.getChildFile("expansion_info.xml")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"" + expansionName + "\"/>\n");
        {
            juce::FileOutputStream out(folder.getChildFile("Images").getChildFile(name));
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
        expansions.scanExpansionFolder();
        return "{EXP::" + expansionName + "}" + name;
    }

    /** Writes the picture as a PNG of the project; its pool reference is the full path. */
    juce::String addImage(const juce::String& name, const juce::Image& image)
    {
        const auto file = temp.folder.getChildFile("Images").getChildFile(name);
        file.getParentDirectory().createDirectory();
        {
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
        handler.checkSubDirectories();
        return file.getFullPathName();
    }

    ScopedTempFolder temp;
    ProjectFolder handler { temp.folder };
    PoolCollection pools { this, &handler };
    ExpansionHandler expansions { this, handler };
};

/** An interface script compiled in a real script processor, shown by a content component in a
    floating tile on the desktop (the tile hosts the value popups). */
struct ContentViewRig
{
    using Content = ScriptingApi::Content;
    using ScriptComponent = Content::ScriptComponent;

    static constexpr int windowWidth = 600;
    static constexpr int windowHeight = 400;

    explicit ContentViewRig(const juce::String& onInit, const juce::String& onControl = {})
    {
        // The view's tests need windows: without a display they fail instead of passing unseen.
        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        compile(onInit, onControl);

        tile = std::make_unique<FloatingTile>(&scripts.mc, nullptr);
        tile->setNewContent("Spacer"); // lets clicks through to the view (an empty tile takes them)
        tile->setSize(windowWidth, windowHeight);
        view = std::make_unique<ScriptContentComponent>(scripts.processor);
        tile->addAndMakeVisible(*view);
        view->setBounds(0, 0, windowWidth, windowHeight);
        tile->addToDesktop(0);
        tile->setVisible(true);
        pumpMessages(20);
    }

    ~ContentViewRig()
    {
        view.reset();
        tile.reset();
    }

    void compile(const juce::String& onInit, const juce::String& onControl = {})
    {
        const auto r = scripts.compile(scriptText(onInit, {}, {}, {}, {}, onControl));
        EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    }

    Content& content() const { return *scripts.processor->getScriptingContent(); }

    ScriptComponent* component(const juce::String& name) const { return content().getComponentWithName(name); }

    juce::Component* widget(const juce::String& name) const { return view->getWidgetForScriptComponent(component(name)); }

    ScriptCreatedComponentWrapper* wrapper(const juce::String& name) const
    {
        return view->getWrapper(content().getComponentIndex(name));
    }

    /** Lets the update dispatcher deliver until the condition holds. */
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000) const
    {
        return pumpUntil(condition, timeoutMs);
    }

    /** The view as drawn now, at scale 1. */
    juce::Image snapshot() const { return view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f); }

    ScriptRigOf<ViewController> scripts;
    std::unique_ptr<FloatingTile> tile;
    std::unique_ptr<ScriptContentComponent> view;
};

/** Another thread that holds the script lock, as a script callback running there does, until
    it is let go; what it does first runs under the lock. */
struct ScriptHoldingTheLock
{
    ScriptHoldingTheLock(MainController& mc, std::function<void()> whileHeld)
        : thread([this, &mc, f = std::move(whileHeld)] {
              ScopedEngineLock sl(mc, LockHelpers::ScriptLock);

              if (f)
                  f();

              held.signal();
              release.wait(10000);
          })
    {
        held.wait(10000);
    }

    ~ScriptHoldingTheLock() { letGo(); }

    void letGo()
    {
        release.signal();

        if (thread.joinable())
            thread.join();
    }

    juce::WaitableEvent held, release;
    std::thread thread;
};

/** Colours compared per channel within a small tolerance (blending rounds differently per renderer). */
inline bool closeTo(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace mivo::test
