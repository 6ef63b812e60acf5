var i = 0; do { i++; if (i == 2) continue; } while (i < 5); switch (i) { case 5: i = 0; break; default: i = 1; }
