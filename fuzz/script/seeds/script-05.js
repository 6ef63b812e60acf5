const var c = 4; reg q = c; global g = q; var w = typeof(g) + parseInt("0x1F") + charToInt("A");
