/* The yardstick for start-up time: the least a C program can do. */
#include <stdio.h>

int main(void)
{
    return puts("hello") == EOF;
}
