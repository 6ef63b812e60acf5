/*
 * Checks the message box functions from both sides: through a hook that records each request and
 * answers it at once, and through real alert windows whose buttons are pressed. BoxRecorder is the
 * hooked side; a test sets its answer before it asks, since the answer is read when the request is
 * handled. The helper functions serve the window side by finding a box by its title and a button
 * by its text. Results come back through callbacks on the message loop, so the tests pump messages
 * before they look at a result.
 */
#include "common/TestHelpers.h"
#include "ui/dialogs/MessageBoxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Records every box and answers with the next scripted answer. */
struct BoxRecorder
{
    BoxRecorder()
        : hook([this](const MessageBoxRequest& r) {
              requests.push_back(r);
              onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
              return answer;
          })
    {
    }

    std::vector<MessageBoxRequest> requests;
    // A void value stands for a cancelled box, which is also the state of a fresh recorder.
    juce::var answer;
    bool onMessageThread = false;
    // Declared last, so the members its lambda writes to are built before it and outlive it.
    ScopedMessageBoxHook hook;
};

juce::AlertWindow* findBox(const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)); box != nullptr && box->getName() == title)
            return box;

    return nullptr;
}

juce::StringArray buttonTexts(juce::AlertWindow& box)
{
    juce::StringArray texts;

    for (auto* c : box.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c))
            texts.add(b->getButtonText());

    return texts;
}

void click(juce::AlertWindow& box, const juce::String& text)
{
    for (auto* c : box.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == text)
            return b->triggerClick();

    ADD_FAILURE() << "no button " << text;
}
} // namespace

TEST(MessageBoxes, ANoticeFromAWorkerThreadShowsLaterOnTheMessageThread)
{
    BoxRecorder boxes;
    std::atomic<bool> returned { false };

    std::thread worker([&] {
        showMessageBox("Error", "Something failed", 3);
        returned = true;
    });
    // The message thread is blocked here and handles no messages. A showMessageBox that waited for
    // its box would therefore hang at this join, and the list of requests can still be checked as
    // empty afterwards.
    worker.join();

    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(boxes.requests.empty()) << "the worker does not wait for the box";

    ASSERT_TRUE(pumpUntil([&] { return ! boxes.requests.empty(); }));
    EXPECT_TRUE(boxes.onMessageThread);
    const auto& r = boxes.requests.front();
    EXPECT_EQ(r.kind, MessageBoxRequest::Notice);
    EXPECT_EQ(r.title, "Error");
    EXPECT_EQ(r.text, "Something failed");
    EXPECT_EQ(r.iconType, 3);
}

TEST(MessageBoxes, AQuestionAnswersTrueOnlyForOk)
{
    BoxRecorder boxes;

    for (const auto& answer : { juce::var(true), juce::var(false), juce::var() })
    {
        int calls = 0;
        // Starts as the opposite of the expected result, so a callback that left it alone would
        // fail the comparison. A void answer converts to false, just like Cancel.
        bool result = ! (bool) answer;
        boxes.answer = answer;
        showOkCancelBox("Delete tab", "Do you want to delete the tab Keys", 2, [&](bool ok) {
            result = ok;
            ++calls;
        });

        ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
        EXPECT_EQ(result, (bool) answer);
    }

    ASSERT_EQ(boxes.requests.size(), 3u);
    EXPECT_EQ(boxes.requests[0].kind, MessageBoxRequest::OkCancel);
    EXPECT_EQ(boxes.requests[0].title, "Delete tab");
    EXPECT_EQ(boxes.requests[0].iconType, 2);
}

TEST(MessageBoxes, TheNameBoxBuildsItsTextsAndGivesNothingWhenCancelled)
{
    BoxRecorder boxes;
    // A marker that differs from both outcomes, a typed name and the empty string of a cancelled
    // box, so the wait can tell that the callback has run.
    juce::String result = "unset";

    boxes.answer = "Keys";
    showNameInputBox("Tab", {}, [&](juce::String name) { result = name; });
    ASSERT_TRUE(pumpUntil([&] { return result != "unset"; }));
    EXPECT_EQ(result, "Keys");

    const auto& r = boxes.requests.back();
    EXPECT_EQ(r.kind, MessageBoxRequest::NameInput);
    EXPECT_EQ(r.title, "Enter name for Tab");
    EXPECT_EQ(r.text, "Enter the unique Name for the Tab.\nCamelCase is recommended.");
    EXPECT_EQ(r.prefilled, "Tab");
    EXPECT_EQ(r.iconType, 2);

    result = "unset";
    boxes.answer = juce::var();
    showNameInputBox("Tab", "Enter the tab name", [&](juce::String name) { result = name; });
    ASSERT_TRUE(pumpUntil([&] { return result != "unset"; }));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(boxes.requests.back().title, "Enter Tab");
    EXPECT_EQ(boxes.requests.back().text, "Enter the tab name");
}

TEST(MessageBoxes, WithoutAHookTheBoxIsARealWindowThatAnswersItsButtons)
{
    ASSERT_TRUE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr) << "needs a display";

    int calls = 0;
    // Starts as true so that Cancel has to change it.
    bool ok = true;
    showOkCancelBox("Question", "Go on?", 2, [&](bool r) {
        ok = r;
        ++calls;
    });

    juce::AlertWindow* box = nullptr;
    // The box is opened from the message loop, so it is looked up again on each pass until a
    // window with this title exists.
    ASSERT_TRUE(pumpUntil([&] { return (box = findBox("Question")) != nullptr; }));
    EXPECT_EQ(buttonTexts(*box).joinIntoString(","), "OK,Cancel");
    click(*box, "Cancel");
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(ok);

    juce::String name = "unset";
    showNameInputBox("Slot", {}, [&](juce::String n) { name = n; });
    ASSERT_TRUE(pumpUntil([&] { return (box = findBox("Enter name for Slot")) != nullptr; }));

    ASSERT_NE(box->getTextEditor("Name"), nullptr);
    EXPECT_EQ(box->getTextEditorContents("Name"), "Slot");
    // The typed text replaces the prefilled name, which shows that the callback gets the editor's
    // content and not the default.
    box->getTextEditor("Name")->setText("Bank");
    click(*box, "OK");
    ASSERT_TRUE(pumpUntil([&] { return name != "unset"; }));
    EXPECT_EQ(name, "Bank");
}
