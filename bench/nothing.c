/* A program that does nothing, without the C library: what the peak memory
 * of a program that touches a page or two reads as through peak_launcher. */
#include <sys/syscall.h>

__asm__(".globl _start\n"
        "_start:\n"
        "  mov $" "60" ", %eax\n"
        "  xor %edi, %edi\n"
        "  syscall\n");
