#pragma once

#include "ui/widgets/MvPropertyPanelLookAndFeel.h"
#include "toolkit/graphics/PathFactory.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
class MarkdownEditorPanel;

/** The markdown editor's small popups that build a link, an image or a table from a few fields
    and insert it at the editor's caret. */
struct MarkdownEditorPopupComponents
{
    /** A title, the rows and the button "Insert at position". */
    class Base : public juce::Component,
                 public juce::Button::Listener
    {
    public:
        explicit Base(MarkdownEditorPanel& parent);
        ~Base() override;

        virtual juce::String getTextToInsert() = 0;
        virtual juce::String getTitle() const = 0;

        void resized() override;
        void paint(juce::Graphics& g) override;
        bool keyPressed(const juce::KeyPress& key) override;
        void buttonClicked(juce::Button* b) override;

        juce::PropertyPanel& getPropertyPanel() noexcept { return propertyPanel; }
        juce::TextButton& getInsertButton() noexcept { return insertButton; }

    protected:
        /** Adds the rows and sizes the popup to them. */
        void finishRows(juce::Array<juce::PropertyComponent*> rows, int width);

        /** The root folder of the connected preview's database; none without a preview. */
        juce::File getDocumentationRoot() const;

        PopupLookAndFeel buttonLaf;
        MarkdownEditorPanel& parent;
        MvPropertyPanelLookAndFeel laf;
        juce::PropertyPanel propertyPanel;
        juce::TextButton insertButton { "Insert at position" };
    };

    class LinkCreator : public Base
    {
    public:
        explicit LinkCreator(MarkdownEditorPanel& parent);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Link creator"; }

        juce::Value url, name;
    };

    class ImageCreator : public Base
    {
    public:
        class FileDropper;
        class IconSelector;

        explicit ImageCreator(MarkdownEditorPanel& parent);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Create Image"; }

        /** The folder picture files are copied into, below the documentation root. */
        static constexpr const char* imageFolder = "images/custom/";

        /** Links a picture from the image folder, copying it there first when it lies elsewhere:
            named fileName plus the source's extension, else under its own name. */
        static juce::String createFileLink(const juce::File& root, const juce::File& source, const juce::String& fileName);

        juce::Component::SafePointer<FileDropper> fileDropper;
        juce::Component::SafePointer<IconSelector> iconSelector;
        juce::Value fileName, iconFactory;
    };

    class TableCreator : public Base
    {
    public:
        explicit TableCreator(MarkdownEditorPanel& parent);

        juce::String getTextToInsert() override;
        juce::String getTitle() const override { return "Create table"; }

        /** A header of the lines of columns, a separator and rows of " cell " fields. */
        static juce::String createTable(const juce::String& columns, int numRows);

        juce::Value iconTable, columns, rows;
    };
};

class MarkdownEditorPopupComponents::ImageCreator::FileDropper : public juce::PropertyComponent
{
public:
    explicit FileDropper(const juce::File& browseStart);

    void refresh() override {}
    juce::File getCurrentFile() const { return chooser.getCurrentFile(); }
    juce::FilenameComponent& getChooser() noexcept { return chooser; }

private:
    juce::FilenameComponent chooser;
};

class MarkdownEditorPopupComponents::ImageCreator::IconSelector : public juce::PropertyComponent,
                                                                  public juce::Value::Listener
{
public:
    class Content : public juce::Component,
                    public juce::ComboBox::Listener
    {
    public:
        Content();

        void setFactory(const PathFactory* f);
        void comboBoxChanged(juce::ComboBox* box) override;
        void resized() override;
        void paint(juce::Graphics& g) override;

        juce::Path outline;
        juce::ComboBox iconList, sizeList;
        const PathFactory* factory = nullptr;
        juce::Rectangle<float> previewArea;
    };

    explicit IconSelector(juce::Value& factoryName);
    ~IconSelector() override;

    void refresh() override {}
    void valueChanged(juce::Value& v) override;

    /** The icon link: "![name](/images/icon_name:size)", no size for "full"; empty without an icon. */
    juce::String getIconLink() const;

    juce::String factoryName;
    Content content;

private:
    juce::Value factoryValue;
};
} // namespace mivo
