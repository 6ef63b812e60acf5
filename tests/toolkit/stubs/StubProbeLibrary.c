/* A library the stub tests load by its path: functions whose results show whether every argument
   arrived (integers and floating-point values past the registers, variadic ones). */
#include <stdarg.h>

double mivo_probe_mix(int a, long b, double c, float d, int e, int f, int g, int h, double i, double j,
                      double k, double l, double m, double n, double o, int p, double q)
{
    return a + 2.0 * b + 4.0 * c + 8.0 * d + 16.0 * e + 32.0 * f + 64.0 * g + 128.0 * h + 256.0 * i
           + 512.0 * j + 1024.0 * k + 2048.0 * l + 4096.0 * m + 8192.0 * n + 16384.0 * o + 32768.0 * p
           + 65536.0 * q;
}

double mivo_probe_sum(int count, ...)
{
    va_list args;
    double sum = 0.0;
    va_start(args, count);

    for (int i = 0; i < count; ++i)
        sum += va_arg(args, double) * (i + 1);

    va_end(args);
    return sum;
}

int mivo_probe_answer(void)
{
    return 42;
}

double mivo_probe_scale(double value, int times)
{
    return value * times;
}
