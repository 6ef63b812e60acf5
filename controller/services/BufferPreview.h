#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <atomic>
#include <functional>

namespace mivo
{
class MainController;

/** The buffer the controller plays on top of its output (the scripts' preview handler).

    The preview state changes under the audio lock; listeners are told on the message thread
    (directly when the change happens there, otherwise through an asynchronous message). The end
    of a preview the audio thread reaches goes through the pooled interface clock, which needs
    neither a lock nor an allocation on the audio thread.
*/
class BufferPreviewHandler : private juce::AsyncUpdater,
                             private PooledUIUpdater::Listener
{
public:
    /** Handed in with the buffer, kept with the preview and dropped when it stops. */
    using Callback = std::function<void(int position)>;

    /** Longer buffers are copied on the sample loading thread with the voices killed. */
    static constexpr int maxSamplesInPlace = 400000;
    static constexpr float fadeFactorPerBlock = 0.75f;
    static constexpr float fadeEndGain = 0.001f;

    explicit BufferPreviewHandler(MainController& mc);
    ~BufferPreviewHandler() override;

    void startBufferPreview(const juce::AudioBuffer<float>& buffer, double sampleRate, Callback callback = {});
    void stopBufferPreview();

    /** The position in samples of the preview buffer, -1 when no preview runs. */
    int getPreviewPosition() const noexcept { return int(previewPosition.load()); }
    bool isPreviewRunning() const noexcept { return previewPosition.load() != -1.0; }
    bool isFadingOut() const noexcept { return fadeOut.load(); }
    double getPreviewSpeed() const noexcept { return previewSpeed; }

    /** Adds the listener and tells it the current state at once. */
    void addPreviewListener(BufferPreviewListener* l);
    void removePreviewListener(BufferPreviewListener* l);

    /** Audio thread, with the audio lock held: adds the preview to the block and advances it. */
    void processPreview(juce::AudioBuffer<float>& output, int startSample, int numSamples);

private:
    void startInPlace(const juce::AudioBuffer<float>& buffer, double sampleRate, Callback callback);
    void notifyListeners();
    void handleAsyncUpdate() override;
    void handlePooledMessage(PooledUIUpdater::Broadcaster*) override { handleAsyncUpdate(); }

    MainController& mc;

    juce::AudioBuffer<float> previewBuffer;
    std::atomic<double> previewPosition { -1.0 };
    double previewSpeed = 1.0;
    float previewFadeGain = 1.0f;
    std::atomic<bool> fadeOut { false };
    Callback previewCallback;
    std::atomic<bool> stoppedByAudio { false };
    PooledUIUpdater::Broadcaster endNotifier;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<BufferPreviewListener>> previewListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BufferPreviewHandler)
    JUCE_DECLARE_NON_COPYABLE(BufferPreviewHandler)
};
} // namespace mivo
