// Orvandel Lumivex: the product's interface.
//
// Top row: the bank grid, the sample-map display with the waveform and the sample range, the
// master faders with their meters and the preset bar. Below: the nine effect slots in a 3 x 3
// grid, each with its effect selector, its bypass and the knobs of the loaded effect.
//
// The modules' own states (the sampler's map, each slot's effect, bypass and parameters) travel
// in user presets and in the host's state; the widgets that show them are not saved but follow
// the modules after every restore; the bank follows the map. Saved is the sample range.

Content.makeFrontInterface(1000, 680);

const var WIDTH = 1000;
const var HEIGHT = 680;
const var NUM_SLOTS = 9;
const var NUM_SLOT_KNOBS = 5;

// Colours ----------------------------------------------------------------------------------------

const var C_TEXT = 0xFFE8E4DA;
const var C_DIM = 0xFF8F8A80;
const var C_ACCENT = 0xFFE0A040;
const var C_ACCENT_DARK = 0xFF7A5420;
const var C_PANEL = 0xFF23211E;
const var C_EDGE = 0xFF3A3733;
const var C_SHADE = 0x66000000;

// Modules ----------------------------------------------------------------------------------------

const var Sampler1 = Synth.getChildSynth("Sampler").asSampler();
const var MasterGain = Synth.getEffect("Master Gain");

const var slotHandles = [];
const var slotEffects = [];

for (i = 0; i < NUM_SLOTS; i++)
{
    slotHandles.push(Synth.getSlotFX("HardcodedMasterFX" + (i + 1)));
    slotEffects.push(Synth.getEffect("HardcodedMasterFX" + (i + 1)));
}

const var effectList = slotHandles[0].getModuleList();
const var Expansions = Engine.createExpansionHandler();

// Look and feel ----------------------------------------------------------------------------------
// Eleven local looks, no global one: each group of widgets carries its own.

inline function drawBox(g, area, fill, edge, radius)
{
    g.setColour(fill);
    g.fillRoundedRectangle(area, radius);
    g.setColour(edge);
    g.drawRoundedRectangle(area, radius, 1.0);
}

inline function drawArcKnob(g, obj, colour, thickness)
{
    local a = obj.area;
    local size = Math.min(a[2], a[3] - 14);
    local k = [a[0] + (a[2] - size) / 2 + thickness, a[1] + thickness, size - 2 * thickness, size - 2 * thickness];
    local start = -2.4;
    local end = start + 4.8 * obj.valueNormalized;

    g.setColour(C_SHADE);
    g.fillEllipse(k);
    g.setColour(C_EDGE);
    g.drawEllipse(k, 1.0);

    // A path is stretched from its own bounds onto the area: the two corners give every arc the
    // bounds of the whole circle, so a part of it keeps its place on the ring.
    local track = Content.createPath();
    track.startNewSubPath(0.0, 0.0);
    track.startNewSubPath(1.0, 1.0);
    track.addArc([0.0, 0.0, 1.0, 1.0], start, start + 4.8);
    g.setColour(0x33FFFFFF);
    g.drawPath(track, k, thickness);

    if (obj.valueNormalized > 0.0)
    {
        local arc = Content.createPath();
        arc.startNewSubPath(0.0, 0.0);
        arc.startNewSubPath(1.0, 1.0);
        arc.addArc([0.0, 0.0, 1.0, 1.0], start, end);
        g.setColour(obj.hover ? Colours.withAlpha(colour, 1.0) : Colours.withAlpha(colour, 0.85));
        g.drawPath(arc, k, thickness);
    }

    g.setColour(obj.enabled ? C_TEXT : C_DIM);
    g.setFont("Oxygen", 11.0);
    g.drawAlignedText(obj.clicked ? obj.valueAsText : obj.text, [a[0], a[1] + a[3] - 14, a[2], 14], "centred");
}

inline function drawComboFace(g, obj, fill, arrow)
{
    local a = obj.area;
    drawBox(g, [a[0] + 0.5, a[1] + 0.5, a[2] - 1, a[3] - 1], obj.hover ? Colours.withAlpha(fill, 1.0) : fill, C_EDGE, 4.0);
    g.setColour(obj.enabled ? C_TEXT : C_DIM);
    g.setFont("Oxygen", 13.0);
    g.drawAlignedText(obj.text, [a[0] + 8, a[1], a[2] - 28, a[3]], "left");
    g.setColour(arrow);
    g.fillTriangle([a[0] + a[2] - 18, a[1] + a[3] / 2 - 3, 10, 6], Math.PI);
}

inline function drawMenuBackground(g, obj, fill)
{
    g.fillAll(fill);
    g.setColour(C_EDGE);
    g.drawRect([0, 0, obj.width, obj.height], 1.0);
}

inline function drawMenuItem(g, obj, highlight)
{
    local a = obj.area;

    if (obj.isSeparator)
    {
        g.setColour(C_EDGE);
        g.fillRect([a[0] + 6, a[1] + a[3] / 2, a[2] - 12, 1]);
        return;
    }

    if (obj.isHighlighted)
    {
        g.setColour(highlight);
        g.fillRect(a);
    }

    g.setColour(obj.isTicked ? C_ACCENT : (obj.isActive ? C_TEXT : C_DIM));
    g.setFont(obj.isTicked ? "Oxygen Bold" : "Oxygen", 13.0);
    g.drawAlignedText(obj.text, [a[0] + 12, a[1], a[2] - 16, a[3]], "left");
}

// 1-3: combo boxes; the map and slot looks also draw their popup menus.
const var lafMapCombo = Content.createLocalLookAndFeel();
lafMapCombo.registerFunction("drawComboBox", function(g, obj) { drawComboFace(g, obj, 0xFF2C2A26, C_ACCENT); });
lafMapCombo.registerFunction("drawPopupMenuBackground", function(g, obj) { drawMenuBackground(g, obj, 0xFF1E1C1A); });
lafMapCombo.registerFunction("drawPopupMenuItem", function(g, obj) { drawMenuItem(g, obj, C_ACCENT_DARK); });

const var lafSlotCombo = Content.createLocalLookAndFeel();
lafSlotCombo.registerFunction("drawComboBox", function(g, obj) { drawComboFace(g, obj, 0xFF282622, C_TEXT); });
lafSlotCombo.registerFunction("drawPopupMenuBackground", function(g, obj) { drawMenuBackground(g, obj, 0xFF22201D); });
lafSlotCombo.registerFunction("drawPopupMenuItem", function(g, obj) { drawMenuItem(g, obj, 0xFF4A463F); });

const var lafZoomCombo = Content.createLocalLookAndFeel();
lafZoomCombo.registerFunction("drawComboBox", function(g, obj) { drawComboFace(g, obj, 0xFF302D29, C_DIM); });

// 4-7: knobs and faders.
const var lafSlotKnob = Content.createLocalLookAndFeel();
lafSlotKnob.registerFunction("drawRotarySlider", function(g, obj) { drawArcKnob(g, obj, C_ACCENT, 3.0); });

const var lafStartKnob = Content.createLocalLookAndFeel();
lafStartKnob.registerFunction("drawRotarySlider", function(g, obj) { drawArcKnob(g, obj, 0xFF60C0A0, 4.0); });

const var lafEndKnob = Content.createLocalLookAndFeel();
lafEndKnob.registerFunction("drawRotarySlider", function(g, obj) { drawArcKnob(g, obj, 0xFFC06060, 4.0); });

const var lafFader = Content.createLocalLookAndFeel();
lafFader.registerFunction("drawLinearSlider", function(g, obj)
{
    var a = obj.area;
    var cx = a[0] + a[2] / 2;
    var travel = a[3] - 30;
    var y = a[1] + 15 + travel * (1.0 - obj.valueNormalized);

    g.setColour(C_SHADE);
    g.fillRoundedRectangle([cx - 3, a[1] + 15, 6, travel], 3.0);
    g.setColour(C_ACCENT);
    g.fillRoundedRectangle([cx - 3, y, 6, a[1] + 15 + travel - y], 3.0);
    drawBox(g, [a[0] + 2, y - 6, a[2] - 4, 12], obj.hover ? 0xFFD8D2C6 : 0xFFB8B2A6, 0xFF000000, 2.0);
    g.setColour(C_TEXT);
    g.setFont("Oxygen", 10.0);
    g.drawAlignedText(obj.clicked ? obj.valueAsText : obj.text, [a[0] - 10, a[1] + a[3] - 12, a[2] + 20, 12], "centred");
});

// 8: the preset browser tiles. The browser's own menu and the zoom box on its page draw as the
// slot menus do: one look for every popup.
const var lafBrowser = Content.createLocalLookAndFeel();
lafBrowser.registerFunction("drawPopupMenuBackground", function(g, obj) { drawMenuBackground(g, obj, 0xFF22201D); });
lafBrowser.registerFunction("drawPopupMenuItem", function(g, obj) { drawMenuItem(g, obj, 0xFF4A463F); });
lafZoomCombo.registerFunction("drawPopupMenuBackground", function(g, obj) { drawMenuBackground(g, obj, 0xFF22201D); });
lafZoomCombo.registerFunction("drawPopupMenuItem", function(g, obj) { drawMenuItem(g, obj, 0xFF4A463F); });
lafBrowser.registerFunction("drawScrollbar", function(g, obj)
{
    g.setColour(0x22FFFFFF);
    g.fillRoundedRectangle(obj.area, 3.0);
    g.setColour(obj.over || obj.down ? C_ACCENT : 0x88FFFFFF);
    g.fillRoundedRectangle(obj.handle, 3.0);
});
lafBrowser.registerFunction("drawPresetBrowserBackground", function(g, obj)
{
    g.setColour(0xEE1A1917);
    g.fillRect(obj.area);
});
lafBrowser.registerFunction("drawPresetBrowserListItem", function(g, obj)
{
    if (obj.selected)
    {
        g.setColour(C_ACCENT_DARK);
        g.fillRoundedRectangle(obj.area, 3.0);
    }

    g.setColour(C_TEXT);
    g.setFont("Oxygen", 14.0);
    g.drawAlignedText(obj.text, [obj.area[0] + 10, obj.area[1], obj.area[2] - 20, obj.area[3]], "left");
});

// 9: the scrolling bank grid.
const var lafGrid = Content.createLocalLookAndFeel();
lafGrid.registerFunction("drawScrollbar", function(g, obj)
{
    g.setColour(0x18FFFFFF);
    g.fillRoundedRectangle(obj.area, 2.0);
    g.setColour(obj.down ? C_ACCENT : 0x66E0A040);
    g.fillRoundedRectangle(obj.handle, 2.0);
});

// 10: the waveform.
const var lafWaveform = Content.createLocalLookAndFeel();
lafWaveform.registerFunction("drawThumbnailBackground", function(g, obj)
{
    g.setColour(0xFF15140F);
    g.fillRoundedRectangle(obj.area, 4.0);
});
lafWaveform.registerFunction("drawThumbnailPath", function(g, obj)
{
    g.setColour(0xCCE0A040);
    g.fillPath(obj.path, obj.area);
});
lafWaveform.registerFunction("drawThumbnailRange", function(g, obj)
{
    g.setColour(0x22FFFFFF);
    g.fillRect(obj.area);
    g.setColour(C_ACCENT);
    g.drawRect(obj.area, 1.0);
});
lafWaveform.registerFunction("drawThumbnailRuler", function(g, obj)
{
    g.setColour(0xAAFFFFFF);
    g.fillRect([obj.xPosition, obj.area[1], 1, obj.area[3]]);
});

// 11: buttons. The panels behind them draw their images; the look adds state and text.
const var lafButton = Content.createLocalLookAndFeel();
lafButton.registerFunction("drawToggleButton", function(g, obj)
{
    var a = obj.area;

    if (obj.over)
    {
        g.setColour(0x22FFFFFF);
        g.fillRoundedRectangle(a, 4.0);
    }

    if (obj.value || obj.down)
    {
        g.setColour(obj.down ? 0x55E0A040 : 0x33E0A040);
        g.fillRoundedRectangle(a, 4.0);
    }

    if (obj.text.length > 0)
    {
        g.setColour(obj.enabled ? C_TEXT : C_DIM);
        g.setFont("Oxygen Bold", 11.0);
        g.drawAlignedText(obj.text, a, "centred");
    }
});

// An action named by its text alone shows its face at rest too: without it, it reads as a label.
const var lafTextButton = Content.createLocalLookAndFeel();
lafTextButton.registerFunction("drawToggleButton", function(g, obj)
{
    var a = obj.area;

    g.setColour(obj.down ? 0x55E0A040 : (obj.over ? 0x33FFFFFF : 0x1AFFFFFF));
    g.fillRoundedRectangle(a, 4.0);
    g.setColour(0x55FFFFFF);
    g.drawRoundedRectangle([a[0] + 0.5, a[1] + 0.5, a[2] - 1.0, a[3] - 1.0], 4.0, 1.0);
    g.setColour(obj.enabled ? C_TEXT : C_DIM);
    g.setFont("Oxygen Bold", 11.0);
    g.drawAlignedText(obj.text, a, "centred");
});

// Panels draw their text in the default font: naming a font makes its typeface at once, and an
// instance that no editor shows must not pay for that. The looks above draw only on screen.

// Building blocks --------------------------------------------------------------------------------

// Sizes go in with the position, in one call: it writes the bounds as a set of each would, and
// only a panel that plays an animation does more with them.

// A panel is neither saved nor takes callbacks unless it says so.
inline function addPanel(name, x, y, w, h)
{
    local p = Content.addPanel(name, x, y);
    p.setPosition(x, y, w, h);
    return p;
}

inline function addButton(name, text, x, y, w, h)
{
    local b = Content.addButton(name, x, y);
    b.setPosition(x, y, w, h);
    b.set("text", text);
    b.set("saveInPreset", false);
    b.set("isMomentary", true);
    b.setLocalLookAndFeel(lafButton);
    return b;
}

inline function addKnob(name, text, x, y, width, size, laf)
{
    local k = Content.addKnob(name, x, y);
    k.setPosition(x, y, width, size + 14);
    k.set("text", text);
    k.set("showValuePopup", "Above");
    k.setLocalLookAndFeel(laf);
    return k;
}

// Background -------------------------------------------------------------------------------------

const var Background = addPanel("Background", 0, 0, WIDTH, HEIGHT);
Background.loadImage("{PROJECT_FOLDER}Background.png", "background");
Background.loadImage("{PROJECT_FOLDER}PanelFooter.png", "footer");
Background.loadImage("{PROJECT_FOLDER}Logo.png", "logo");
Background.setPaintRoutine(function(g)
{
    g.drawImage("background", [0, 0, WIDTH, 640], 0, 0);
    g.drawImage("footer", [0, 640, WIDTH, 40], 0, 0);
    g.drawImage("logo", [20, 10, 270, 60], 0, 0);

    g.setColour(C_DIM);
    g.drawAlignedText("BANKS", [20, 78, 230, 16], "left");
    g.drawAlignedText("SAMPLE MAP", [270, 78, 300, 16], "left");
    g.drawAlignedText("MASTER", [760, 78, 220, 16], "left");
    g.drawAlignedText("EFFECTS", [20, 272, 300, 16], "left");
    g.drawAlignedText("Orvandel Lumivex " + Engine.getVersion(), [20, 640, 300, 40], "left");
});

// Footer: the voice count on the horizontal strip.
const var VoiceDisplay = addPanel("VoiceDisplay", 800, 650, 180, 20);
VoiceDisplay.loadImage("{PROJECT_FOLDER}SliderHorizontal.png", "strip");
VoiceDisplay.data.voices = 0;
VoiceDisplay.setPaintRoutine(function(g)
{
    var frame = Math.round(Math.min(1.0, this.data.voices / 32.0) * 127);
    g.drawImage("strip", [0, 0, 160, 20], 0, frame * 20);
    g.setColour(C_DIM);
    g.drawAlignedText("" + this.data.voices, [162, 0, 18, 20], "right");
});
VoiceDisplay.setTimerCallback(function()
{
    var n = Engine.getNumVoices();

    if (n != this.data.voices)
    {
        this.data.voices = n;
        this.repaint();
    }
});
VoiceDisplay.startTimer(250);

// Banks: a grid of expansion tiles in a scrolling viewport ---------------------------------------

const var BANK_TILE_W = 104;
const var BANK_TILE_H = 44;
const var BANK_COLUMNS = 2;

const var BankViewport = Content.addViewport("BankViewport", 20, 96);
BankViewport.setPosition(20, 96, 230, 140);
BankViewport.set("scrollBarThickness", 8);
BankViewport.set("saveInPreset", false);
BankViewport.setLocalLookAndFeel(lafGrid);

// The grid's value is the name of the chosen bank (0 or "" outside expansion mode).
const var BankGrid = addPanel("BankGrid", 0, 0, 216, BANK_TILE_H);
BankGrid.set("parentComponent", "BankViewport");
BankGrid.set("allowCallbacks", "Clicks & Hover");
BankGrid.data.names = [];
BankGrid.data.current = "";
BankGrid.data.hover = -1;

BankGrid.setPaintRoutine(function(g)
{
    var names = this.data.names;

    if (names.length == 0)
    {
        g.setColour(C_DIM);
        g.drawAlignedText("No banks installed", [0, 0, this.getWidth(), BANK_TILE_H], "centred");
        return;
    }

    for (i = 0; i < names.length; i++)
    {
        var a = [(i % BANK_COLUMNS) * (BANK_TILE_W + 4) + 2, Math.floor(i / BANK_COLUMNS) * (BANK_TILE_H + 4) + 2,
                   BANK_TILE_W, BANK_TILE_H];
        var current = names[i] == this.data.current;
        drawBox(g, a, current ? C_ACCENT_DARK : (i == this.data.hover ? 0xFF3A3632 : C_PANEL), current ? C_ACCENT : C_EDGE, 4.0);
        g.setColour(current ? C_TEXT : C_DIM);
        g.drawFittedText(names[i], [a[0] + 4, a[1] + 2, a[2] - 8, a[3] - 4], "centred", 2, 0.8);
    }
});

inline function bankIndexAt(x, y)
{
    local column = Math.floor(x / (BANK_TILE_W + 4));
    local row = Math.floor(y / (BANK_TILE_H + 4));
    local index = row * BANK_COLUMNS + column;

    if (column >= BANK_COLUMNS || index >= BankGrid.data.names.length)
        return -1;

    return index;
}

BankGrid.setMouseCallback(function(event)
{
    var index = bankIndexAt(event.x, event.y);

    if (event.clicked && index >= 0)
    {
        this.setValue(this.data.names[index]);
        this.changed();
    }

    if (index != this.data.hover)
    {
        this.data.hover = index;
        this.repaint();
    }
});

const var RefreshBanks = addButton("RefreshBanks", "RESCAN", 170, 240, 80, 20);
RefreshBanks.setLocalLookAndFeel(lafTextButton);

inline function currentBankName()
{
    local e = Expansions.getCurrentExpansion();
    return e ? e.getProperties().Name : "";
}

// The installed banks in the grid, the current one marked.
inline function showBanks()
{
    local names = [];
    local list = Expansions.getExpansionList();

    for (i = 0; i < list.length; i++)
        names.push(list[i].getProperties().Name);

    BankGrid.data.names = names;
    BankGrid.data.current = currentBankName();
    BankGrid.set("height", Math.max(1, Math.ceil(names.length / BANK_COLUMNS)) * (BANK_TILE_H + 4));
    BankGrid.repaint();
}

inline function bankHasMap(expansion, mapName)
{
    local maps = expansion.getSampleMapList();

    for (j = 0; j < maps.length; j++)
        if (shortMapName(maps[j]) == mapName)
            return true;

    return false;
}

// The bank that holds the loaded map (the sampler names it without its bank): the current one
// when it does, else the first that does; "" when none does.
inline function bankOfCurrentMap()
{
    local mapName = Sampler1.getCurrentSampleMapId();
    local current = Expansions.getCurrentExpansion();

    if (mapName == "")
        return "";

    if (current && bankHasMap(current, mapName))
        return current.getProperties().Name;

    local list = Expansions.getExpansionList();

    for (i = 0; i < list.length; i++)
        if (bankHasMap(list[i], mapName))
            return list[i].getProperties().Name;

    return "";
}

// The map that plays with its bank ("{EXP::bank}name"; "" for none). The sampler names it without
// its bank and two banks may hold the same name: a map chosen in the box is known with its bank,
// one that came another road (a preset, a host's state) gets the bank that holds its name.
reg playingMap = "";
reg lastShownMap = "";

// The map chosen in the box with its bank, saved with presets and host states (the sampler's
// state names the map alone): a restore takes the bank from here when the map is the one named.
const var MapOrigin = addPanel("MapOrigin", 0, 0, 1, 1);
MapOrigin.set("visible", false);
MapOrigin.set("saveInPreset", true);
MapOrigin.setPaintRoutine(function(g) { g.fillAll(0x00000000); });
reg restoredMap = "";

inline function bankOfMapId(id)
{
    return id.indexOf("{EXP::") == 0 && id.indexOf("}") > 0 ? id.substring(6, id.indexOf("}")) : "";
}

inline function followPlayingMap()
{
    local mapName = Sampler1.getCurrentSampleMapId();

    if (shortMapName(playingMap) != mapName)
    {
        if (restoredMap != "" && shortMapName(restoredMap) == mapName)
            playingMap = restoredMap;
        else
        {
            local bank = bankOfCurrentMap();
            playingMap = bank != "" ? "{EXP::" + bank + "}" + mapName : mapName;
        }
    }
}

// A preset brings its map back, and the map its bank.
inline function showBankOfCurrentMap()
{
    followPlayingMap();

    if (playingMap == lastShownMap)
        return;

    lastShownMap = playingMap;
    local bank = bankOfMapId(playingMap);

    if (bank != "" && bank != currentBankName() && Expansions.setCurrentExpansion(bank))
    {
        showBanks();
        showMapsOfCurrentBank();
    }

    showCurrentMap();
}

inline function showMapsOfCurrentBank()
{
    local e = Expansions.getCurrentExpansion();
    fillMapSelector(e ? e.getSampleMapList() : []);
}

inline function onBankGrid(component, value)
{
    // Compared as text: a stored 0 means no bank, and a number equals any text it converts from.
    local name = "" + value;

    if (BankGrid.data.names.indexOf(name) < 0)
        name = "";

    if (name != currentBankName())
        Expansions.setCurrentExpansion(name);

    BankGrid.data.current = currentBankName();
    BankGrid.repaint();
    showMapsOfCurrentBank();
}

BankGrid.setControlCallback(onBankGrid);

// With no bank open the first one opens, so the map selector lists maps at once.
inline function openFirstBankWhenNoneIsOpen()
{
    if (currentBankName() == "" && BankGrid.data.names.length > 0 && Expansions.setCurrentExpansion(BankGrid.data.names[0]))
        showBanks();
}

inline function onRefreshBanks(component, value)
{
    if (value)
    {
        Expansions.refreshExpansions();
        showBanks();
        openFirstBankWhenNoneIsOpen();
        showMapsOfCurrentBank();
    }
}

RefreshBanks.setControlCallback(onRefreshBanks);

Expansions.setExpansionCallback(function(expansion)
{
    showBanks();
    showMapsOfCurrentBank();
});

// Sample map: selector, waveform, sample range ---------------------------------------------------

const var MapDisplay = addPanel("MapDisplay", 262, 92, 480, 176);
MapDisplay.loadImage("{PROJECT_FOLDER}PanelDisplay.png", "display");
MapDisplay.loadImage("{PROJECT_FOLDER}ComboBox.png", "combo");
MapDisplay.loadImage("{PROJECT_FOLDER}ButtonPower.png", "power");
MapDisplay.setPaintRoutine(function(g)
{
    g.drawImage("display", [0, 0, this.getWidth(), this.getHeight()], 0, 0);
    g.drawImage("combo", [8, 4, 300, 28], 0, 0);
    g.drawImage("power", [334, 112, 28, 28], 0, LoopButton.getValue() ? 32 : 0);
});

const var SampleMapSelector = Content.addComboBox("SampleMapSelector", 270, 96);
SampleMapSelector.setPosition(270, 96, 300, 28);
SampleMapSelector.set("text", "Choose a sample map");
SampleMapSelector.set("saveInPreset", false);
SampleMapSelector.setLocalLookAndFeel(lafMapCombo);

const var SampleWaveform = Content.addAudioWaveform("SampleWaveform", 270, 130);
SampleWaveform.setPosition(270, 130, 310, 130);
SampleWaveform.set("processorId", "Sampler");
SampleWaveform.set("saveInPreset", false);
SampleWaveform.setLocalLookAndFeel(lafWaveform);

const var SampleStartKnob = addKnob("SampleStartKnob", "Start", 588, 96, 64, 64, lafStartKnob);
// The range is a part of each sample: it reads in percent of the sample's length, on the knob and
// in the host. The mode keeps the knob's range, 0 to 1 in steps of 0.01.
SampleStartKnob.set("mode", "NormalizedPercentage");
// Its default value is a slider's, 0.
SampleStartKnob.set("isPluginParameter", true);
SampleStartKnob.set("pluginParameterName", "Sample Start");
SampleStartKnob.setValue(0.0);

const var SampleEndKnob = addKnob("SampleEndKnob", "End", 666, 96, 64, 64, lafEndKnob);
SampleEndKnob.set("mode", "NormalizedPercentage");
SampleEndKnob.set("defaultValue", 1.0);
SampleEndKnob.set("isPluginParameter", true);
SampleEndKnob.set("pluginParameterName", "Sample End");
SampleEndKnob.setValue(1.0);

// It spans its state icon, which the display draws at its left end: a click on the icon loops.
const var LoopButton = Content.addButton("LoopButton", 596, 204);
LoopButton.setPosition(596, 204, 102, 28);
LoopButton.set("text", "LOOP");
LoopButton.set("isPluginParameter", true);
LoopButton.set("pluginParameterName", "Sample Loop");
LoopButton.setLocalLookAndFeel(lafButton);

// The full ids of the maps the selector lists, in its order.
reg mapIds = [];

inline function shortMapName(id)
{
    return id.indexOf("}") >= 0 ? id.substring(id.indexOf("}") + 1, id.length) : id;
}

// Listed by name: a bank gives its maps in the order of its files. The ids of one bank share
// their prefix, so they sort as their names do.
inline function fillMapSelector(ids)
{
    local names = [];
    mapIds = [];

    for (i = 0; i < ids.length; i++)
        mapIds.push(ids[i]);

    mapIds.sortNatural();

    for (i = 0; i < mapIds.length; i++)
        names.push(shortMapName(mapIds[i]));

    SampleMapSelector.set("items", names.join("\n"));

    showCurrentMap();
}

// What the sounds were last given, and the map they belong to: a restore calls all three range
// callbacks, and a range the sounds already have needs no second walk over them.
reg rangeWritten = false;
reg writtenMap = "";
reg writtenStart = 0.0;
reg writtenEnd = 1.0;
reg writtenLoop = 0;

// Start and end are fractions of each sample; the loop spans the played range.
inline function writeSampleRange()
{
    local start = Math.min(SampleStartKnob.getValue(), SampleEndKnob.getValue() - 0.01);
    local end = Math.max(SampleEndKnob.getValue(), start + 0.01);
    local sounds = Sampler1.createSelection(".*");

    for (n = 0; n < sounds.length; n++)
    {
        local s = sounds[n];
        local length = s.getRange(s.SampleEnd)[1];
        local first = Math.round(length * Math.max(0.0, start));
        local last = Math.round(length * Math.min(1.0, end));
        local loop = LoopButton.getValue() ? 1 : 0;

        // Unchanged sounds are left alone: a change reloads the sound's preloaded start.
        if (s.get(s.SampleStart) != first || s.get(s.SampleEnd) != last || s.get(s.LoopEnabled) != loop)
        {
            // Each position is kept inside the others as they are when it is set: a range moves
            // from the side it moves away from, so that the same knobs give the same range
            // whatever they showed before. The loop spans the range without a crossfade.
            if (first > s.get(s.SampleEnd))
            {
                s.set(s.SampleEnd, last);
                s.set(s.SampleStart, first);
            }
            else
            {
                s.set(s.SampleStart, first);
                s.set(s.SampleEnd, last);
            }

            s.set(s.LoopXFade, 0);

            if (first > s.get(s.LoopEnd))
            {
                s.set(s.LoopEnd, last);
                s.set(s.LoopStart, first);
            }
            else
            {
                s.set(s.LoopStart, first);
                s.set(s.LoopEnd, last);
            }

            s.set(s.LoopEnabled, loop);
        }
    }

    rangeWritten = true;
    writtenMap = Sampler1.getCurrentSampleMapId();
    writtenStart = SampleStartKnob.getValue();
    writtenEnd = SampleEndKnob.getValue();
    writtenLoop = LoopButton.getValue();
    MapDisplay.repaint();
}

// Newly loaded sounds always get the range (writeSampleRange); the knobs give it when it changed:
// the callback of the start, the end and the loop.
inline function onSampleRange(component, value)
{
    if (rangeWritten && writtenMap == Sampler1.getCurrentSampleMapId() && writtenStart == SampleStartKnob.getValue()
        && writtenEnd == SampleEndKnob.getValue() && writtenLoop == LoopButton.getValue())
        return;

    writeSampleRange();
}

// The box ticks the map that plays only in its own bank's list: another bank's map, of the same
// name or not, plays on until one of the listed maps is chosen, and the box names it meanwhile.
inline function showCurrentMap()
{
    followPlayingMap();
    local mapName = shortMapName(playingMap);
    local index = -1;
    local shown = "Choose a sample map";

    for (i = 0; i < mapIds.length; i++)
        if (mapIds[i] == playingMap)
            index = i;

    if (index < 0 && mapName != "")
    {
        local bank = bankOfMapId(playingMap);

        if (bank != "")
            shown = mapName + " (" + bank + ")";
    }

    if (SampleMapSelector.get("text") != shown)
        SampleMapSelector.set("text", shown);

    if (SampleMapSelector.getValue() != index + 1)
        SampleMapSelector.setValue(index + 1);
}

inline function onSampleMapSelector(component, value)
{
    local index = value - 1;

    if (index >= 0 && index < mapIds.length)
    {
        playingMap = mapIds[index];
        restoredMap = "";
        MapOrigin.setValue({ "map": playingMap }); // an object: a stored text is no value
        Sampler1.loadSampleMap(mapIds[index]);
    }

    writeSampleRange();
}

SampleMapSelector.setControlCallback(onSampleMapSelector);

// A map that finished loading gets the sample range and shows in the selector.
MapDisplay.setLoadingCallback(function(isPreloading)
{
    if (!isPreloading)
    {
        showBankOfCurrentMap();
        showCurrentMap();
        writeSampleRange();
    }
});

SampleStartKnob.setControlCallback(onSampleRange);
SampleEndKnob.setControlCallback(onSampleRange);
LoopButton.setControlCallback(onSampleRange);

// Master: gain and width faders, level meters ----------------------------------------------------

// The faders draw their own track and handle on the panel's shade.
const var MasterPanel = addPanel("MasterPanel", 752, 92, 228, 176);
MasterPanel.setPaintRoutine(function(g)
{
    g.setColour(0x33000000);
    g.fillRoundedRectangle([0, 0, this.getWidth(), this.getHeight()], 6.0);
});

inline function addFader(name, text, x, min, max, defaultValue, suffix)
{
    local f = Content.addKnob(name, x, 96);
    f.setPosition(x, 96, 40, 168);
    f.set("style", "Vertical");
    f.set("text", text);
    f.set("min", min);
    f.set("max", max);
    f.set("defaultValue", defaultValue);
    f.set("suffix", suffix);
    // No popup: beside the fader it would cover the range knob's name or the other fader; a held
    // fader writes its value in place of its name.
    f.set("showValuePopup", "No");
    f.set("showTextBox", false);
    // Saved, as a slider is unless it says otherwise: the master gain has child chains, so its
    // state cannot travel as a module state; the faders' values do, and their callback sets the
    // module again.
    f.setValue(defaultValue);
    f.setLocalLookAndFeel(lafFader);
    return f;
}

const var GAIN = MasterGain.getAttributeIndex("Gain");
const var STEREO_WIDTH = MasterGain.getAttributeIndex("Width");
const var MasterGainFader = addFader("MasterGainFader", "Gain", 756, -60.0, 12.0, MasterGain.getAttribute(GAIN), " dB");
MasterGainFader.set("middlePosition", -12.0);
MasterGainFader.set("isPluginParameter", true);
MasterGainFader.set("pluginParameterName", "Master Gain");
const var MasterWidthFader = addFader("MasterWidthFader", "Width", 812, 0.0, 200.0, MasterGain.getAttribute(STEREO_WIDTH), "%");
MasterWidthFader.set("stepSize", 1.0);
MasterWidthFader.set("isPluginParameter", true);
MasterWidthFader.set("pluginParameterName", "Master Width");

inline function onMasterFader(component, value)
{
    local index = component == MasterGainFader ? GAIN : STEREO_WIDTH;

    // A preset or host state restores both faders: the one that did not move sets nothing.
    if (MasterGain.getAttribute(index) != value)
        MasterGain.setAttribute(index, value);
}

MasterGainFader.setControlCallback(onMasterFader);
MasterWidthFader.setControlCallback(onMasterFader);

// A meter holds the decaying peak of its channel as its value, 0 at rest.
const var METER_H = 160;

inline function addMeter(name, x, left)
{
    // At the images' own size: a meter repaints twenty times a second and a blit is cheapest.
    // Inside the master panel, eight pixels from its top and bottom.
    local m = addPanel(name, x, 100, 12, METER_H);
    m.loadImage("{PROJECT_FOLDER}MeterBackground.png", "back");
    m.loadImage("{PROJECT_FOLDER}MeterFill.png", "fill");
    m.data.left = left;
    m.setValue(0.0);
    m.setPaintRoutine(function(g)
    {
        var top = Math.round(METER_H * (1.0 - Math.min(1.0, Math.pow(this.getValue(), 0.5))));
        g.drawImage("back", [0, 0, 12, METER_H], 0, 0);

        // The fill's rows below the level, where they are.
        if (top < METER_H)
            g.drawImage("fill", [0, top, 12, METER_H - top], 0, top);
    });
    m.setTimerCallback(function()
    {
        var peak = MasterGain.getCurrentLevel(this.data.left);
        var shown = Math.max(peak, this.getValue() * 0.7);

        if (shown < 0.001)
            shown = 0.0;

        if (shown != this.getValue())
        {
            this.setValue(shown);
            this.repaint();
        }
    });
    m.startTimer(50);
    return m;
}

const var MeterLeft = addMeter("MeterLeft", 902, true);
const var MeterRight = addMeter("MeterRight", 922, false);

// Effect slots -----------------------------------------------------------------------------------

// Three rows of slots end above the footer at 640.
const var SLOT_W = 316;
const var SLOT_H = 108;
const var KNOB_SIZE = 48;
const var KNOB_W = 56;
const var KNOB_GAP = 2;
const var ICON_SIZE = 64;

// The knobs share the row left of the effect's icon.
const var KNOB_ROW_X = 8;
const var KNOB_ROW_W = SLOT_W - ICON_SIZE - 6 - KNOB_ROW_X - 4;

const var slotPanels = [];
const var slotSelectors = [];

// Per slot: the effect its knobs show, how many of them show and the effect's parameter each
// shown knob controls, and what its selector and bypass show. Kept here, not asked of the panels
// and widgets, as every restore reads them for all nine slots. Each starts as a slot does: no
// effect, no knobs, the selector at " - ", no bypass.
const var slotShownEffects = ["", "", "", "", "", "", "", "", ""];
const var slotNumKnobs = [0, 0, 0, 0, 0, 0, 0, 0, 0];
const var slotKnobParameters = [[], [], [], [], [], [], [], [], []];
const var slotShownSelections = [1, 1, 1, 1, 1, 1, 1, 1, 1];
const var slotShownBypasses = [0, 0, 0, 0, 0, 0, 0, 0, 0];
const var slotBypasses = [];
const var slotKnobs = [];

// Per slot and shown knob: the parameter's properties where its value shows in units of its own,
// else 0; and whether the parameter is a switch.
const var slotKnobUnits = [[], [], [], [], [], [], [], [], []];
const var slotKnobSwitches = [[], [], [], [], [], [], [], [], []];

// A 0..1 parameter behind a skewed map (a cutoff) is a knob in the units it maps to: the knob's
// range has the map's skew, so the host's 0..1 of the knob is the parameter's value.
inline function unitsOf(p)
{
    return isDefined(p.shownMin) ? p : 0;
}

inline function knobValueOf(units, value)
{
    if (units == 0)
        return value;

    return units.shownMin + (units.shownMax - units.shownMin) * Math.pow(Math.range(value, 0.0, 1.0), 1.0 / units.shownSkew);
}

inline function parameterValueOf(units, value)
{
    if (units == 0)
        return value;

    return Math.pow(Math.range((value - units.shownMin) / (units.shownMax - units.shownMin), 0.0, 1.0), units.shownSkew);
}

// An on/off parameter is a switch: its knob hides and the slot draws a power switch with its name
// in the knob's place, which a click turns; the host reads it "On" or "Off".
inline function isSwitchParameter(p)
{
    return isDefined(p.mode) && p.mode == "Discrete" && p.min == 0 && p.max == 1;
}

// The switch of the slot's knob k, where the slot draws it: the knob's own area.
inline function switchArea(index, k)
{
    local knob = slotKnobs[index][k];
    return [knob.get("x"), knob.get("y"), knob.get("width"), knob.get("height")];
}

inline function currentEffectName(index)
{
    local id = slotHandles[index].getCurrentEffectId();
    return effectList.indexOf(id) >= 0 ? id : "";
}

// A slot knob's host parameter: the slot and the effect's parameter, or the slot and the knob's
// place while it shows nothing.
inline function slotKnobName(index, k, text)
{
    return "Slot " + (index + 1) + " " + (text == "" ? "Knob " + (k + 1) : text);
}

// The selector's items: the same for every slot.
const var selectorItems = " - \n" + effectList.join("\n");

// What every slot's selector, bypass and knobs share, set in one go each: a slot makes seven
// controls with every instance. Each group follows the set it comes after in the order the
// control takes its properties, so they stand in its tree as if set one by one. In one list:
// the selector's, the bypass's, then the knobs' look and their state. A slot knob shows no value
// popup: above it would cover the slot's effect, below the next slot's, beside it the next knob;
// a held knob writes its value in place of its name.
const var SLOT_PROPERTIES = [{ "width": 170, "height": 26, "items": selectorItems, "saveInPreset": false },
                             { "width": 24, "height": 24, "text": "", "saveInPreset": false, "isPluginParameter": true },
                             { "width": KNOB_W, "height": KNOB_SIZE + 14, "text": "", "showValuePopup": "No" },
                             { "visible": false, "saveInPreset": false, "isPluginParameter": true }];

// A slot loads an effect's icon, under the effect's name, when it first shows that effect: most
// slots of an instance never show most effects.
inline function loadSlotIcon(index, name)
{
    if (name != "" && !slotPanels[index].isImageLoaded(name))
        slotPanels[index].loadImage("{PROJECT_FOLDER}Icon" + name + ".png", name);
}

inline function createSlot(i)
{
    local slot = "Slot" + (i + 1);
    local panelName = slot + "Panel";
    // Its place in the 3 x 3 grid, reckoned here: nothing else asks for it.
    local p = addPanel(panelName, 20 + (i % 3) * (SLOT_W + 10), 292 + Math.floor(i / 3) * (SLOT_H + 8), SLOT_W, SLOT_H);
    p.data.index = i;
    p.loadImage("{PROJECT_FOLDER}PanelEffectSlot.png", "slot");
    p.loadImage("{PROJECT_FOLDER}ButtonBypass.png", "bypass");

    p.setPaintRoutine(function(g)
    {
        var index = this.data.index;
        var name = currentEffectName(index);
        g.drawImage("slot", [0, 0, this.getWidth(), this.getHeight()], 0, 0);
        g.setColour(C_DIM);
        g.drawAlignedText("" + (index + 1), [this.getWidth() - 22, 8, 14, 20], "right");
        g.drawImage("bypass", [this.getWidth() - 58, 8, 20, 20], 0, slotBypasses[index].getValue() ? 24 : 0);

        if (name == "")
        {
            g.setColour(0x44FFFFFF);
            g.drawAlignedText("empty slot", [0, 36, this.getWidth(), this.getHeight() - 36], "centred");
            return;
        }

        // Loaded when the slot shows the effect's knobs, which follows every change of its effect.
        if (this.isImageLoaded(name))
        {
            g.setOpacity(0.25);
            g.drawImage(name, [this.getWidth() - ICON_SIZE - 6, this.getHeight() - ICON_SIZE - 6, ICON_SIZE, ICON_SIZE], 0, 0);
            g.setOpacity(1.0);
        }

        for (k = 0; k < slotNumKnobs[index]; k++)
        {
            if (slotKnobSwitches[index][k])
            {
                var a = switchArea(index, k);
                var knob = slotKnobs[index][k];
                var size = 28;
                g.drawImage("power", [a[0] + (a[2] - size) / 2, a[1] + (KNOB_SIZE - size) / 2, size, size], 0, knob.getValue() > 0.5 ? 32 : 0);
                g.setColour(C_TEXT);
                g.setFont("Oxygen", 11.0);
                g.drawAlignedText(knob.get("text"), [a[0], a[1] + a[3] - 14, a[2], 14], "centred");
            }
        }
    });

    // A click on a switch turns it, as the knob would: its callback sets the parameter and tells
    // the host.
    p.set("allowCallbacks", "Clicks Only");
    p.setMouseCallback(function(event)
    {
        var index = this.data.index;

        if (!event.clicked)
            return;

        for (k = 0; k < slotNumKnobs[index]; k++)
        {
            var a = switchArea(index, k);

            if (slotKnobSwitches[index][k] && event.x >= a[0] && event.x < a[0] + a[2] && event.y >= a[1] && event.y < a[1] + a[3])
            {
                var knob = slotKnobs[index][k];
                knob.setValue(knob.getValue() > 0.5 ? 0 : 1);
                knob.changed();
                this.repaint();
                break;
            }
        }
    });

    p.setLocalLookAndFeel(lafSlotKnob);
    slotPanels.push(p);

    // The controls are named by the names they are made with, not asked for them (getId): the
    // slots make 63 controls with every instance. The host names of a slot share its start.
    local parameterStart = "Slot " + (i + 1) + " ";
    local selectorName = slot + "Selector";
    local selector = Content.addComboBox(selectorName, 8, 6);
    selector.set("parentComponent", panelName);
    Content.setPropertiesFromJSON(selectorName, SLOT_PROPERTIES[0]);
    selector.setValue(1);
    selector.setLocalLookAndFeel(lafSlotCombo);
    // Each control gets its callback as it is made; inline functions are known in the whole
    // script, so the callbacks can stand with the slot logic further down.
    selector.setControlCallback(onSlotSelector);
    slotSelectors.push(selector);

    local bypassName = slot + "Bypass";
    local bypass = Content.addButton(bypassName, SLOT_W - 60, 6);
    bypass.set("parentComponent", panelName);
    Content.setPropertiesFromJSON(bypassName, SLOT_PROPERTIES[1]);
    bypass.set("pluginParameterName", parameterStart + "Bypass");
    bypass.setLocalLookAndFeel(lafButton);
    bypass.setControlCallback(onSlotBypass);
    slotBypasses.push(bypass);

    local knobs = [];

    for (k = 0; k < NUM_SLOT_KNOBS; k++)
    {
        local knobName = slot + "Knob" + (k + 1);
        local knob = Content.addKnob(knobName, KNOB_ROW_X + k * (KNOB_W + KNOB_GAP), 40);
        Content.setPropertiesFromJSON(knobName, SLOT_PROPERTIES[2]);
        knob.setLocalLookAndFeel(lafSlotKnob);
        knob.set("parentComponent", panelName);
        Content.setPropertiesFromJSON(knobName, SLOT_PROPERTIES[3]);
        // Host parameters keep their ids; the name follows the effect (showSlotKnobs). Until then
        // it is slotKnobName(i, k, ""), joined in one go: 45 knobs are made with every instance.
        knob.set("pluginParameterName", parameterStart + "Knob " + (k + 1));
        knob.setControlCallback(onSlotKnob);
        knobs.push(knob);
    }

    slotKnobs.push(knobs);
}

for (i = 0; i < NUM_SLOTS; i++)
    createSlot(i);

// An effect keeps the places of parameters it no longer uses, named "Unused...", so that stored
// values keep their indices: the slot shows only the others.
inline function shownParameters(properties)
{
    local shown = [];

    for (j = 0; j < properties.length; j++)
        if (properties[j].text.indexOf("Unused") != 0 && shown.length < NUM_SLOT_KNOBS)
            shown.push(j);

    return shown;
}

// The shown knobs side by side in the row left of the icon, as wide as fits up to KNOB_W.
inline function layoutSlotKnobs(index, numShown)
{
    local w = Math.min(KNOB_W, Math.floor((KNOB_ROW_W - (numShown - 1) * KNOB_GAP) / Math.max(1, numShown)));

    for (k = 0; k < numShown; k++)
    {
        local knob = slotKnobs[index][k];
        knob.set("x", KNOB_ROW_X + k * (w + KNOB_GAP));
        knob.set("width", w);
    }
}

// Shows the knobs of the slot's effect (its current name) with its parameters' names and ranges,
// at the values the effect holds (its defaults after a change, the restored ones after a preset
// or a host state).
inline function showSlotKnobs(index, name)
{
    // The same effect as shown: only the values can differ (a restore sets them all at once).
    if (name == slotShownEffects[index])
    {
        local changed = false;

        for (k = 0; k < slotNumKnobs[index]; k++)
        {
            local value = knobValueOf(slotKnobUnits[index][k], slotEffects[index].getAttribute(slotKnobParameters[index][k]));

            if (slotKnobs[index][k].getValue() != value)
            {
                slotKnobs[index][k].setValue(value);
                changed = true;
            }
        }

        // A switch shows in the slot's own drawing.
        if (changed)
            slotPanels[index].repaint();

        return;
    }

    slotShownEffects[index] = name;
    loadSlotIcon(index, name);
    local properties = name == "" ? [] : slotHandles[index].getParameterProperties();
    local shown = shownParameters(properties);
    layoutSlotKnobs(index, shown.length);

    for (k = 0; k < NUM_SLOT_KNOBS; k++)
    {
        local knob = slotKnobs[index][k];

        if (k < shown.length)
        {
            local p = properties[shown[k]];
            local units = unitsOf(p);
            local isSwitch = isSwitchParameter(p);
            knob.set("text", p.text);
            // The value shows as the effect says (a percentage, Hz, ms, a note value), on the knob
            // and in the host. The mode first: a mode of its own resets the range.
            knob.set("mode", isDefined(p.mode) ? p.mode : "Linear");
            knob.set("suffix", isDefined(p.suffix) ? p.suffix : "");
            knob.set("min", units == 0 ? p.min : p.shownMin);
            knob.set("max", units == 0 ? p.max : p.shownMax);
            knob.set("stepSize", p.stepSize > 0.0 ? p.stepSize : 0.01);
            knob.set("middlePosition", units == 0 ? p.middlePosition : p.shownMiddle);
            knob.set("defaultValue", knobValueOf(units, p.defaultValue));
            knob.set("pluginParameterName", slotKnobName(index, k, p.text));
            knob.set("visible", !isSwitch);
            knob.setValue(knobValueOf(units, slotEffects[index].getAttribute(shown[k])));
            slotKnobUnits[index][k] = units;
            slotKnobSwitches[index][k] = isSwitch;

            if (isSwitch && !slotPanels[index].isImageLoaded("power"))
                slotPanels[index].loadImage("{PROJECT_FOLDER}ButtonPower.png", "power");
        }
        else
        {
            knob.set("visible", false);
            knob.set("pluginParameterName", slotKnobName(index, k, ""));
        }
    }

    slotKnobParameters[index] = shown;
    slotNumKnobs[index] = shown.length;
    slotPanels[index].repaint();
}

inline function slotIndexOf(component, list)
{
    for (i = 0; i < list.length; i++)
        if (list[i] == component)
            return i;

    return -1;
}

inline function onSlotSelector(component, value)
{
    local index = slotIndexOf(component, slotSelectors);
    local name = component.getItemText();

    if (index < 0)
        return;

    slotShownSelections[index] = value;
    slotHandles[index].setEffect(name == " - " || name == "" ? "" : name);
    showSlotKnobs(index, currentEffectName(index));
}

inline function onSlotBypass(component, value)
{
    local index = slotIndexOf(component, slotBypasses);

    if (index >= 0)
    {
        slotShownBypasses[index] = value ? 1 : 0;
        slotEffects[index].setBypassed(value);
        slotPanels[index].repaint();
    }
}

// A knob beyond the effect's shown parameters (or of an empty slot) names nothing: the host may
// still move it, and it sets nothing.
inline function onSlotKnob(component, value)
{
    for (s = 0; s < NUM_SLOTS; s++)
    {
        local k = slotIndexOf(component, slotKnobs[s]);

        if (k >= 0)
        {
            if (k < slotNumKnobs[s])
            {
                slotEffects[s].setAttribute(slotKnobParameters[s][k], parameterValueOf(slotKnobUnits[s][k], value));

                // The host may turn a switch, which the slot draws.
                if (slotKnobSwitches[s][k])
                    slotPanels[s].repaint();
            }

            return;
        }
    }
}

// Presets: previous, name, next, browser and settings pages --------------------------------------

const var PresetBar = addPanel("PresetBar", 560, 24, 420, 44);
PresetBar.loadImage("{PROJECT_FOLDER}ButtonPrevious.png", "previous");
PresetBar.loadImage("{PROJECT_FOLDER}ButtonNext.png", "next");
PresetBar.loadImage("{PROJECT_FOLDER}ButtonSave.png", "save");
PresetBar.loadImage("{PROJECT_FOLDER}ButtonMenu.png", "menu");
PresetBar.data.name = "Choose A Preset";
PresetBar.setPaintRoutine(function(g)
{
    drawBox(g, [44, 8, 248, 28], 0xCC15140F, C_EDGE, 4.0);
    g.drawImage("previous", [8, 8, 28, 28], 0, 0);
    g.drawImage("next", [300, 8, 28, 28], 0, 0);
    g.drawImage("save", [344, 8, 28, 28], 0, 0);
    g.drawImage("menu", [384, 8, 28, 28], 0, BrowserButton.getValue() ? 28 : 0);
    g.setColour(C_TEXT);
    g.drawAlignedText(this.data.name, [52, 8, 232, 28], "centred");
});

const var PresetPrevious = addButton("PresetPrevious", "", 568, 32, 28, 28);
const var PresetNext = addButton("PresetNext", "", 860, 32, 28, 28);
const var PresetSave = addButton("PresetSave", "", 904, 32, 28, 28);

const var PresetHandler = Engine.createUserPresetHandler();

// The current preset's name, marked while the settings differ from the file, or the default
// label; a load through the browser or the host changes it without telling the script, so the
// bar looks now and then.
inline function showPresetName()
{
    local name = Engine.getCurrentUserPresetName();
    local shown = name == "" ? "Choose A Preset" : name;

    if (name != "" && PresetHandler.isCurrentPresetChanged())
        shown = name + " *";

    if (shown != PresetBar.data.name)
    {
        PresetBar.data.name = shown;
        PresetBar.set("text", shown);
        PresetBar.repaint();
    }
}

// A map that a preset or the host brings back loads later than the restore: its bank follows
// when it is there.
PresetBar.setTimerCallback(function()
{
    showPresetName();
    showBankOfCurrentMap();
});
PresetBar.startTimer(250);

// Through the presets of the current category, in the browser's order, wrapping: alone in its
// category a preset wraps onto itself, so a changed one comes back as it was saved.
inline function onPresetStep(component, value)
{
    if (!value)
        return;

    if (component == PresetNext)
        Engine.loadNextUserPreset(true);
    else
        Engine.loadPreviousUserPreset(true);
}

PresetPrevious.setControlCallback(onPresetStep);
PresetNext.setControlCallback(onPresetStep);

const var BrowserButton = addButton("BrowserButton", "", 944, 32, 28, 28);
BrowserButton.set("isMomentary", false);

// The preset page covers the interface below the preset bar, opaque: nothing of the interface
// shows through it. Left the browser with its own save flow, right what a plug-in can set.
const var PAGE_HEIGHT = 568;
const var BrowserPage = addPanel("BrowserPage", 0, 72, WIDTH, PAGE_HEIGHT);
BrowserPage.loadImage("{PROJECT_FOLDER}BackgroundPresetBrowser.png", "background");
BrowserPage.set("visible", false);
BrowserPage.set("allowCallbacks", "Clicks Only");
BrowserPage.setPaintRoutine(function(g)
{
    g.fillAll(0xFF1A1917);
    g.drawImage("background", [0, 0, this.getWidth(), this.getHeight()], 0, 0);
    g.setColour(C_DIM);
    g.setFont("Oxygen Bold", 13.0);
    g.drawAlignedText("PRESETS", [20, 6, 300, 20], "left");
    g.drawAlignedText("SETTINGS", [700, 6, 280, 20], "left");
    g.setColour(C_TEXT);
    g.setFont("Oxygen Bold", 14.0);
    g.drawAlignedText("UI Zoom", [706, 256, 90, 26], "left");
});

inline function addTile(name, type, x, y, w, h, data)
{
    local t = Content.addFloatingTile(name, x, y);
    t.set("parentComponent", "BrowserPage");
    t.setPosition(x, y, w, h);
    t.set("ContentType", type);
    t.setContentData(data);
    t.setLocalLookAndFeel(lafBrowser);
    return t;
}

// One browser lists, loads and saves: its save flow asks for the name in the chosen bank and
// category, and asks again before it replaces a preset of that name.
const var PresetBrowser = addTile("PresetBrowser", "PresetBrowser", 20, 30, 660, 524,
                                  { "Type": "PresetBrowser", "ShowSaveButton": true, "ShowFolderButton": true, "ShowNotes": true,
                                    "ShowFavoriteIcon": true, "NumColumns": 3, "ColumnWidthRatio": [0.25, 0.25, 0.5] });

// The driver rows belong to the stand-alone's own audio settings: a plug-in sets none of them.
const var SettingsEngine = addTile("SettingsEngine", "CustomSettings", 700, 30, 280, 220,
                                   { "Type": "CustomSettings", "Driver": false, "Device": false, "Output": false,
                                     "BufferSize": false, "SampleRate": false, "GlobalBPM": false, "ScaleFactor": false,
                                     "UseOpenGL": false, "StreamingMode": true, "VoiceAmountMultiplier": true,
                                     "ClearMidiCC": true, "SampleLocation": true, "DebugMode": false });

// Zoom between half and full size, applied at once.
const var ZoomSelector = Content.addComboBox("ZoomSelector", 820, 256);
ZoomSelector.set("parentComponent", "BrowserPage");
ZoomSelector.setPosition(820, 256, 150, 26);
ZoomSelector.set("items", "50%\n75%\n100%");
ZoomSelector.set("saveInPreset", false);
ZoomSelector.setLocalLookAndFeel(lafZoomCombo);

// The box shows the zoom in use (a saved one after a restart); none of its items when that is
// none of them.
inline function showZoom()
{
    local item = Math.round(Engine.getZoomLevel() * 4.0) - 1;
    local value = Math.abs(Engine.getZoomLevel() - 0.25 * (item + 1)) < 0.01 && item >= 1 && item <= 3 ? item : 0;

    if (ZoomSelector.getValue() != value)
        ZoomSelector.setValue(value);
}

showZoom();

inline function onZoomSelector(component, value)
{
    if (value > 0)
        Engine.setZoomLevel(0.25 + 0.25 * value);
}

ZoomSelector.setControlCallback(onZoomSelector);

inline function onBrowserButton(component, value)
{
    if (value)
        showZoom();

    BrowserPage.set("visible", value);
    BrowserPage.repaint();
    PresetBar.repaint();
}

BrowserButton.setControlCallback(onBrowserButton);

// The browser's own save flow asks for the name (and the bank and category when none is
// chosen), so the page opens with it.
inline function onPresetSave(component, value)
{
    if (!value)
        return;

    if (!BrowserButton.getValue())
    {
        BrowserButton.setValue(1);
        onBrowserButton(BrowserButton, 1);
    }

    PresetHandler.startSaveFlow();
}

PresetSave.setControlCallback(onPresetSave);

// Following the modules ---------------------------------------------------------------------------

// The slot's selector, bypass and knobs in line with its effect (its id) and bypass.
inline function showSlot(index, id, bypassed)
{
    local listed = id == "" ? -1 : effectList.indexOf(id);
    local name = listed >= 0 ? id : "";
    local selected = listed + 2;

    if (slotShownSelections[index] != selected)
    {
        slotSelectors[index].setValue(selected);
        slotShownSelections[index] = selected;
    }

    if (slotShownBypasses[index] != bypassed)
    {
        slotBypasses[index].setValue(bypassed);
        slotShownBypasses[index] = bypassed;
    }

    // A slot that shows no knobs and keeps its effect has nothing to follow.
    if (name != slotShownEffects[index] || slotNumKnobs[index] > 0)
        showSlotKnobs(index, name);
}

// The widgets that show module states: the slots, the master gain and the map.
inline function showModules()
{
    for (i = 0; i < NUM_SLOTS; i++)
    {
        local id = slotHandles[i].getCurrentEffectId();

        // An empty slot that shows as empty has only its bypass to follow: tested at once, as
        // every restore asks it of all nine slots.
        if (id != "" || slotShownBypasses[i] != (slotEffects[i].isBypassed() ? 1 : 0) || slotShownSelections[i] != 1
            || slotNumKnobs[i] > 0 || slotShownEffects[i] != "")
            showSlot(i, id, slotEffects[i].isBypassed() ? 1 : 0);
    }

    if (MasterGainFader.getValue() != MasterGain.getAttribute(GAIN) || MasterWidthFader.getValue() != MasterGain.getAttribute(STEREO_WIDTH))
    {
        MasterGainFader.setValue(MasterGain.getAttribute(GAIN));
        MasterWidthFader.setValue(MasterGain.getAttribute(STEREO_WIDTH));
    }
    showCurrentMap();
}

// Saved last, so restored last: presets and host states restore the modules first and then the
// interface's values, and this one's callback brings the widgets in line with the modules. The
// restore of the saved values that follows every run of this script calls it too, so the script
// does not show the modules at its end itself.
const var RestoreMarker = addPanel("RestoreMarker", 0, 0, 1, 1);
RestoreMarker.set("visible", false);
RestoreMarker.set("saveInPreset", true);
RestoreMarker.setValue(1);
RestoreMarker.setPaintRoutine(function(g) { g.fillAll(0x00000000); });

inline function onRestoreMarker(component, value)
{
    // A restored map comes with its name alone: its bank is the saved one when that names the
    // same map, else the one found for its name.
    local saved = MapOrigin.getValue().map;
    restoredMap = isDefined(saved) && bankOfMapId("" + saved) != "" ? "" + saved : "";
    playingMap = "";
    showBankOfCurrentMap();
    showModules();
    showPresetName();
}

RestoreMarker.setControlCallback(onRestoreMarker);
showBanks();
showMapsOfCurrentBank();

// The first start opens the first bank at the first tick, not while the instance is made: a bank's
// map list reads its maps, and a host restores its state first (a restored map brings its own bank).
BankGrid.setTimerCallback(function()
{
    BankGrid.stopTimer();
    openFirstBankWhenNoneIsOpen();
    showMapsOfCurrentBank();
});
BankGrid.startTimer(30);

function onNoteOn()
{
	
}
 function onNoteOff()
{
	
}
 function onController()
{
	
}
 function onTimer()
{
	
}
 function onControl(number, value)
{
	
}
 
