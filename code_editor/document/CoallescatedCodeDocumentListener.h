#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{
/** Joins a code document's insert and delete callbacks into one `codeChanged` call with the
    character range that changed; registered with the document for its whole life. */
class CoallescatedCodeDocumentListener : public juce::CodeDocument::Listener
{
public:
    explicit CoallescatedCodeDocumentListener(juce::CodeDocument& doc);
    ~CoallescatedCodeDocumentListener() override;

    void codeDocumentTextInserted(const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted(int startIndex, int endIndex) override;
    virtual void documentHook() {}
    /** Called synchronously inside the edit; the document is already changed. */
    virtual void codeChanged(bool wasInserted, int startIndex, int endIndex) {}

protected:
    juce::CodeDocument& lambdaDoc;
};

/** Hands every change of a code document to a function, for components that react to edits
    without deriving from the listener. */
class LambdaCodeDocumentListener : public CoallescatedCodeDocumentListener
{
public:
    using Callback = std::function<void(bool wasInserted, int startIndex, int endIndex)>;

    using CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener;

    void setCallback(Callback f) { callback = std::move(f); }
    void codeChanged(bool wasInserted, int startIndex, int endIndex) override;

private:
    Callback callback;
};
} // namespace mcl
