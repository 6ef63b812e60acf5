// The interface of the host-parameter test bundle: the product's module tree with three controls
// that the host automates and a log of the control callbacks.

Content.makeFrontInterface(400, 200);

const var Hidden = Content.addKnob("Hidden", 10, 10);

const var Mode = Content.addComboBox("Mode", 10, 60);
Mode.set("items", "A\nB\nC");
Mode.set("isPluginParameter", true);

const var Power = Content.addButton("Power", 150, 60);
Power.set("isPluginParameter", true);
Power.set("pluginParameterName", "Power Switch");

const var Amount = Content.addKnob("Amount", 280, 10);
Amount.set("min", 0);
Amount.set("max", 10);
Amount.set("stepSize", 0.1);
Amount.set("suffix", " dB");
Amount.set("isPluginParameter", true);

// The values of Amount's control callbacks, in their order.
const var Log = Content.addLabel("Log", 10, 120);
Log.set("saveInPreset", false);

function onNoteOn()
{
	// On the audio thread: the host hears of it through the asynchronous update.
	Amount.setValue(Message.getNoteNumber() / 10.0);
	Amount.changed();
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
	if (number == Amount)
		Log.setValue(Log.get("text") + value + ";");
}
