var x = 1 + 2 * 3; var s = "a" + x; var a = [1, 2, {b: 3}]; a[4] = a.length;
