reg r2 = 0; function locked() { writeLock(r2); r2 = r2 + 1; } locked(); var s2 = "x".length;
