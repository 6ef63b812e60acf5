var all = []; for (i = 0; i < 100; i++) { var a = []; a[16000000 - 1] = i; all.push(a); }
