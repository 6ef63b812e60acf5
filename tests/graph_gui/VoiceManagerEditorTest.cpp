/*
 * Checks the editor shared by two voice envelope nodes: its size, its count of active voices and
 * its panic button. The editor reads the count through the PolyHandler set on its node object,
 * which asks the registered resetter, and a click on the button goes the same way back as a reset
 * call. A counting resetter stands at the end of that path.
 */
#include "GraphTestRig.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/editor/controls/VoiceManagerEditor.h"
#include "toolkit/mixins/EngineMixins.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
struct CountingResetter : public snex::Types::VoiceResetter
{
    void resetVoice (bool allVoices, int voiceIndex) override
    {
        calls.push_back ({ allVoices, voiceIndex });
        // Dropping the count at once lets the editor's next poll show 0, as if all voices had
        // ended.
        active = 0;
    }

    int getNumActiveVoices() const override { return active; }

    int active = 0;
    std::vector<std::pair<bool, int>> calls;
};
} // namespace

TEST (VoiceManagerEditor, CountsTheVoicesAndEndsThemAllOnPanic)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    for (auto* path : { "envelope.voice_manager", "envelope.silent_killer" })
    {
        GraphRig rig (node ("container.chain", "net", { node (path, "n") }));
        rig.open();
        rig.settle();

        auto* e = editorOf<envelope::voice_manager_base::editor> (rig, "n");
        ASSERT_NE (e, nullptr) << path;
        EXPECT_EQ (e->getWidth(), 256) << path;
        EXPECT_EQ (e->getHeight(), 42) << path;
        EXPECT_EQ (e->panicButton.getTooltip(), "Send a reset message for all active voices");
        EXPECT_FALSE (e->hasResetter());

        // Without a voice killer the panic button has nobody to ask.
        mivo::test::PeerEvents ev (rig.window);
        // Waiting keeps this click from merging with an earlier one into a double click.
        ev.waitOutDoubleClick();
        ev.click (ev.centreOf (e->panicButton));

        snex::Types::PolyHandler handler (true);
        CountingResetter resetter;
        resetter.active = 3;
        handler.setVoiceResetter (&resetter);
        e->getObject()->handler = &handler;
        // The editor polls on its timer, which a loaded machine runs late.
        mivo::test::pumpUntil ([e] { return e->getNumActiveVoices() == 3; });
        EXPECT_TRUE (e->hasResetter()) << path;
        EXPECT_EQ (e->getNumActiveVoices(), 3) << path;
        // Active voices brighten the line beyond what hover alone gives.
        EXPECT_GT (e->getTextAlpha(), 0.55f);

        ev.waitOutDoubleClick();
        ev.click (ev.centreOf (e->panicButton));
        ASSERT_EQ (resetter.calls.size(), 1u) << path;
        // The pair means all voices, with -1 in place of a single voice's index.
        EXPECT_EQ (resetter.calls[0], std::make_pair (true, -1));
        mivo::test::pumpUntil ([e] { return e->getNumActiveVoices() == 0; });
        EXPECT_EQ (e->getNumActiveVoices(), 0);

        // The handler and the resetter are locals that die before the rig does. Without this line
        // the editor's timer could still reach them through the node object.
        e->getObject()->handler = nullptr;
    }
}

TEST (VoiceManagerEditor, TheStatusLineNamesTheVoiceCount)
{
    using E = envelope::voice_manager_base::editor;
    // Without a resetter the hint replaces the count, even though 4 is passed in.
    EXPECT_EQ (E::getStatusText (false, 4), "    Add a ScriptnodeVoiceKillerEnvelope.");
    EXPECT_EQ (E::getStatusText (true, 0), "0 active voices");
    EXPECT_EQ (E::getStatusText (true, 1), "1 active voice");
    EXPECT_EQ (E::getStatusText (true, 7), "7 active voices");

    // A node that is gone leaves the panic button harmless.
    E lonely (nullptr, nullptr);
    lonely.buttonClicked (&lonely.panicButton);
    EXPECT_FALSE (lonely.hasResetter());
    EXPECT_FALSE (E::Factory().createPath ("panic").isEmpty());
}
