inline function sq(a) { return a * a; } var m = sq(3) % 4 - 1.5 / 0; var e = eval("m + 1");
