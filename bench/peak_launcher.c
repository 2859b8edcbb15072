/* Runs a program and tells its true peak resident memory.
 *
 *   peak_launcher PROGRAM [ARGUMENT...]
 *
 * The kernel counts into a process's peak the memory of what it was before
 * it executed the program, so a program started by a large parent is
 * reported at least that parent's size.  This launcher is built without the
 * C library, a few pages in all: the peak it reads for its child, with
 * wait4, is the program's own.  It writes the peak in kilobytes and a line
 * feed on descriptor 3, and exits with the program's status (127 when it
 * could not be run, 128 + the signal when one ended it).  x86-64 Linux only. */

#include <stddef.h>
#include <sys/resource.h>
#include <sys/syscall.h>

static long sys(long n, long a, long b, long c, long d)
{
    long r;
    register long r10 __asm__("r10") = d;
    __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return r;
}

static void leave(long status)
{
    for (;;)
        sys(SYS_exit_group, status, 0, 0, 0);
}

void launch(long argc, char** argv);
void launch(long argc, char** argv)
{
    char** envp = argv + argc + 1;
    if (argc < 2)
        leave(2);
    long pid = sys(SYS_fork, 0, 0, 0, 0);
    if (pid == 0) {
        sys(SYS_execve, (long)argv[1], (long)(argv + 1), (long)envp, 0);
        leave(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || sys(SYS_wait4, pid, (long)&status, 0, (long)&usage) != pid)
        leave(127);
    char text[24];
    size_t at = sizeof text;
    text[--at] = '\n';
    unsigned long kb = (unsigned long)usage.ru_maxrss;
    do
        text[--at] = (char)('0' + kb % 10);
    while ((kb /= 10) != 0);
    sys(SYS_write, 3, (long)(text + at), (long)(sizeof text - at), 0);
    if ((status & 0x7F) != 0)
        leave(128 + (status & 0x7F));
    leave((status >> 8) & 0xFF);
}

/* The kernel starts the program with argc, the arguments and the
 * environment on the stack. */
__asm__(".globl _start\n"
        "_start:\n"
        "  mov (%rsp), %rdi\n"
        "  lea 8(%rsp), %rsi\n"
        "  and $-16, %rsp\n"
        "  call launch\n"
        "  hlt\n");
