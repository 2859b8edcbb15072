/* The check of the peak memory the benchmarks read: touches N pages of
 * memory of its own, so that its peak is N pages above its peak with 0.
 *
 *   touch_pages N */
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    long pages = argc > 1 ? atol(argv[1]) : 0;
    long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0)
        return 0;
    volatile char* memory = mmap(NULL, (size_t)(pages * size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 1;
    for (long i = 0; i < pages; i++)
        memory[i * size] = 1;
    return 0;
}
