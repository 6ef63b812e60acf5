/*
 * Assembles a fixed 1000 by 680 window from panels that paint pictures and texts, with real JUCE
 * controls laid over them. The editor's constructor does all the building: small helpers create a
 * control, hand it to one owning list and place it in its parent. Pictures are looked up by name
 * in the caller's PNG map at paint time, so building the window decodes nothing. The meters poll
 * two level atomics of the caller on a timer. The map and the atomics are held by reference and
 * must outlive the editor. No listener or callback is attached to a control, so moving one changes
 * only its own state.
 */
#pragma once

// The product's interface as a plain JUCE editor would build it: the same components at the same
// places and sizes, visible or hidden as the product's are, the same images decoded from PNG data
// when first drawn (JUCE's image cache keeps them per process) and drawn at the same places and sizes,
// the same texts, and knobs, faders and menus drawn by a look-and-feel of its own. The peer of the
// editor benchmarks: what the product's editor costs beyond it is the cost of building an
// interface from a script.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mivo::bench
{
/** The interface's images as PNG files, by the names the interface script loads them with. */
using InterfacePngs = std::map<juce::String, juce::MemoryBlock>;

// Has no state of its own and only groups the parts; Editor is the one to instantiate, and it
// creates the others.
struct PlainInterface
{
    // ARGB values, turned into juce::Colour where they are used. The top byte is opacity: shade is
    // black at 0x66 of 0xFF, which is 40 percent.
    static constexpr juce::uint32 text = 0xFFE8E4DA, dim = 0xFF8F8A80, accent = 0xFFE0A040, edge = 0xFF3A3733, shade = 0x66000000;

    /** Arcs for knobs, bars for faders, as the interface's looks draw them. */
    struct Look : public juce::LookAndFeel_V4
    {
        // The bottom 14 pixels are kept for the name and the circle takes the largest square that
        // fits above it. In a 64 by 78 area the square is min(64, 64) = 64, and the 3 pixels taken
        // off each side leave a circle of 58, so that the 3 pixel strokes centred on its edge stay
        // inside the area.
        void drawRotarySlider(juce::Graphics& g, int x, int y, int w, int h, float position, float start, float end,
                              juce::Slider& s) override
        {
            const auto size = (float) juce::jmin(w, h - 14);
            const auto k = juce::Rectangle<float>((float) x + ((float) w - size) * 0.5f, (float) y, size, size).reduced(3.0f);
            g.setColour(juce::Colour(shade));
            g.fillEllipse(k);
            g.setColour(juce::Colour(edge));
            g.drawEllipse(k, 1.0f);

            juce::Path track, arc;
            track.addCentredArc(k.getCentreX(), k.getCentreY(), k.getWidth() * 0.5f, k.getHeight() * 0.5f, 0.0f, start, end, true);
            g.setColour(juce::Colour(0x33FFFFFFu));
            g.strokePath(track, juce::PathStrokeType(3.0f));

            // The value arc covers the track from its start up to position, a proportion from 0 to
            // 1. With JUCE's default angles of 1.2 pi to 2.8 pi, position 0.5 ends at 2 pi,
            // straight up. At 0 the arc would have no length, so only the track shows.
            if (position > 0.0f)
            {
                arc.addCentredArc(k.getCentreX(), k.getCentreY(), k.getWidth() * 0.5f, k.getHeight() * 0.5f, 0.0f, start,
                                  start + position * (end - start), true);
                g.setColour(juce::Colour(accent));
                g.strokePath(arc, juce::PathStrokeType(3.0f));
            }

            g.setColour(juce::Colour(text));
            g.setFont(11.0f);
            g.drawText(s.getName(), x, y + h - 14, w, 14, juce::Justification::centred);
        }

        // Ignores the pixel positions JUCE passes and derives the handle from the slider's value,
        // because the track drawn here has its own margins of 15 pixels at both ends.
        void drawLinearSlider(juce::Graphics& g, int x, int y, int w, int h, float, float, float, juce::Slider::SliderStyle,
                              juce::Slider& s) override
        {
            const auto cx = (float) x + (float) w * 0.5f;
            const auto travel = (float) h - 30.0f;
            // The centre line of the handle; y grows downwards, hence the 1 minus. With h = 130
            // the travel is 100, and a value of 0 in a range of -60 to 12 has the proportion 60 /
            // 72 = 0.83, so the handle sits about 17 pixels below the track's top.
            const auto top = (float) y + 15.0f + travel * (1.0f - (float) s.valueToProportionOfLength(s.getValue()));
            g.setColour(juce::Colour(shade));
            g.fillRoundedRectangle(cx - 3.0f, (float) y + 15.0f, 6.0f, travel, 3.0f);
            g.setColour(juce::Colour(accent));
            // Filled from the handle down to the track's end, so the height shrinks to zero at the
            // minimum value.
            g.fillRoundedRectangle(cx - 3.0f, top, 6.0f, (float) y + 15.0f + travel - top, 3.0f);
            g.setColour(juce::Colour(0xFFB8B2A6));
            g.fillRoundedRectangle((float) x + 2.0f, top - 6.0f, (float) w - 4.0f, 12.0f, 2.0f);
            g.setColour(juce::Colour(text));
            g.setFont(10.0f);
            g.drawText(s.getName(), x - 10, y + h - 12, w + 20, 12, juce::Justification::centred);
        }
    };

    /** One image drawn: its name, where and how large, from which row of the image. */
    struct ImageStep
    {
        // Not copied: the pointer must stay valid as long as the panel, which the string literals
        // used below do.
        const char* name;
        juce::Rectangle<int> area;
        // First source row to draw, in the image's own pixels and not in those of the area.
        int yOffset = 0;
    };

    /** One text drawn in the default font. */
    struct TextStep
    {
        // Steps are written as brace lists, so the order of these four fields is part of how they
        // are used.
        juce::String text;
        juce::Rectangle<int> area;
        juce::uint32 colour;
        juce::Justification justification;
    };

    /** A panel: a filled rounded box, images and texts, in this order. */
    /** The image of that name, decoded the first time the process asks for it. */
    static juce::Image imageNamed(const InterfacePngs& pngs, const juce::String& name)
    {
        // An unknown name gives a null image, which callers have to expect. JUCE's cache finds an
        // image by the address of its data, so the map's blocks must not be changed or moved while
        // the interface is in use. The cache also lets go of images that have been unused for some
        // seconds, after which the next call decodes again.
        const auto it = pngs.find(name);
        return it != pngs.end() ? juce::ImageCache::getFromMemory(it->second.getData(), (int) it->second.getSize()) : juce::Image();
    }

    // Paints its steps back to front: the box, then the images, then the texts. Child controls
    // added to it are drawn above all of these, and every area is relative to the panel's own top
    // left corner.
    struct Panel : public juce::Component
    {
        Panel(const InterfacePngs& i, std::vector<ImageStep> is, std::vector<TextStep> ts)
            : images(i), imageSteps(std::move(is)), textSteps(std::move(ts))
        {
        }

        void paint(juce::Graphics& g) override
        {
            // Zero, the initial value, means no box. Callers set colour and box on the finished
            // panel, which works because painting happens later.
            if (boxColour != 0)
            {
                g.setColour(juce::Colour(boxColour));
                g.fillRoundedRectangle(box, 4.0f);
            }

            for (const auto& s : imageSteps)
            {
                const auto image = imageNamed(images, s.name);

                if (! image.isValid())
                    continue;

                // The image's width fits the area; as many of its rows as that scale shows.
                const auto rows = (int) ((double) s.area.getHeight() * image.getWidth() / s.area.getWidth());
                // Only the rows counted above are read, so a taller image is cropped and not
                // squeezed. An image 40 wide and 80 high in a 20 by 20 area gives 20 * 40 / 20 =
                // 40 rows: its upper half at half size.
                g.drawImage(image, s.area.getX(), s.area.getY(), s.area.getWidth(), s.area.getHeight(), 0, s.yOffset,
                            image.getWidth(), rows);
            }

            for (const auto& t : textSteps)
            {
                g.setColour(juce::Colour(t.colour));
                g.drawText(t.text, t.area, t.justification, true);
            }
        }

        // A reference to the caller's map, read again at every paint.
        const InterfacePngs& images;
        std::vector<ImageStep> imageSteps;
        std::vector<TextStep> textSteps;
        juce::uint32 boxColour = 0;
        juce::Rectangle<float> box;
    };

    /** A meter as the interface's: its background image and the fill's rows below the level,
        repainted when a timer finds the level changed. */
    struct Meter : public juce::Component, private juce::Timer
    {
        // Polls every 50 ms on the message thread, so the bars move only while JUCE's message loop
        // runs. The level may be written from another thread because it is atomic.
        Meter(std::atomic<float>& l, const InterfacePngs& i) : level(l), images(i) { startTimer(50); }

        void paint(juce::Graphics& g) override
        {
            const auto back = imageNamed(images, "MeterBackground.png"), fill = imageNamed(images, "MeterFill.png");
            const int h = getHeight();
            // The square root lifts quiet levels: 0.25 fills half the height, so in a meter 160
            // high top is 80. Levels above 1 are held at the full height.
            const int top = juce::roundToInt((float) h * (1.0f - juce::jmin(1.0f, std::sqrt(shown))));
            g.drawImageAt(back, 0, 0);

            // Source and target rows are the same, so the fill is uncovered from below at its
            // original scale and not stretched. At level zero top equals h and there is nothing to
            // draw.
            if (top < h)
                g.drawImage(fill, 0, top, getWidth(), h - top, 0, top, getWidth(), h - top);
        }

        void timerCallback() override
        {
            // Rises at once and falls by at most 30 percent per tick: after a peak of 1.0 followed
            // by silence it shows 0.7, then 0.49.
            auto next = juce::jmax(level.load(), shown * 0.7f);

            // Ends the decay. Without it the value would go on shrinking and cause a repaint at
            // each tick; from 1.0 it reaches zero after 20 ticks, about one second.
            if (next < 0.001f)
                next = 0.0f;

            // An exact comparison is enough, since a steady level gives the very same number again
            // and the meter then stays idle.
            if (next != shown)
            {
                shown = next;
                repaint();
            }
        }

        // Belongs to the caller and has to outlive the meter, whose timer reads it until
        // destruction.
        std::atomic<float>& level;
        const InterfacePngs& images;
        float shown = 0.0f;
    };

    /** The preset browser's face: a search field, three columns of rows, and its buttons. */
    struct Browser : public juce::Component, private juce::ListBoxModel
    {
        Browser()
        {
            addAndMakeVisible(search);

            for (int i = 0; i < 3; ++i)
            {
                // All three lists share this object as their model and so show the same rows. They
                // are members and therefore die before the model base class does.
                auto* column = columns.add(new juce::ListBox({}, this));
                column->setRowHeight(28);
                addAndMakeVisible(column);
            }

            for (const auto* name : { "Save", "Folder", "Add", "Rename", "Delete" })
                addAndMakeVisible(buttons.add(new juce::TextButton(name)));
        }

        void resized() override
        {
            // Slices are cut off in order: the search field at the top, the buttons at the bottom,
            // then the columns share the rest as a quarter, a quarter and what remains. At 660 by
            // 524 the columns are 165, 165 and 330 wide and 464 high.
            auto area = getLocalBounds();
            search.setBounds(area.removeFromTop(30).reduced(4));
            auto bottom = area.removeFromBottom(30);

            for (auto* b : buttons)
                b->setBounds(bottom.removeFromLeft(bottom.getWidth() / 5 + 1).reduced(2));

            const int w = area.getWidth();
            columns[0]->setBounds(area.removeFromLeft(w / 4));
            columns[1]->setBounds(area.removeFromLeft(w / 4));
            columns[2]->setBounds(area);
        }

        // At 28 pixels each the rows need 476 pixels, slightly more than the 464 the columns get
        // in the editor, so the lists can scroll.
        int getNumRows() override { return 17; }

        void paintListBoxItem(int row, juce::Graphics& g, int w, int h, bool selected) override
        {
            g.setColour(juce::Colour(selected ? accent : text));
            g.drawText("Preset " + juce::String(row + 1), 10, 0, w - 20, h, juce::Justification::centredLeft);
        }

        juce::TextEditor search;
        juce::OwnedArray<juce::ListBox> columns;
        juce::OwnedArray<juce::TextButton> buttons;
    };

    /** The settings' face: a menu and its label per row. */
    struct Settings : public juce::Component
    {
        Settings()
        {
            for (const auto* name : { "Streaming Mode", "Voice Amount Multiplier", "Clear MIDI CC", "Sample Location" })
            {
                auto* label = labels.add(new juce::Label({}, name));
                auto* menu = menus.add(new juce::ComboBox(name));
                // Item ids start at 1 because a ComboBox uses 0 for "nothing selected"; id 1 is
                // "Fast".
                menu->addItemList({ "Fast", "Slow", "Off" }, 1);
                menu->setSelectedId(1, juce::dontSendNotification);
                addAndMakeVisible(label);
                addAndMakeVisible(menu);
            }
        }

        void resized() override
        {
            // Labels and menus are added in pairs, so one index serves both arrays. Rows are 40
            // apart and 30 high.
            for (int i = 0; i < labels.size(); ++i)
            {
                labels[i]->setBounds(0, i * 40, getWidth() / 2, 30);
                menus[i]->setBounds(getWidth() / 2, i * 40, getWidth() / 2, 30);
            }
        }

        juce::OwnedArray<juce::Label> labels;
        juce::OwnedArray<juce::ComboBox> menus;
    };

    // Places everything once in absolute coordinates. There is no resized(), so a different window
    // size would not move or scale any control.
    struct Editor : public juce::AudioProcessorEditor
    {
        Editor(juce::AudioProcessor& p, const InterfacePngs& pngs, std::atomic<float>& left, std::atomic<float>& right)
            : juce::AudioProcessorEditor(p), images(pngs)
        {
            // Children without a look of their own take their parent's, so this one call reaches
            // every control, including those nested in panels.
            setLookAndFeel(&look);

            // The trailing underscores keep these names apart from the level parameters left and
            // right.
            const auto centred = juce::Justification::centred, left_ = juce::Justification::centredLeft,
                       right_ = juce::Justification::centredRight;

            // Has to be the first child: later siblings are drawn above earlier ones, and this
            // panel covers the whole window.
            panel(*this, { 0, 0, 1000, 680 },
                                     { { "Background.png", { 0, 0, 1000, 640 } }, { "PanelFooter.png", { 0, 640, 1000, 40 } },
                                       { "Logo.png", { 20, 10, 270, 60 } } },
                                     { { "BANKS", { 20, 78, 230, 16 }, dim, left_ },
                                       { "SAMPLE MAP", { 270, 78, 300, 16 }, dim, left_ },
                                       { "MASTER", { 760, 78, 220, 16 }, dim, left_ },
                                       { "EFFECTS", { 20, 272, 300, 16 }, dim, left_ },
                                       { "Orvandel Lumivex 1.0.0", { 20, 640, 300, 40 }, dim, left_ } });

            panel(*this, { 800, 650, 180, 20 }, { { "SliderHorizontal.png", { 0, 0, 160, 20 } } }, { { "0", { 162, 0, 18, 20 }, dim, right_ } });

            bankGrid = std::make_unique<Panel>(images, std::vector<ImageStep> {},
                                               std::vector<TextStep> { { "No banks installed", { 0, 0, 216, 44 }, dim, centred } });
            bankGrid->setSize(216, 44);
            // The false leaves ownership with bankGrid; with true the viewport would delete the
            // panel as well.
            bankViewport.setViewedComponent(bankGrid.get(), false);
            bankViewport.setScrollBarThickness(8);
            place(*this, bankViewport, { 20, 96, 230, 140 });
            textButton(*this, "RESCAN", { 170, 240, 80, 20 });

            // The pictures are relative to this panel while the controls over them are placed in
            // the window, so the two must be moved together. The power picture at 334, 112 lies at
            // 262 + 334 = 596 and 92 + 112 = 204, just where the LOOP toggle goes.
            panel(*this, { 262, 92, 480, 176 },
                  { { "PanelDisplay.png", { 0, 0, 480, 176 } }, { "ComboBox.png", { 8, 4, 300, 28 } }, { "ButtonPower.png", { 334, 112, 28, 28 } } },
                  {});
            combo(*this, {}, 0, { 270, 96, 300, 28 });
            auto& waveform = panel(*this, { 270, 130, 310, 130 }, {}, {});
            waveform.boxColour = 0xFF15140F;
            waveform.box = { 0.0f, 0.0f, 310.0f, 130.0f };
            knob(*this, "Start", { 588, 96, 64, 78 }, true, 0.0);
            knob(*this, "End", { 666, 96, 64, 78 }, true, 1.0);
            toggle(*this, "LOOP", { 596, 204, 102, 28 });

            auto& master = panel(*this, { 752, 92, 228, 176 }, {}, {});
            master.boxColour = 0x33000000;
            master.box = { 0.0f, 0.0f, 228.0f, 176.0f };
            fader(*this, "Gain", { 756, 96, 40, 168 }, -60.0, 12.0, 0.0);
            fader(*this, "Width", { 812, 96, 40, 168 }, 0.0, 200.0, 100.0);

            // Pointers, because an initialiser list cannot hold references. Each meter is 12 wide,
            // which leaves a gap of 8 between them.
            for (auto [level, x] : { std::pair<std::atomic<float>*, int> { &left, 902 }, { &right, 922 } })
            {
                auto* m = widgets.add(new Meter(*level, images));
                place(*this, *m, { x, 100, 12, 160 });
            }

            const juce::StringArray effects { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

            for (int i = 0; i < 9; ++i)
            {
                // A grid of three columns and three rows, 326 and 116 apart. Slot i = 4 is in
                // column 1 and row 1, at x = 20 + 326 = 346 and y = 292 + 116 = 408, and shows the
                // number 5.
                const juce::Rectangle<int> area(20 + (i % 3) * 326, 292 + (i / 3) * 116, 316, 108);
                auto& slot = panel(*this, area, { { "PanelEffectSlot.png", { 0, 0, 316, 108 } }, { "ButtonBypass.png", { 258, 8, 20, 20 } } },
                                   { { juce::String(i + 1), { 294, 8, 14, 20 }, dim, right_ },
                                     { "empty slot", { 0, 36, 316, 72 }, 0x44FFFFFF, centred } });
                // The dash entry comes first and so has id 1, the selected one; the effect names
                // follow from id 2.
                combo(slot, " - \n" + effects.joinIntoString("\n"), 1, { 8, 6, 170, 26 });
                toggle(slot, {}, { 256, 6, 24, 24 });

                // Created and laid out but hidden, so these 45 knobs add to the cost of building
                // the editor and not to that of painting it.
                for (int k = 0; k < 5; ++k)
                    knob(slot, {}, { 8 + k * 58, 40, 56, 62 }, false, 0.0);
            }

            auto& presetBar = panel(*this, { 560, 24, 420, 44 },
                                    { { "ButtonPrevious.png", { 8, 8, 28, 28 } }, { "ButtonNext.png", { 300, 8, 28, 28 } },
                                      { "ButtonSave.png", { 344, 8, 28, 28 } }, { "ButtonMenu.png", { 384, 8, 28, 28 } } },
                                    { { "Choose A Preset", { 52, 8, 232, 28 }, text, centred } });
            presetBar.boxColour = 0xCC15140F;
            presetBar.box = { 44.0f, 8.0f, 248.0f, 28.0f };

            // These lie over the pictures of the preset bar, whose left edge is at 560: 560 + 8 =
            // 568, 560 + 300 = 860 and 560 + 344 = 904. The toggle after them covers the fourth
            // picture at 560 + 384 = 944.
            for (int x : { 568, 860, 904 })
                textButton(*this, {}, { x, 32, 28, 28 });

            toggle(*this, {}, { 944, 32, 28, 28 });

            // The preset page: hidden until its button opens it.
            auto& page = panel(*this, { 0, 72, 1000, 568 }, { { "BackgroundPresetBrowser.png", { 0, 0, 1000, 568 } } },
                               { { "PRESETS", { 20, 6, 300, 20 }, dim, left_ },
                                 { "SETTINGS", { 700, 6, 280, 20 }, dim, left_ },
                                 { "UI Zoom", { 706, 256, 90, 26 }, text, left_ } });
            place(page, *widgets.add(new Browser()), { 20, 30, 660, 524 });
            place(page, *widgets.add(new Settings()), { 700, 30, 280, 220 });
            combo(page, "50%\n75%\n100%", 3, { 820, 256, 150, 26 });
            // Hides the browser, the settings and the zoom menu with it. They are still fully
            // built, but the page's background picture is not decoded while the page stays hidden.
            page.setVisible(false);

            auto& marker = panel(*this, { 0, 0, 1, 1 }, {}, {});
            marker.setVisible(false);

            setSize(1000, 680);
        }

        ~Editor() override
        {
            // The controls go while the look still exists, and the editor lets go of the look
            // before that member is destroyed, as JUCE requires. The list holds nested controls
            // and their parent panels alike; a JUCE component detaches from its parent and does
            // not delete its children, so nothing is deleted twice.
            widgets.clear();
            setLookAndFeel(nullptr);
        }

        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

        // Makes the component visible in every case, so a caller that wants it hidden has to say
        // so afterwards.
        static void place(juce::Component& parent, juce::Component& c, juce::Rectangle<int> area)
        {
            parent.addAndMakeVisible(c);
            c.setBounds(area);
        }

        // The list owns the panel; the returned reference is for setting its box or adding
        // controls to it.
        Panel& panel(juce::Component& parent, juce::Rectangle<int> area, std::vector<ImageStep> is, std::vector<TextStep> ts)
        {
            auto* p = new Panel(images, std::move(is), std::move(ts));
            widgets.add(p);
            place(parent, *p, area);
            return *p;
        }

        void combo(juce::Component& parent, const juce::String& items, int selected, juce::Rectangle<int> area)
        {
            auto* c = new juce::ComboBox();
            c->addItemList(juce::StringArray::fromLines(items), 1);
            // Selected by id, not by index: the first line has id 1, and 0 selects nothing. For
            // the zoom menu, 3 is "100%".
            c->setSelectedId(selected, juce::dontSendNotification);
            widgets.add(c);
            place(parent, *c, area);
        }

        void knob(juce::Component& parent, const juce::String& name, juce::Rectangle<int> area, bool visible, double value)
        {
            auto* s = new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            s->setName(name);
            s->setValue(value, juce::dontSendNotification);
            widgets.add(s);
            place(parent, *s, area);
            // Must follow place(), which would make a hidden knob visible again.
            s->setVisible(visible);
        }

        void fader(juce::Component& parent, const juce::String& name, juce::Rectangle<int> area, double min, double max, double value)
        {
            auto* s = new juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            s->setName(name);
            // Comes before the value, since a slider limits its value to the current range: a
            // width of 100 would not survive JUCE's default range of 0 to 10.
            s->setRange(min, max);
            s->setValue(value, juce::dontSendNotification);
            widgets.add(s);
            place(parent, *s, area);
        }

        void toggle(juce::Component& parent, const juce::String& name, juce::Rectangle<int> area)
        {
            auto* b = new juce::ToggleButton(name);
            widgets.add(b);
            place(parent, *b, area);
        }

        void textButton(juce::Component& parent, const juce::String& name, juce::Rectangle<int> area)
        {
            auto* b = new juce::TextButton(name);
            widgets.add(b);
            place(parent, *b, area);
        }

        // Declared first and so destroyed last of the members, after the components that draw with
        // it.
        Look look;
        const InterfacePngs& images;
        juce::Viewport bankViewport;
        std::unique_ptr<Panel> bankGrid;
        // Owns all the controls and panels made by the helpers, at whatever depth they sit; the
        // viewport and bankGrid are held separately.
        juce::OwnedArray<juce::Component> widgets;
    };
};
} // namespace mivo::bench
