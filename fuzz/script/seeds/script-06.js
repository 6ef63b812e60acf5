var c = 5; var h = function [c](p) { return p + c; }; var u = h(1) >>> 1 << 2 & 7 | 8 ^ 3;
