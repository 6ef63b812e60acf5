/*
 * Puts a probe component into the preferred-size wrapper and checks the reported size, the layout
 * and the ownership. The probe raises a flag in its destructor, which shows that the wrapper
 * deletes its content when it goes out of scope.
 */
#include <gtest/gtest.h>

#include "toolkit/complex_data/ComplexDataUIBase.h"
#include "ui/widgets/PrefferedSizeWrapper.h"
#include "ui/widgets/ComplexDataEditorBase.h"

namespace
{
struct ProbeEditor : public juce::Component,
                     public mivo::ComplexDataUIBase::EditorBase
{
    explicit ProbeEditor(bool& deletedFlag) : deleted(deletedFlag) {}
    ~ProbeEditor() override { deleted = true; }
    void bindDataObject(mivo::ComplexDataUIBase*) override {}
    // Refers to the test's own variable, which therefore has to outlive the editor and is declared
    // outside the inner scope.
    bool& deleted;
};
} // namespace

TEST(PrefferedSizeWrapper, ReportsItsSizeFillsItselfWithTheContentAndDeletesIt)
{
    bool deleted = false;

    {
        using Wrapper = mivo::PrefferedSizeWrapper<mivo::ComplexDataUIBase::EditorBase, 200, 100>;
        auto* editor = new ProbeEditor(deleted);
        Wrapper wrapper(editor);

        EXPECT_EQ(wrapper.getPreferredWidth(), 200);
        EXPECT_EQ(wrapper.getPreferredHeight(), 100);
        EXPECT_EQ(editor->getParentComponent(), &wrapper);
        EXPECT_TRUE(editor->isVisible());

        wrapper.setSize(321, 45);
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 321, 45));
        EXPECT_EQ(wrapper.getPreferredWidth(), 200) << "the preferred size does not follow the bounds";
        EXPECT_FALSE(deleted);
    }

    EXPECT_TRUE(deleted);
}
