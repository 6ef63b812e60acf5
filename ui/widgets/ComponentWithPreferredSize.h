#pragma once

#include "toolkit/debug/PreferredSizeBodyFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A body of the debug and broadcaster views: a component that reports the size it wants and
    may stack child bodies as rows or columns with margins and spacing. */
class ComponentWithPreferredSize
{
public:
    enum Layout
    {
        None = 0,
        Rows = 1,
        Columns = 2
    };

    virtual ~ComponentWithPreferredSize();
    virtual int getPreferredWidth() const = 0;
    virtual int getPreferredHeight() const = 0;

    /** Takes ownership, sizes the child and shows it on top of this body's component. */
    void addChildWithPreferredSize(ComponentWithPreferredSize* child);

    /** The visible children's heights with the spacing between them, plus the vertical
        margins; 0 when that sum is 0. */
    int getPreferredHeightOfChildren() const;

    /** The widest visible child plus the horizontal margins. */
    int getPreferredWidthOfChildren() const;

    /** Places the children inside the current bounds; a body calls it from resized(). */
    void layoutChildren();

    /** Gives the body its preferred size and lays its children out again even when that
        size has not changed. */
    void resetSize();

    /** resetSize() on the outermost body among the component and its parents. */
    static void resetOutermostSize(ComponentWithPreferredSize* body);

    int childLayout = None;
    bool stretchChildren = false;
    int spacing = 0;
    int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;

    using BodyFactory = PreferredSizeBodyFactory;

    juce::OwnedArray<ComponentWithPreferredSize> children;
};
} // namespace mivo
