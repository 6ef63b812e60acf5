// Text and buffer decoders of the language: JSON from a string, a buffer through its base-64 form.
var settings = "{\"gain\": [1, 2.5, \"x\"], \"on\": true}".parseAsJSON();
var b = Buffer.create(4);
b[1] = 0.5;
var text = b.toBase64();
var c = Buffer.create(4);
c.fromBase64(text);
var broken = "{\"a\": ".parseAsJSON();
