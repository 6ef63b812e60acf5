#include "ui/widgets/ComplexDataEditorBase.h"

namespace mivo
{
namespace
{
/** Keeps an editor's own look-and-feel alive until the component using it is deleted. An editor
    class that lists the component base first loses its editor part first, and the component
    must not keep a look-and-feel that is gone. Owns itself. */
struct LookAndFeelKeeper : public juce::ComponentListener
{
    LookAndFeelKeeper(juce::Component& c, std::unique_ptr<juce::LookAndFeel> l) : laf(std::move(l))
    {
        c.addComponentListener(this);
    }

    void componentBeingDeleted(juce::Component& c) override
    {
        c.removeComponentListener(this);

        // Only the base part of the component is left here, so the change notice is safe.
        if (&c.getLookAndFeel() == laf.get())
            c.setLookAndFeel(nullptr);

        delete this;
    }

    std::unique_ptr<juce::LookAndFeel> laf;
};
} // namespace

ComplexDataUIBase::EditorBase::~EditorBase()
{
    if (auto* user = lookAndFeelUser.getComponent(); user != nullptr && ownedLookAndFeel != nullptr)
        new LookAndFeelKeeper(*user, std::move(ownedLookAndFeel));
}

void ComplexDataUIBase::EditorBase::applyEditorLookAndFeel(juce::LookAndFeel* l, bool shouldOwn)
{
    currentLookAndFeel = l;
    auto* c = dynamic_cast<juce::Component*>(this);
    lookAndFeelUser = c;

    // The component moves over before the look-and-feel owned so far is deleted.
    if (c != nullptr && &c->getLookAndFeel() != l)
        c->setLookAndFeel(l); // also tells the component that its look-and-feel changed

    if (shouldOwn && ownedLookAndFeel.get() != l)
        ownedLookAndFeel.reset(l);
}
} // namespace mivo
