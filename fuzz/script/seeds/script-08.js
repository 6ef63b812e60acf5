function onNoteOn(number, velocity) { local v = number + velocity; if (v > 100) return v; return isDefined(v); }
