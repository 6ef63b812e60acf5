// Stands in for the engine's units: it compiles only after the layer check has passed.
int engine() { return 1; }
