#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

namespace mivo
{
/** Carries the current overlay state and its message to listeners, asynchronously on the message thread.
    The controller derives from it. */
class OverlayMessageBroadcaster
{
public:
    /** The state that can never be replaced once it was sent. */
    static constexpr int criticalState = 8;

    class Listener
    {
    public:
        virtual void overlayMessageSent(int state, const juce::String& message) = 0;
        virtual ~Listener() { masterReference.clear(); }

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    OverlayMessageBroadcaster();
    virtual ~OverlayMessageBroadcaster();

    /** Any thread. Ignored once the critical state was sent; several sends before the delivery give one. */
    void sendOverlayMessage(int state, const juce::String& message);

    void addOverlayListener(Listener* l);
    void removeOverlayListener(Listener* l);

    int getCurrentOverlayState() const noexcept { return currentState.load(); }
    juce::String getCurrentOverlayMessage() const;

    /** Whether the editor puts the engine's own deactivation overlay over the interface; off
        until a product turns it on, and a script that handles overlay states itself clears it. */
    bool isUsingDefaultOverlay() const noexcept { return useDefaultOverlay.load(); }
    void setUseDefaultOverlay(bool shouldUseDefaultOverlay) noexcept { useDefaultOverlay = shouldUseDefaultOverlay; }

private:
    struct InternalAsyncUpdater : public juce::AsyncUpdater
    {
        explicit InternalAsyncUpdater(OverlayMessageBroadcaster& o) : owner(o) {}
        void handleAsyncUpdate() override;
        OverlayMessageBroadcaster& owner;
    };

    // Several threads may send: the state and its text change together under this lock.
    mutable juce::SpinLock messageLock;
    std::atomic<int> currentState { 0 };
    std::atomic<bool> useDefaultOverlay { false };
    juce::String currentMessage;
    InternalAsyncUpdater internalUpdater;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE(OverlayMessageBroadcaster)
};

/** What the deactivation overlay shows: the set of active states, the label text and where the
    buttons go. Message-thread only; the component draws what this decides. */
class DeactiveOverlayState
{
public:
    enum State
    {
        ApplicationFolderMissing = 0,
        CriticalMessage = 8,
        SampleArchiveNotInstalled = 9,
        SampleFolderMissing = 10,
        BadBufferSize = 11,
        ErrorMessage = 12,
        InfoMessage = 13,
        numStates
    };

    static constexpr int buttonWidth = 200;
    static constexpr int buttonHeight = 32;

    /** The fixed texts; empty for the states that carry their own message and for unknown states. */
    static juce::String getOverlayTextForState(int state);

    static bool carriesMessage(int state) noexcept
    {
        return state == CriticalMessage || state == ErrorMessage || state == InfoMessage;
    }

    /** What changed in the visibility of the overlay as a whole. */
    enum class Transition
    {
        none,
        shown,
        hidden
    };

    /** Keeps the message of states 8, 12 and 13, then activates the state. */
    Transition messageReceived(int state, const juce::String& message);

    /** The text shown for states 8, 12 and 13. */
    void setCustomMessage(const juce::String& message) { customMessage = message; }

    /** States outside 0..13 are ignored. */
    Transition setState(int state, bool shouldBeActive);

    bool isActive(int state) const noexcept { return juce::isPositiveAndBelow(state, int(numStates)) && bits[state]; }
    bool hasAnyState() const noexcept { return ! bits.isZero(); }

    /** The text of the lowest active state; empty when none is active. */
    juce::String getLabelText() const;

    struct ButtonLayout
    {
        bool visible = false;
        juce::Rectangle<int> bounds;
    };

    struct Layout
    {
        juce::Rectangle<int> label;
        ButtonLayout installSamples, chooseSampleFolder, ignore;
        juce::String ignoreText { "Ignore" };
    };

    /** Lays out for the size; buttons no active state places keep the previous layout's values. */
    Layout computeLayout(int width, int height, const Layout& previous) const;

    /** "Ignore" / "OK": clears the error or the notice; only without either, accepts the missing samples. */
    void ignoreClicked(const std::function<void()>& acceptMissingSamples);

    /** After a new sample folder was chosen: resolves or raises the sample states. */
    void sampleFolderChosen(bool folderExists, bool samplesFound);

private:
    juce::BigInteger bits;
    juce::String customMessage;
};
} // namespace mivo
