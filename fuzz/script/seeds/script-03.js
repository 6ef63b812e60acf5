var o = {a: 1, b: 2}; var keys = ""; for (k in o) keys += k; for (v in [1, 2]) o.a += v;
