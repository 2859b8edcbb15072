/* A program that does nothing, without the C library: the check that the
 * peak memory the benchmarks read is the program's own, a few pages, and
 * nothing of the process that started it. */
#include <sys/syscall.h>

__asm__(".globl _start\n"
        "_start:\n"
        "  mov $" "60" ", %eax\n"
        "  xor %edi, %edi\n"
        "  syscall\n");
