#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include "controller/MainController.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptContentComponent.h"

#include <map>
#include <mutex>

namespace mivo
{
namespace
{
struct PanelRegistry
{
    std::mutex lock;
    std::map<juce::String, FloatingTileContent::Creator> creators;

    static PanelRegistry& get()
    {
        static PanelRegistry r;
        return r;
    }
};

/** Where the scripted interface goes: the content of the controller's front interface, or
    nothing while no script made one. */
class InterfacePanel : public juce::Component
{
public:
    explicit InterfacePanel(FloatingTile& tile)
    {
        auto* mc = tile.getMainController();
        auto* sp = mc != nullptr ? dynamic_cast<ProcessorWithScriptingContent*>(mc->getInterfaceScriptProcessor()) : nullptr;

        if (sp != nullptr)
        {
            content = std::make_unique<ScriptContentComponent>(sp);
            addAndMakeVisible(*content);
        }
        else
        {
            setInterceptsMouseClicks(false, false);
        }
    }

    void resized() override
    {
        if (content != nullptr)
            content->setBounds(getLocalBounds());
    }

    ScriptContentComponent* getContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<ScriptContentComponent> content;
};

/** What a tile shows without a panel: nothing, and it lets the mouse through. */
class EmptyPanel : public juce::Component
{
public:
    EmptyPanel()
    {
        setOpaque(false);
        setInterceptsMouseClicks(false, false);
    }
};

const bool interfacePanelRegistered = []
{
    FloatingTileContent::registerPanelType("InterfacePanel",
                                           [](FloatingTile& t) { return std::make_unique<InterfacePanel>(t); });
    FloatingTileContent::registerPanelType(FloatingTileContent::getEmptyPanelType(),
                                           [](FloatingTile&) { return std::make_unique<EmptyPanel>(); });
    return true;
}();
} // namespace

void FloatingTileContent::registerPanelType(const juce::Identifier& panelType, Creator creator)
{
    auto& r = PanelRegistry::get();
    const std::lock_guard<std::mutex> sl(r.lock);
    r.creators[panelType.toString()] = std::move(creator);
}

bool FloatingTileContent::isRegistered(const juce::Identifier& panelType)
{
    auto& r = PanelRegistry::get();
    const std::lock_guard<std::mutex> sl(r.lock);
    return r.creators.count(panelType.toString()) != 0;
}

std::unique_ptr<juce::Component> FloatingTileContent::create(const juce::Identifier& panelType, FloatingTile& parent)
{
    Creator c;

    {
        auto& r = PanelRegistry::get();
        const std::lock_guard<std::mutex> sl(r.lock);
        auto it = r.creators.find(panelType.toString());

        if (it == r.creators.end())
            return {};

        c = it->second;
    }

    return c(parent);
}

const juce::Identifier& FloatingTileContent::getEmptyPanelType()
{
    static const juce::Identifier id("Empty");
    return id;
}

juce::StringArray FloatingTileContent::getPanelTypeIds()
{
    juce::StringArray ids;

    {
        auto& r = PanelRegistry::get();
        const std::lock_guard<std::mutex> sl(r.lock);

        for (const auto& c : r.creators)
            if (c.first != getEmptyPanelType().toString())
                ids.add(c.first);
    }

    ids.sort(false);
    ids.insert(0, getEmptyPanelType().toString());
    return ids;
}

FloatingTile::FloatingTile(MainController* m, FloatingTile* parent, const juce::var& layout)
    : mc(m), parentTile(parent), layoutData(layout)
{
    setOpaque(false);
}

FloatingTile::~FloatingTile()
{
    currentPopup.reset();
    content.reset();
}

bool FloatingTile::setContent(const juce::Identifier& panelType)
{
    auto newContent = panelType.isValid() ? FloatingTileContent::create(panelType, *this) : nullptr;

    if (content != nullptr)
        removeChildComponent(content.get());

    content = std::move(newContent);
    contentType = content != nullptr ? panelType : juce::Identifier();

    if (content != nullptr)
    {
        addAndMakeVisible(*content);
        content->setBounds(getLocalBounds());
    }

    return content != nullptr;
}

void FloatingTile::setContent(const juce::var& data)
{
    contentData = data;
    const auto typeName = data.getProperty("Type", "").toString();
    const juce::Identifier type = typeName.isNotEmpty() ? juce::Identifier(typeName) : FloatingTileContent::getEmptyPanelType();

    if (! FloatingTileContent::isRegistered(type) || ! setContent(type))
        setContent(FloatingTileContent::getEmptyPanelType());
}

void FloatingTile::resized()
{
    if (content != nullptr)
        content->setBounds(getLocalBounds());
}

FloatingTile* FloatingTile::getRootFloatingTile()
{
    auto* root = this;

    while (auto* outer = root->findParentComponentOfClass<FloatingTile>())
        root = outer;

    return root;
}

FloatingTilePopup* FloatingTile::getCurrentPopup()
{
    return getRootFloatingTile()->currentPopup.get();
}

FloatingTilePopup* FloatingTile::showComponentInRootPopup(std::unique_ptr<juce::Component> newContent,
                                                          juce::Component* attachedTo, juce::Point<int> position)
{
    auto* root = getRootFloatingTile();

    if (root != this)
        return root->showComponentInRootPopup(std::move(newContent), attachedTo, position);

    currentPopup.reset();

    if (newContent == nullptr)
        return nullptr;

    currentPopup = std::make_unique<FloatingTilePopup>(std::move(newContent), attachedTo);
    const auto topLeft = attachedTo != nullptr ? getLocalPoint(attachedTo, position) : position;
    addAndMakeVisible(*currentPopup);
    currentPopup->setTopLeftPosition(topLeft);
    return currentPopup.get();
}
} // namespace mivo
