/*
 * Measures nested bodies and lays them out in rows or columns by their preferred sizes. The class
 * is not a component itself, so it reaches the juce::Component side of an object by dynamic_cast,
 * and objects without one are skipped. Measuring and layout use the same visibility test, so a
 * hidden child takes neither space nor spacing.
 */
#include "ui/widgets/ComponentWithPreferredSize.h"

namespace mivo
{
ComponentWithPreferredSize::~ComponentWithPreferredSize()
{
    children.clear(true);
}

// Takes ownership: the destructor deletes the children. The child is made visible because the
// measuring and layout methods pass over hidden ones, and addChildComponent() leaves that flag as
// it is.
void ComponentWithPreferredSize::addChildWithPreferredSize(ComponentWithPreferredSize* child)
{
    if (child == nullptr)
        return;

    child->resetSize();
    children.add(child);

    if (auto* c = dynamic_cast<juce::Component*>(child))
    {
        c->setVisible(true);

        if (auto* self = dynamic_cast<juce::Component*>(this))
            self->addChildComponent(c);
    }
}

namespace
{
bool isVisibleBody(const ComponentWithPreferredSize* body)
{
    auto* c = dynamic_cast<const juce::Component*>(body);
    return c != nullptr && c->isVisible();
}
} // namespace

int ComponentWithPreferredSize::getPreferredHeightOfChildren() const
{
    int sum = 0;

    for (int i = 0; i < children.size(); ++i)
    {
        auto* child = children.getUnchecked(i);

        if (!isVisibleBody(child))
            continue;

        const auto h = child->getPreferredHeight();
        sum += h;

        // A child of height 0 brings no gap: heights 20, 0 and 30 with spacing 5 add up to 55.
        if (h != 0 && i != children.size() - 1)
            sum += spacing;
    }

    // Without any content the margins are dropped too, so an empty container collapses to 0.
    return sum == 0 ? 0 : sum + marginTop + marginBottom;
}

int ComponentWithPreferredSize::getPreferredWidthOfChildren() const
{
    int widest = 0;

    for (auto* child : children)
        if (isVisibleBody(child))
            widest = juce::jmax(widest, child->getPreferredWidth());

    return widest + marginLeft + marginRight;
}

void ComponentWithPreferredSize::layoutChildren()
{
    auto* self = dynamic_cast<juce::Component*>(this);

    if (self == nullptr || children.isEmpty())
        return;

    const auto W = self->getWidth(), H = self->getHeight();
    // Margins are cut to the space there is, so the content size can't go negative: width 30 with
    // margins of 20 on both sides gives x 20 and content width 0.
    auto x = juce::jmin(W, marginLeft);
    auto y = juce::jmin(H, marginTop);
    const auto contentWidth = W - x - juce::jmin(W - x, marginRight);
    const auto contentHeight = H - y - juce::jmin(H - y, marginBottom);
    auto remainingWidth = contentWidth, remainingHeight = contentHeight;

    for (auto* child : children)
    {
        if (!isVisibleBody(child))
            continue;

        auto* c = dynamic_cast<juce::Component*>(child);

        if (childLayout == Rows)
        {
            // Children are served in order from what is left. With 50 pixels, spacing 5 and
            // preferred heights 30 and 40, the second gets 15; once nothing remains, later ones
            // get height 0.
            const auto h = juce::jmin(remainingHeight, child->getPreferredHeight());
            const auto w = stretchChildren ? contentWidth : juce::jmin(contentWidth, child->getPreferredWidth());
            c->setBounds(x, y, w, h);
            y += h;
            remainingHeight -= h;

            if (h != 0)
            {
                const auto gap = juce::jmin(remainingHeight, spacing);
                y += gap;
                remainingHeight -= gap;
            }
        }
        else if (childLayout == Columns)
        {
            // The same scheme turned sideways: width is used up and stretching applies to the
            // height.
            const auto w = juce::jmin(remainingWidth, child->getPreferredWidth());
            const auto h = stretchChildren ? contentHeight : juce::jmin(contentHeight, child->getPreferredHeight());
            c->setBounds(x, y, w, h);
            x += w;
            remainingWidth -= w;

            if (w != 0)
            {
                const auto gap = juce::jmin(remainingWidth, spacing);
                x += gap;
                remainingWidth -= gap;
            }
        }
    }
}

void ComponentWithPreferredSize::resetSize()
{
    auto* self = dynamic_cast<juce::Component*>(this);

    if (self == nullptr)
        return;

    const auto w = getPreferredWidth(), h = getPreferredHeight();

    // JUCE's setSize() doesn't call resized() when the size is unchanged, so it is called directly
    // to let the component react to changed content.
    if (self->getWidth() == w && self->getHeight() == h)
        self->resized();
    else
        self->setSize(w, h);
}

void ComponentWithPreferredSize::resetOutermostSize(ComponentWithPreferredSize* body)
{
    if (body == nullptr)
        return;

    auto* outermost = body;

    for (auto* c = dynamic_cast<juce::Component*>(body); c != nullptr;)
    {
        // The search climbs through plain components in between, so a body inside a wrapper still
        // finds the body around that wrapper.
        auto* parentBody = c->findParentComponentOfClass<ComponentWithPreferredSize>();

        if (parentBody == nullptr)
            break;

        outermost = parentBody;
        c = dynamic_cast<juce::Component*>(parentBody);
    }

    outermost->resetSize();
}
} // namespace mivo
