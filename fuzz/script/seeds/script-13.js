var a = Buffer.create(8); var b = Buffer.create(8); var big = Buffer.create(16);
a << 0.5; b << a; a + b; a * 2.0; a - 1; 2.0 >> b; big >> a; a << big; a << [a, b];
var o = {}; o << a; [a, b] >> o; var m = a >> b;
