namespace N { const var k = 2; reg r = 1; inline function f(a) { local t = a * k; return t + r; } } var y = N.f(3);
