var arr = []; for (j = 0; j < 10; j++) { arr[j] = j * j; } var t = trace(arr); var n = !arr;
