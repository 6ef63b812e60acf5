/*
 * Registers with a juce::CodeDocument for as long as the object lives, so the document must
 * outlive it, and forwards both edit callbacks to codeChanged.
 */
#include "code_editor/document/CoallescatedCodeDocumentListener.h"

namespace mcl
{
CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener(juce::CodeDocument& doc) : lambdaDoc(doc)
{
    lambdaDoc.addListener(this);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    lambdaDoc.removeListener(this);
}

void CoallescatedCodeDocumentListener::codeDocumentTextInserted(const juce::String& newText, int insertIndex)
{
    codeChanged(true, insertIndex, insertIndex + newText.length());
}

void CoallescatedCodeDocumentListener::codeDocumentTextDeleted(int startIndex, int endIndex)
{
    // These indexes refer to the text before the deletion; the characters are already gone when
    // codeChanged runs.
    codeChanged(false, startIndex, endIndex);
}

void LambdaCodeDocumentListener::codeChanged(bool wasInserted, int startIndex, int endIndex)
{
    if (callback)
        callback(wasInserted, startIndex, endIndex);
}
} // namespace mcl
