/* A program that runs a known number of instructions, without the C
 * library: the check of the instruction counts the benchmarks read.  Its
 * loop turns 1,000,000 times, two instructions a turn, between one
 * instruction before and the three of the program that does nothing
 * (nothing.c) after: 2,000,001 instructions more than that program. */
__asm__(".globl _start\n"
        "_start:\n"
        "  mov $1000000, %ecx\n"
        "1:\n"
        "  dec %ecx\n"
        "  jnz 1b\n"
        "  mov $60, %eax\n"
        "  xor %edi, %edi\n"
        "  syscall\n");
