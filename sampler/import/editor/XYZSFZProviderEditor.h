#pragma once

#include "sampler/import/XYZSFZProvider.h"
#include "sampler/import/editor/SimpleSampleMapDisplay.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <functional>

namespace mivo
{
/** The editor of an "SFZ" slot: the zones of the buffer over a drop area that takes one SFZ
    file and opens a file chooser on a click. The buffer it acts on is the display's. */
class XYZSFZProvider::Editor : public juce::Component,
                               public ComplexDataUIBase::EditorBase
{
public:
    /** Takes exactly one file with the extension "sfz" (any letter case); a click opens the
        chooser "Load SFZ file". */
    class DropTarget : public juce::Component,
                       public juce::FileDragAndDropTarget
    {
    public:
        static constexpr const char* chooserTitle = "Load SFZ file";
        static constexpr const char* chooserPattern = "*.sfz";
        static constexpr const char* hintText = "Drop SFZ file or right click to open browser";

        DropTarget();

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        bool isHovering() const noexcept { return hover; }

        /** The alpha of the hint for the hover flag and whether the mouse is over the target. */
        static float getTextAlpha (bool hovering, bool mouseOver);

    private:
        void loadInEditor (const juce::File& f);

        bool hover = false;
    };

    explicit Editor (XYZSFZProvider* provider);

    void bindDataObject (ComplexDataUIBase* data) override;

    /** Sets the display's buffer to this provider's wildcard followed by the path, when both live. */
    void loadSfzFile (const juce::String& fullPath);

    void resized() override;

    SimpleSampleMapDisplay& getDisplay() noexcept { return display; }
    DropTarget& getDropTarget() noexcept { return dropTarget; }

private:
    SimpleSampleMapDisplay display;
    DropTarget dropTarget;
    juce::WeakReference<XYZSFZProvider> provider;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};
} // namespace mivo
