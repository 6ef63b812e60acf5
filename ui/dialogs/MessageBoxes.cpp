/*
 * Shows message boxes without blocking the caller and passes the answers to callbacks. The public
 * functions fill a request and hand it to showOnMessageThread, which gets it to show on the
 * message thread. There an installed hook may answer in place of a window; otherwise a modal Box
 * opens and its modal callback delivers the result. Inside, 1 stands for OK and 0 for cancelled,
 * which the public functions turn into a bool or a text. The hook is shared by the whole process
 * and guarded by a mutex.
 */
#include "ui/dialogs/MessageBoxes.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "ui/widgets/MessageWithIcon.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <mutex>

namespace mivo
{
namespace
{
struct HookStore
{
    std::mutex lock;
    ScopedMessageBoxHook::Hook hook;

    static HookStore& get()
    {
        static HookStore s;
        return s;
    }
};

// Returns a copy so that the lock is released before the hook runs. A hook that opens another box
// or installs another hook would otherwise lock the same non-recursive mutex twice.
ScopedMessageBoxHook::Hook currentHook()
{
    auto& s = HookStore::get();
    const std::lock_guard<std::mutex> sl(s.lock);
    return s.hook;
}

/** One box: owns its look-and-feel and body for as long as it shows. */
class Box : public juce::AlertWindow
{
public:
    // The window's own message stays empty because the body component shows the text.
    Box(const MessageBoxRequest& r, MainController* mc)
        : juce::AlertWindow(r.title, {}, juce::MessageBoxIconType::NoIcon), laf(createAlertLookAndFeel(mc))
    {
        setLookAndFeel(laf.get());
        body = std::make_unique<MessageWithIcon>(r.iconType, laf.get(), r.text);
        addCustomComponent(body.get());

        if (r.kind == MessageBoxRequest::NameInput)
        {
            addTextEditor("Name", r.prefilled, {});

            if (auto* editor = getTextEditor("Name"))
                editor->setSelectAllWhenFocused(true);
        }

        // The button numbers are the modal results that the callback in show receives.
        addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));

        if (r.kind != MessageBoxRequest::Notice)
            addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    }

    // The order matters: the body leaves the window before it is deleted, and the window lets go
    // of the look-and-feel before the member owning it is destroyed.
    ~Box() override
    {
        removeCustomComponent(0);
        body.reset();
        setLookAndFeel(nullptr);
    }

private:
    std::unique_ptr<juce::LookAndFeel> laf;
    std::unique_ptr<MessageWithIcon> body;
};

void show(MessageBoxRequest r, MainController* mc, std::function<void(int, juce::String)> done)
{
    if (auto hook = currentHook())
    {
        // With a hook the callback runs before show returns, and no window is created.
        const auto answer = hook(r);

        if (done)
        {
            // For a name, the answer "Gain" becomes (1, "Gain") and an empty answer becomes (0,
            // ""), the same as cancelling.
            if (r.kind == MessageBoxRequest::NameInput)
                done(answer.toString().isNotEmpty() ? 1 : 0, answer.toString());
            else
                done((bool) answer ? 1 : 0, {});
        }

        return;
    }

    auto* box = new Box(r, mc);
    juce::Component::SafePointer<Box> safe(box);

    // The final true makes JUCE delete the box when it is dismissed, after this callback has run,
    // so the editor can still be read. The SafePointer covers a box deleted in some other way.
    box->enterModalState(true, juce::ModalCallbackFunction::create([safe, done, kind = r.kind](int result) {
                             juce::String text;

                             if (kind == MessageBoxRequest::NameInput && safe != nullptr)
                                 if (auto* e = safe->getTextEditor("Name"))
                                     text = e->getText();

                             // Text typed before cancelling is dropped.
                             if (done)
                                 done(result, result != 0 ? text : juce::String());
                         }),
                         true);

    if (auto* e = box->getTextEditor("Name"))
        e->grabKeyboardFocus();
}

/** Shows at once on the message thread, else posts (copying everything). */
void showOnMessageThread(MessageBoxRequest r, MainController* mc, std::function<void(int, juce::String)> done)
{
    // Asks for an existing message manager first, so that a call from another thread doesn't
    // create one there. A posted call carries mc as a bare pointer, so the controller must still
    // exist when the box shows.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread())
        show(std::move(r), mc, std::move(done));
    else
        juce::MessageManager::callAsync([r, mc, done] { show(r, mc, done); });
}
} // namespace

ScopedMessageBoxHook::ScopedMessageBoxHook(Hook h)
{
    auto& s = HookStore::get();
    const std::lock_guard<std::mutex> sl(s.lock);
    // Keeping the earlier hook lets scopes nest, provided they end in reverse order.
    previous = std::move(s.hook);
    s.hook = std::move(h);
}

ScopedMessageBoxHook::~ScopedMessageBoxHook()
{
    auto& s = HookStore::get();
    const std::lock_guard<std::mutex> sl(s.lock);
    s.hook = std::move(previous);
}

std::unique_ptr<juce::LookAndFeel> createAlertLookAndFeel(MainController* mc)
{
    if (mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
        return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);

    return std::make_unique<AlertWindowLookAndFeel>();
}

void showMessageBox(const juce::String& title, const juce::String& message, int iconType, MainController* mc)
{
    MessageBoxRequest r { MessageBoxRequest::Notice, title, message, iconType, {} };
    showOnMessageThread(std::move(r), mc, {});
}

void showOkCancelBox(const juce::String& title, const juce::String& message, int iconType,
                     std::function<void(bool)> onResult, MainController* mc)
{
    MessageBoxRequest r { MessageBoxRequest::OkCancel, title, message, iconType, {} };
    showOnMessageThread(std::move(r), mc, [onResult](int result, juce::String) {
        if (onResult)
            onResult(result == 1);
    });
}

void showNameInputBox(const juce::String& what, const juce::String& message, std::function<void(juce::String)> onResult,
                      MainController* mc)
{
    MessageBoxRequest r;
    r.kind = MessageBoxRequest::NameInput;
    // For "Tab" without a message the title is "Enter name for Tab" and this default text is used;
    // with a message the title is "Enter Tab".
    r.text = message.isNotEmpty() ? message : "Enter the unique Name for the " + what + ".\nCamelCase is recommended.";
    r.title = message.isNotEmpty() ? "Enter " + what : "Enter name for " + what;
    r.iconType = 2;
    r.prefilled = what;

    // An empty text means cancelled, so confirming an emptied field looks the same to the caller.
    showOnMessageThread(std::move(r), mc, [onResult](int result, juce::String text) {
        if (onResult)
            onResult(result != 0 ? text : juce::String());
    });
}
} // namespace mivo
