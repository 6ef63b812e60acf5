#pragma once

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

#include <memory>

namespace mivo::test
{
/** A controller without a module tree: enough for tiles and their plain panels. */
struct TileController : public MainController
{
    ~TileController() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return nullptr; }
    const ModulatorSynthChain* getMainSynthChain() const override { return nullptr; }
};

inline juce::var json(const char* text)
{
    return juce::JSON::parse(juce::String(text));
}

struct TileRig;

/** The root tile's panel as the expected class (a failure when it is another). */
template <class PanelType>
PanelType* rootPanelOf(TileRig& rig);

/** A root tile built from a layout, sized but not on screen. */
struct TileRig
{
    explicit TileRig(const juce::var& layout, int w = 200, int h = 300) : root(&mc, nullptr, layout)
    {
        root.setSize(w, h);
    }

    /** The child tile at a path of indices through nested containers. */
    FloatingTile* tileAt(std::initializer_list<int> path);

    TileController mc;
    FloatingTile root;
};

/** The same tile in a window, for mouse, key and pixel tests. */
struct TileWindow : public TileRig
{
    explicit TileWindow(const juce::var& layout, int w = 200, int h = 300) : TileRig(layout, w, h)
    {
        EXPECT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
        root.setTopLeftPosition(30, 30);
        root.addToDesktop(0);
        root.setVisible(true);
        pumpUntil([this] { return root.isShowing(); });
        input = std::make_unique<PeerEvents>(root);
    }

    ~TileWindow() { root.removeFromDesktop(); }

    juce::Point<float> centreOf(juce::Component& c) const
    {
        return root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }

    juce::Image snapshot() { return root.createComponentSnapshot(root.getLocalBounds(), true, 1.0f); }

    std::unique_ptr<PeerEvents> input;
};
} // namespace mivo::test

#include "ui/floating_tiles/FloatingTileContainer.h"

inline mivo::FloatingTile* mivo::test::TileRig::tileAt(std::initializer_list<int> path)
{
    auto* t = &root;

    for (int i : path)
    {
        auto* c = dynamic_cast<FloatingTileContainer*>(t->getPanel());

        if (c == nullptr || c->getComponent(i) == nullptr)
            return nullptr;

        t = c->getComponent(i);
    }

    return t;
}

template <class PanelType>
PanelType* mivo::test::rootPanelOf(TileRig& rig)
{
    auto* p = dynamic_cast<PanelType*>(rig.root.getPanel());
    EXPECT_NE(p, nullptr);
    return p;
}
