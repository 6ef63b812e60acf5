#include "ui/floating_tiles/FloatingTile.h"

#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/lookandfeel/KeyMappingWindow.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include <algorithm>

namespace mivo
{
namespace
{
const juce::Path& foldShape()
{
    static const juce::Path p = [] {
        juce::Path t;
        t.addTriangle(0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
        return t;
    }();
    return p;
}

const juce::Path& turnedFoldShape()
{
    static const juce::Path p = [] {
        auto t = foldShape();
        t.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, 0.5f, 0.5f));
        return t;
    }();
    return p;
}

const juce::Path& strokedCloseShape()
{
    static const juce::Path p = [] {
        juce::Path cross, out;
        cross.startNewSubPath(0.0f, 0.0f);
        cross.lineTo(1.0f, 1.0f);
        cross.startNewSubPath(1.0f, 0.0f);
        cross.lineTo(0.0f, 1.0f);
        juce::PathStrokeType(0.2f).createStrokedPath(out, cross);
        return out;
    }();
    return p;
}

const juce::DropShadow buttonShadow { juce::Colours::black.withAlpha((juce::uint8) 0x80), 3, {} };

bool isTabContainer(const FloatingTileContainer* c)
{
    static const juce::Identifier tabs("Tabs");
    return c != nullptr && c->getPanelTypeId() == tabs;
}
} // namespace

/** Title-bar button that removes the panel, then the tile. */
class FloatingTile::CloseButton : public juce::ShapeButton
{
public:
    explicit CloseButton(FloatingTile& t)
        : juce::ShapeButton("Close", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC), juce::Colours::white),
          tile(t)
    {
        setShape(strokedCloseShape(), false, true, true);
        onClick = [this] { tile.closeButtonClicked(); };
        setComponentEffect(&shadow);
    }

    void mouseEnter(const juce::MouseEvent& e) override
    {
        juce::ShapeButton::mouseEnter(e);
        tile.setCloseHover(true);
    }

    void mouseExit(const juce::MouseEvent& e) override
    {
        juce::ShapeButton::mouseExit(e);
        tile.setCloseHover(false);
    }

private:
    FloatingTile& tile;
    juce::DropShadowEffect shadow;
};

/** Title-bar button that folds the tile; a click anywhere on the bar counts. */
class FloatingTile::FoldButton : public juce::ShapeButton
{
public:
    explicit FoldButton(FloatingTile& t)
        : juce::ShapeButton("Fold", juce::Colours::white.withAlpha((juce::uint8) 0x33),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC),
                            juce::Colours::white.withAlpha((juce::uint8) 0xCC)),
          tile(t)
    {
        setShape(foldShape(), false, true, true);
        onClick = [this] { tile.toggleFold(); };
        setComponentEffect(&shadow);
    }

private:
    FloatingTile& tile;
    juce::DropShadowEffect shadow;
};

// LayoutData ---------------------------------------------------------------------------------

FloatingTile::LayoutData::LayoutData()
{
    reset();
}

namespace
{
// Layout values are read on every layout pass: keys and defaults are built once.
const juce::Identifier layoutKeyArray[] = { "ID", "Size", "Folded", "Visible", "ForceFoldButton",
                                            "ForceShowTitle", "MinSize", "FocusKeyPress", "FoldKeyPress" };
const juce::var layoutDefaultArray[] = { "anonymous", -0.5, 0, true, 0, 0, -1, juce::String(), juce::String() };

inline const juce::Identifier* layoutKeys() { return layoutKeyArray; }
inline const juce::var* layoutDefaults() { return layoutDefaultArray; }
} // namespace

juce::Identifier FloatingTile::LayoutData::getPropertyId(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numLayoutIds) ? layoutKeys()[index] : juce::Identifier();
}

juce::var FloatingTile::LayoutData::getDefaultValue(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numLayoutIds) ? layoutDefaults()[index] : juce::var();
}

const juce::var& FloatingTile::LayoutData::get(int index) const
{
    static const juce::var none;

    if (! juce::isPositiveAndBelow(index, (int) numLayoutIds))
        return none;

    if (auto* o = layoutObject.getDynamicObject())
        if (auto* v = o->getProperties().getVarPointer(layoutKeys()[index]))
            return *v;

    return layoutDefaults()[index];
}

void FloatingTile::LayoutData::importProperties(const juce::var& object)
{
    // An array counts as a JUCE object but has no keys: it is no layout object either.
    layoutObject = object.getDynamicObject() != nullptr ? object : juce::var();
}

void FloatingTile::LayoutData::reset()
{
    layoutObject = juce::var(new juce::DynamicObject());

    for (int i = 0; i < numLayoutIds; ++i)
        layoutObject.getDynamicObject()->setProperty(getPropertyId(i), getDefaultValue(i));
}

void FloatingTile::LayoutData::set(int index, const juce::var& value)
{
    // A layout read without an object gets a fresh one on the first change.
    if (layoutObject.getDynamicObject() == nullptr)
        layoutObject = juce::var(new juce::DynamicObject());

    if (const auto id = getPropertyId(index); id.isValid())
        layoutObject.getDynamicObject()->setProperty(id, value);
}

juce::Identifier FloatingTile::LayoutData::getLayoutId() const
{
    const auto text = get(ID).toString();
    return juce::Identifier(text.isNotEmpty() && juce::Identifier::isValidIdentifier(text) ? text : juce::String("anonymous"));
}

juce::KeyPress FloatingTile::LayoutData::getFocusKey(juce::Component* c) const
{
    return TopLevelWindowWithKeyMappings::getKeyPressFromText(c, get(FocusKeyPress).toString());
}

juce::KeyPress FloatingTile::LayoutData::getFoldKey(juce::Component* c) const
{
    return TopLevelWindowWithKeyMappings::getKeyPressFromText(c, get(FoldKeyPress).toString());
}

// FloatingTile -------------------------------------------------------------------------------

FloatingTile::FloatingTile(MainController* m, FloatingTileContainer* parent, const juce::var& json)
    : mc(m), parentContainer(parent)
{
    // A tile never changes its container: its kind is worked out once.
    if (parentContainer != nullptr)
    {
        if (auto* r = dynamic_cast<const ResizableFloatingTileContainer*>(parentContainer))
            parentType = r->isVertical() ? Stacked : SideBySide;
        else
            parentType = isTabContainer(parentContainer) ? InTabs : OtherContainer;
    }

    setName("Empty");
    layoutData.reset();
    registry.useSharedTableOfAllTypes(); // what registerAllTypes fills, built once

    // The title-bar buttons are made when first shown: most tiles of a large layout show none.

    setOpaque(true);
    setContent(json);
}

FloatingTile::~FloatingTile()
{
    currentPopup.reset();
    detachedPopups.clear();
    panelComponent = nullptr;
    panel.reset();
}

juce::Identifier FloatingTile::getCurrentContentType() const
{
    return panel != nullptr ? panel->getPanelTypeId() : juce::Identifier();
}

void FloatingTile::replacePanel(std::unique_ptr<FloatingTileContent> newPanel)
{
    if (panelComponent != nullptr)
        removeChildComponent(panelComponent);

    panelComponent = nullptr;
    panelContainer = nullptr;
    panel = std::move(newPanel);

    if (panel != nullptr)
    {
        panelComponent = panel->asComponent();
        panelContainer = dynamic_cast<FloatingTileContainer*>(panel.get());

        if (panelComponent != nullptr)
            addAndMakeVisible(panelComponent);
    }
}

void FloatingTile::setContent(const juce::var& json)
{
    if (json.isVoid() || json.isUndefined())
    {
        replacePanel(std::make_unique<EmptyComponent>(this));
    }
    else
    {
        layoutData.importProperties(json);
        replacePanel(registry.createFromJson(json, *this));

        if (panel != nullptr)
            panel->importProperties(json);
    }

    afterContentChange(true);
}

void FloatingTile::setNewContent(const juce::Identifier& panelTypeId)
{
    setReadyContent(registry.createById(panelTypeId, *this));
}

void FloatingTile::setReadyContent(std::unique_ptr<FloatingTileContent> newPanel)
{
    if (newPanel == nullptr)
        return;

    replacePanel(std::move(newPanel));

    if (const int fixed = panel->getFixedSizeAlongParent(); fixed != 0)
        layoutData.setSize((double) fixed);

    if (hasContainer())
    {
        layoutData.setFolded(-1);
        resized();
    }

    if (parentContainer != nullptr)
    {
        parentContainer->notifySiblingChange();

        if (auto* c = parentContainer->asComponent())
            c->resized();
    }

    if (auto* root = getRootTile(); root != nullptr && root->hasContainer())
        if (auto* c = root->getCurrentContent())
            c->resized();

    afterContentChange(false);
}

void FloatingTile::afterContentChange(bool refreshIcon)
{
    if (panel != nullptr && refreshIcon)
    {
        if (const int fixed = panel->getFixedSizeAlongParent(); fixed != 0)
            layoutData.setSize((double) fixed);

        refreshFoldIcon();

        // A container importing its children lays them out once when all are there.
        if (parentContainer != nullptr && ! parentContainer->isBulkAdding())
        {
            parentContainer->notifySiblingChange();

            if (auto* c = parentContainer->asComponent())
                c->resized();
        }
    }

    if (panel != nullptr && closeButton != nullptr)
        closeButton->setTooltip("Delete " + panel->getDisplayTitle());

    if (foldButton != nullptr)
        foldButton->toFront(false);

    if (closeButton != nullptr)
        closeButton->toFront(false);
    refreshMouseHandling();
    getRootTile()->keysChanged = true;

    // A tile without a size yet (one of a container's imports) is laid out when it gets one.
    if (! getLocalBounds().isEmpty())
        resized();

    repaint();
}

void FloatingTile::refreshMouseHandling()
{
    if (isEmpty())
        setInterceptsMouseClicks(true, false);
    else if (! hasContainer())
        setInterceptsMouseClicks(true, true);
}


FloatingTile* FloatingTile::getRootTile()
{
    auto* t = this;

    while (t->getParentContainerType() != Root)
    {
        auto* outer = t->parentContainer->getParentTile();

        if (outer == nullptr)
            break;

        t = outer;
    }

    return t;
}

bool FloatingTile::isEmpty() const
{
    return panel == nullptr || panel->getPanelTypeId() == EmptyComponent::getPanelId();
}

bool FloatingTile::hasContainer() const
{
    return panelContainer != nullptr;
}

void FloatingTile::setFolded(bool shouldBeFolded)
{
    if (! canBeFolded())
        return;

    layoutData.setFolded(shouldBeFolded ? 1 : 0);
    refreshFoldIcon();
}

void FloatingTile::refreshFoldIcon()
{
    const bool stacked = getParentContainerType() == Stacked;
    const bool turned = stacked ? ! isFolded() : isFolded();

    if (foldButton != nullptr)
        foldButton->setShape(turned ? turnedFoldShape() : foldShape(), false, true, true);
}

FloatingTile* FloatingTile::toggleFold()
{
    FloatingTile* target = this;

    if (parentContainer != nullptr && parentContainer->getNumVisibleChildren() == 1)
    {
        target = parentContainer->getParentTile();

        while (target != nullptr && ! target->canBeFolded())
        {
            auto* pc = target->getParentContainer();
            target = pc != nullptr ? pc->getParentTile() : nullptr;
        }

        if (target == nullptr)
            return nullptr;
    }

    if (! target->canBeFolded())
        return nullptr;

    target->setFolded(! target->isFolded());
    FloatingTile* result = target;

    if (auto* rc = dynamic_cast<ResizableFloatingTileContainer*>(target->getParentContainer()))
    {
        const auto& l = target->getLayoutData();

        if (l.isFolded() && ! l.isAbsolute() && rc->getNumVisibleRelativeChildren() == 0)
        {
            for (int i = 0; i < rc->getNumComponents(); ++i)
            {
                auto* other = rc->getComponent(i);

                if (other != target && ! other->getLayoutData().isAbsolute() && other->isFolded())
                {
                    other->setFolded(false);
                    result = other;
                    break;
                }
            }
        }

        rc->setAnimateNextLayout();
        rc->refreshLayout();
    }
    else
    {
        target->resized();
        target->repaint();
    }

    return result;
}

bool FloatingTile::showsTitle() const
{
    const auto& l = layoutData;

    if (const int force = l.getForceShowTitle(); force != 0)
        return force == 2;

    const int p = getParentContainerType();
    const auto* container = panelContainer;
    const bool dynamicContainer = container != nullptr && container->isDynamic();

    if (p == Root && ! dynamicContainer)
        return false;

    if (p == InTabs)
        return false;

    if (l.forcesFoldButton() && ! l.isFolded())
        return false;

    if (l.isFolded())
        return p == Stacked;

    if (container != nullptr)
        return ! (container->getPanelTitle().isEmpty() && ! l.canBeFolded());

    return panel != nullptr && panel->wantsTitleBar();
}

bool FloatingTile::showsFoldButton() const
{
    const auto& l = layoutData;

    if (l.forcesFoldButton())
        return true;

    const int p = getParentContainerType();

    if ((l.getForceShowTitle() == 1 && ! l.isFolded()) || ! l.canBeFolded() || p == InTabs)
        return false;

    return p == SideBySide || showsTitle();
}

juce::Rectangle<int> FloatingTile::getContentBounds() const
{
    if (isFolded())
        return {};

    if (showsTitle())
        return { 0, titleHeight, getWidth(), getHeight() - titleHeight };

    return getLocalBounds();
}

juce::Path FloatingTile::getPanelIcon() const
{
    if (auto* c = dynamic_cast<const FloatingTileContainer*>(panel.get()); c != nullptr && c->getNumComponents() > 0)
        return c->getComponent(0)->getPanelIcon();

    const int option = panel != nullptr ? registry.getOption(panel->getPanelTypeId()) : 1;
    return PanelTypeRegistry::getIcon(option);
}

bool FloatingTile::isInScriptInterface() const
{
    return inScriptInterface;
}

void FloatingTile::parentHierarchyChanged()
{
    inScriptInterface = findParentComponentOfClass<ScriptContentComponent>() != nullptr;
}

bool FloatingTile::treeNamesAKey() const
{
    const auto& l = layoutData;

    if (l.get(LayoutData::FocusKeyPress).toString().isNotEmpty() || l.get(LayoutData::FoldKeyPress).toString().isNotEmpty())
        return true;

    if (auto* tabs = dynamic_cast<const FloatingTabComponent*>(panelContainer); tabs != nullptr && tabs->getCycleKeyPress().isNotEmpty())
        return true;

    for (int i = 0; panelContainer != nullptr && i < panelContainer->getNumComponents(); ++i)
        if (panelContainer->getComponent(i)->treeNamesAKey())
            return true;

    return false;
}

void FloatingTile::resized()
{
    // Only a root tile whose layout names a key takes the focus: otherwise a click on a widget
    // that takes none (in a scripted interface) would leave the keys stuck at the tile.
    if (keysChanged)
    {
        keysChanged = false;
        setWantsKeyboardFocus(isRootTile() && treeNamesAKey());
    }

    const int w = getWidth(), h = getHeight();

    if (panelComponent != nullptr)
    {
        panelComponent->setVisible(! isFolded());

        const auto t = panelComponent->getTransform();
        const float sx = std::sqrt(t.mat00 * t.mat00 + t.mat10 * t.mat10);
        const float sy = std::sqrt(t.mat01 * t.mat01 + t.mat11 * t.mat11);
        const float s = panelComponent->isTransformed() && sx + sy > 0.0f ? (sx + sy) * 0.5f : 1.0f;
        panelComponent->setBounds(0, 0, (int) ((float) w / s), (int) ((float) h / s));
    }

    const int p = getParentContainerType();

    if (showsFoldButton())
    {
        titleLeft = 16;
        getFoldButton().setVisible(true);

        if (hasContainer() && isTabContainer(panelContainer))
        {
            if (isFolded())
            {
                foldButton->setBounds(0, 0, juce::jmin(w, 20), h);
                foldButton->setBorderSize({ 1, 1, juce::jmax(0, h - 18), 1 });
            }
            else
            {
                foldButton->setBounds(0, 0, juce::jmin(w, 20), juce::jmin(h, 20));
                foldButton->setBorderSize(juce::BorderSize<int>(2));
            }
        }
        else if (isFolded() && p == SideBySide)
        {
            foldButton->setBounds(0, 0, juce::jmin(w, 20), h);
            foldButton->setBorderSize({ 1, 1, juce::jmax(0, h - 18), 1 });
        }
        else
        {
            foldButton->setBounds(0, 0, w, juce::jmin(h, 20));
            foldButton->setBorderSize({ 1, 1, juce::jlimit(0, 4, h - 18), juce::jmax(0, w - 18) });
        }
    }
    else if (foldButton != nullptr)
    {
        foldButton->setVisible(false);
    }

    titleRight = w;

    // The walk up to a script interface comes last: it is the dearest of the checks.
    const bool closeVisible = parentContainer != nullptr && parentContainer->isDynamic() && ! hasContainer()
                              && ! (isEmpty() && parentContainer->getNumComponents() == 1)
                              && ((p == SideBySide && ! isFolded()) || p == Stacked) && ! isInScriptInterface();

    if (closeVisible)
    {
        titleRight -= 18;
        getCloseButton().setBounds(titleRight, 0, 16, 16);
        closeButton->setVisible(titleRight > 16);
    }
    else if (closeButton != nullptr)
    {
        closeButton->setVisible(false);
    }
}

void FloatingTile::paint(juce::Graphics& g)
{
    if (isOpaque())
    {
        if (isInScriptInterface() || findParentComponentOfClass<FloatingTilePopup>() != nullptr)
        {
            const auto bg = panel != nullptr ? panel->getPanelColour(FloatingTileContent::bgColour) : juce::Colour();
            g.fillAll(bg.getAlpha() == 0xFF ? bg : juce::Colour(0xFF222222));
        }
        else
        {
            g.fillAll(juce::Colour(isRootTile() ? 0xFF666666 : 0xFF414141));
        }
    }

    if (isFolded() && getParentContainerType() == SideBySide)
    {
        if (isMouseOver(true))
            g.fillAll(juce::Colours::white.withAlpha((juce::uint8) 0x08));

        auto icon = getPanelIcon();

        if (! icon.isEmpty())
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
            icon.applyTransform(icon.getTransformToScaleToFit(1.0f, 19.0f, 14.0f, 14.0f, true));
            g.fillPath(icon);
        }
    }

    if (showsTitle())
    {
        const auto bar = juce::Rectangle<int>(0, 0, getWidth(), juce::jmin(getHeight(), titleHeight));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF222222), 0.0f, 0.0f, juce::Colour(0xFF151515), 0.0f, 16.0f, false));
        g.fillRect(bar);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x08));
        g.drawRect(bar.reduced(2), 1);

        if (titleRight - titleLeft > 40 && panel != nullptr)
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xCC));
            g.setFont(juce::Font("Lato", 14.0f, juce::Font::bold));
            g.drawText(panel->getDisplayTitle(), titleLeft, 0, titleRight - titleLeft, titleHeight,
                       juce::Justification::centred, true);
        }
    }
}

void FloatingTile::paintOverChildren(juce::Graphics& g)
{
    if (closeHover)
    {
        g.setColour(juce::Colours::red.withAlpha((juce::uint8) 0x1A));
        g.fillAll();
        g.setColour(juce::Colours::red.withAlpha((juce::uint8) 0x4C));
        g.drawRect(getLocalBounds(), 1);
    }
}

void FloatingTile::setCloseHover(bool isOver)
{
    closeHover = isOver;
    repaint();
}

void FloatingTile::mouseEnter(const juce::MouseEvent&)
{
    if (isFolded())
        repaint();
}

void FloatingTile::mouseExit(const juce::MouseEvent&)
{
    if (isFolded())
        repaint();
}

void FloatingTile::mouseDown(const juce::MouseEvent&)
{
    // Without layout editing a press on the tile itself does nothing.
}

juce::Button& FloatingTile::getCloseButton()
{
    if (closeButton == nullptr)
    {
        closeButton = std::make_unique<CloseButton>(*this);
        addChildComponent(*closeButton);

        if (panel != nullptr)
            closeButton->setTooltip("Delete " + panel->getDisplayTitle());
    }

    return *closeButton;
}

juce::Button& FloatingTile::getFoldButton()
{
    if (foldButton == nullptr)
    {
        foldButton = std::make_unique<FoldButton>(*this);
        addChildComponent(*foldButton);
        refreshFoldIcon();
    }

    return *foldButton;
}

void FloatingTile::closeButtonClicked()
{
    if (panelComponent != nullptr && panelComponent->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut(panelComponent, 300);

    if (panelComponent != nullptr)
        panelComponent->setVisible(false);

    if (isEmpty())
    {
        if (parentContainer != nullptr)
            parentContainer->removeFloatingTile(this); // deletes this tile

        return;
    }

    if (auto* c = dynamic_cast<FloatingTileContainer*>(panel.get()))
        c->clear();

    replacePanel(std::make_unique<EmptyComponent>(this));

    if (panelComponent != nullptr && isShowing())
        juce::Desktop::getInstance().getAnimator().fadeIn(panelComponent, 300);

    layoutData.reset();
    refreshFoldIcon();
    refreshMouseHandling();

    if (auto* root = getRootTile(); root != this)
        if (auto* rc = dynamic_cast<FloatingTileContainer*>(root->getPanel()))
            rc->refreshLayout();

    if (parentContainer != nullptr)
        if (auto* c = parentContainer->asComponent())
            c->resized();

    resized();
}

bool FloatingTile::handleKeyInTree(const juce::KeyPress& key)
{
    if (panel == nullptr)
        return false;

    if (isVisible() && isShowing())
    {
        if (auto* tabs = dynamic_cast<FloatingTabComponent*>(panel.get()); tabs != nullptr && tabs->getCycleKeyPress().isNotEmpty())
        {
            if (TopLevelWindowWithKeyMappings::getKeyPressFromText(this, "$" + tabs->getCycleKeyPress()) == key && key.isValid())
            {
                tabs->selectNextTab();
                tabs->grabKeyboardFocus();
                return true;
            }
        }

        if (layoutData.getFocusKey(this) == key && key.isValid())
        {
            if (panelComponent != nullptr)
                panelComponent->grabKeyboardFocus();

            return true;
        }

        if (layoutData.getFoldKey(this) == key && key.isValid())
        {
            if (auto* changed = toggleFold())
                changed->grabKeyboardFocus();

            return true;
        }
    }

    if (auto* c = dynamic_cast<FloatingTileContainer*>(panel.get()))
        for (int i = 0; i < c->getNumComponents(); ++i)
            if (c->getComponent(i)->handleKeyInTree(key))
                return true;

    return false;
}

bool FloatingTile::keyPressed(const juce::KeyPress& key)
{
    if (! isRootTile())
        return false;

    return handleKeyInTree(key);
}

// Layout editing -----------------------------------------------------------------------------

bool FloatingTile::swapTiles(FloatingTile* source, FloatingTile* target)
{
    if (source == nullptr || target == nullptr || source == target)
        return false;

    if (target->isParentOf(source) || source->isParentOf(target))
    {
        showMessageBox("Error", "Can't swap parents with their children", 3, source->getController());
        return false;
    }

    source->removeChildComponent(source->panelComponent);
    target->removeChildComponent(target->panelComponent);

    std::swap(source->panel, target->panel);
    std::swap(source->panelComponent, target->panelComponent);
    std::swap(source->panelContainer, target->panelContainer);

    // The panels follow their new tiles, so that each export writes its own tile's layout.
    for (auto* t : { source, target })
    {
        if (t->panel != nullptr)
            t->panel->setParentTile(t);

        if (t->panelComponent != nullptr)
            t->addAndMakeVisible(t->panelComponent);

        t->afterContentChange(false);
    }

    return true;
}

void FloatingTile::swapContainerType(const juce::Identifier& containerTypeId)
{
    if (panel == nullptr)
        return;

    auto json = panel->exportProperties();
    json.getDynamicObject()->setProperty("Type", containerTypeId.toString());

    if (auto* content = json.getProperty("Content", {}).getArray())
    {
        std::reverse(content->begin(), content->end());

        // Children whose layout is no object keep it: there is nothing to write into.
        for (auto& child : *content)
            if (auto* layout = child.getProperty("LayoutData", {}).getDynamicObject())
                layout->setProperty("Size", -0.5);
    }

    setContent(json);
}

void FloatingTile::toggleAbsoluteSize()
{
    auto* container = dynamic_cast<ResizableFloatingTileContainer*>(parentContainer);

    if (container == nullptr)
        return;

    const auto area = container->getContainerBounds();
    const double extent = container->isVertical() ? area.getHeight() : area.getWidth();
    const double size = layoutData.getSize();

    if (size > 0.0)
        layoutData.setSize(extent > 0.0 ? -(size / extent) : -0.5);
    else
        layoutData.setSize(container->isVertical() ? getHeight() : getWidth());

    container->refreshLayout();
}

// Popups -------------------------------------------------------------------------------------

FloatingTilePopup* FloatingTile::showComponentInRootPopup(std::unique_ptr<juce::Component> newComponent,
                                                          juce::Component* attachedTo, juce::Point<int> position)
{
    if (attachedTo != nullptr)
    {
        if (auto* enclosing = attachedTo->findParentComponentOfClass<FloatingTilePopup>())
        {
            if (newComponent != nullptr)
            {
                auto* top = attachedTo->getTopLevelComponent();
                const auto p = top->getLocalPoint(attachedTo, position);
                juce::CallOutBox::launchAsynchronously(std::move(newComponent), { p.x, p.y, 0, 0 }, top);
            }

            return enclosing;
        }
    }

    auto* root = getRootTile();

    if (root != this)
        return root->showComponentInRootPopup(std::move(newComponent), attachedTo, position);

    if (currentPopup != nullptr && currentPopup->isVisible())
    {
        juce::Desktop::getInstance().getAnimator().animateComponent(currentPopup.get(), currentPopup->getBounds(), 0.0f,
                                                                   150, true, 1.0, 1.0);
        currentPopup->setVisible(false);
    }

    if (newComponent != nullptr)
    {
        currentPopup = std::make_unique<FloatingTilePopup>(std::move(newComponent), attachedTo, position);
        addAndMakeVisible(*currentPopup);
        currentPopup->updatePosition();

        if (currentPopup != nullptr)
        {
            currentPopup->setVisible(false);
            juce::Desktop::getInstance().getAnimator().fadeIn(currentPopup.get(), 150);

            juce::Component::SafePointer<FloatingTilePopup> safe(currentPopup.get());
            juce::Timer::callAfterDelay(100, [safe] {
                if (safe != nullptr && safe->isShowing())
                    safe->grabKeyboardFocus();
            });
        }
    }
    else
    {
        currentPopup.reset();
    }

    auto* shown = currentPopup != nullptr ? currentPopup->getContent() : nullptr;

    for (int i = popupListeners.size(); --i >= 0;)
    {
        if (auto* l = popupListeners[i].get())
            l->popupChanged(shown);
        else
            popupListeners.remove(i);
    }

    return currentPopup.get();
}

bool FloatingTile::isPopupShowing()
{
    return getRootTile()->currentPopup != nullptr;
}

FloatingTilePopup* FloatingTile::getCurrentPopup()
{
    return getRootTile()->currentPopup.get();
}

void FloatingTile::togglePopupDetached(FloatingTilePopup* p)
{
    auto* root = getRootTile();

    if (root != this)
    {
        root->togglePopupDetached(p);
        return;
    }

    if (p != nullptr && p == currentPopup.get())
    {
        detachedPopups.add(currentPopup.release());
    }
    else if (detachedPopups.contains(p))
    {
        detachedPopups.removeObject(p, false);
        currentPopup.reset(p);
    }
}

void FloatingTile::removeDetachedPopup(FloatingTilePopup* p)
{
    getRootTile()->detachedPopups.removeObject(p, true);
}

void FloatingTile::addPopupListener(PopupListener* l)
{
    getRootTile()->popupListeners.addIfNotAlreadyThere(l);
}

void FloatingTile::removePopupListener(PopupListener* l)
{
    getRootTile()->popupListeners.removeAllInstancesOf(l);
}
} // namespace mivo
