// A data editor's look-and-feel: applied, owned and deleted only once no component uses it.

#include "toolkit/complex_data/Table.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace mivo
{
TEST(ComplexDataEditor, LookAndFeelIsAppliedAndOwned)
{
    struct Editor : public juce::Component, public ComplexDataUIBase::EditorBase
    {
        void bindDataObject(ComplexDataUIBase* d) override
        {
            if (auto* t = dynamic_cast<Table*>(d))
                table = t;
        }

        void lookAndFeelChanged() override { ++changes; }

        Table* table = nullptr;
        int changes = 0;
    };

    struct OtherData : public ComplexDataUIBase
    {
        bool restoreFromText(const juce::String&) override { return true; }
        juce::String exportAsText() const override { return {}; }
    };

    Editor e;
    OtherData other;
    e.setComplexDataUIBase(&other);
    EXPECT_EQ(e.table, nullptr); // another type is ignored

    SampleLookupTable t;
    e.bindDataObject(&t);
    EXPECT_EQ(e.table, &t);

    // Its deletion is recorded by the object itself: a weak reference held here would be one
    // more user at the moment it is deleted.
    struct DeletionRecorder : public juce::LookAndFeel_V4
    {
        explicit DeletionRecorder(bool& d) : deleted(d) {}
        ~DeletionRecorder() override { deleted = true; }
        bool& deleted;
    };

    bool ownedDeleted = false;
    auto* owned = new DeletionRecorder(ownedDeleted);
    e.applyEditorLookAndFeel(owned, true);
    EXPECT_EQ(&e.getLookAndFeel(), owned);
    EXPECT_EQ(e.getSpecialLookAndFeel(), owned);
    EXPECT_GE(e.changes, 1);

    e.applyEditorLookAndFeel(new juce::LookAndFeel_V4(), true);
    EXPECT_TRUE(ownedDeleted); // the one owned before was deleted

    juce::LookAndFeel_V4 shared;
    e.applyEditorLookAndFeel(&shared, false);
    EXPECT_EQ(&e.getLookAndFeel(), &shared);
    e.setLookAndFeel(nullptr);
}
} // namespace mivo

namespace mivo
{
// Whatever the order of its bases, an editor never deletes its own look-and-feel while a
// component still uses it: neither when a new one replaces it nor when the editor goes.
TEST(ComplexDataEditor, AnOwnedLookAndFeelIsNeverDeletedWhileInUse)
{
    struct RecordingLaf : public juce::LookAndFeel_V4
    {
        using User = juce::Component::SafePointer<juce::Component>;

        RecordingLaf(User& u, std::vector<bool>& l) : user(u), usedWhenDeleted(l) {}
        ~RecordingLaf() override { usedWhenDeleted.push_back(user != nullptr && &user->getLookAndFeel() == this); }

        User& user;
        std::vector<bool>& usedWhenDeleted;
    };

    struct ComponentFirst : public juce::Component, public ComplexDataUIBase::EditorBase
    {
        void bindDataObject(ComplexDataUIBase*) override {}
    };

    struct EditorFirst : public ComplexDataUIBase::EditorBase, public juce::Component
    {
        void bindDataObject(ComplexDataUIBase*) override {}
    };

    auto check = [](auto editor)
    {
        std::vector<bool> usedWhenDeleted;
        RecordingLaf::User user(editor.get());

        editor->applyEditorLookAndFeel(new RecordingLaf(user, usedWhenDeleted), true);
        editor->applyEditorLookAndFeel(new RecordingLaf(user, usedWhenDeleted), true);
        EXPECT_EQ(usedWhenDeleted, std::vector<bool>({ false })) << "the replaced one";

        editor.reset();
        EXPECT_EQ(usedWhenDeleted, std::vector<bool>({ false, false })) << "the one the editor held last";
    };

    check(std::make_unique<ComponentFirst>());
    check(std::make_unique<EditorFirst>());
}
} // namespace mivo
