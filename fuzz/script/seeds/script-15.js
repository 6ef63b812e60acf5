var s = "abcdefgh"; for (i = 0; i < 18; i++) s = s + s; var all = []; for (i = 0; i < 100; i++) all.push(s.split(""));
