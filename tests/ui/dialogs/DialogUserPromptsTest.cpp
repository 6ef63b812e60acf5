/*
 * Opens FileHandlerBase's question as a real JUCE alert window and ends it with each button's
 * result code, checking that the callback gets the matching answer. It needs a display and a
 * running message loop.
 */
#include "common/TestHelpers.h"
#include "controller/files/FileHandlerBase.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace mivo;
using namespace mivo::test;

TEST(DialogUserPrompts, AFileHandlersQuestionOpensAnAlertWindowWhoseButtonAnswersIt)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    auto* modal = juce::ModalComponentManager::getInstance();

    // A table of the two buttons: OK answers true, Cancel false.
    for (const int result : { 1, 0 })
    {
        SCOPED_TRACE(result);
        std::optional<bool> answer;
        FileHandlerBase::askUser("Already there", "Replace it?", 2, [&](bool ok) { answer = ok; });
        ASSERT_TRUE(pumpUntil([&] { return modal->getNumModalComponents() > 0; }));

        auto* window = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Already there");
        // Opening the window must not answer the question by itself.
        EXPECT_FALSE(answer.has_value());

        window->exitModalState(result);
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, result != 0);
        // The next round takes modal component 0, so this round's window has to be gone first.
        EXPECT_TRUE(pumpUntil([&] { return modal->getNumModalComponents() == 0; }));
    }
}
