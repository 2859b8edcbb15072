/* The yardstick for a default run: a C program that does the same job as
 * zeto91 without composing anything.  It reads the dictionary, writes a
 * maxim's bytes on standard output, and parks a record the way zeto91 does:
 * written over the spare under a lock, then exchanged with the temporary
 * file, whose lock it takes first. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static char dictionary[1 << 20];

static const char screen[] =
    "\033[33m\n\342\230\205 \344\273\212\346\227\245\343\201\256\346\240\274\350\250\200 \342\230\205\n\n"
    "\033[36m  \346\201\220\343\202\214\343\202\213\343\201\271\343\201\215\343\201\257\344\274\232\350\255\260"
    "\343\201\247\343\201\257\343\201\252\343\201\204\343\200\202\n\n"
    "\033[35m                    \342\200\225\342\200\225\347\224\272\345\206\205\344\274\232\351\225\267\n"
    "\033[0m";
static const char record[] = "\r\n\226\260\202\275\202\260\202\310\226\274\216h\202\315\211\256\217\343\202\305"
                             "\r\n\r\n                  \201\\\201\\\222\254\223\340\211\357\222\267\r\n\r\n\r\n";

int main(void)
{
    int dic = open("ZETO91.DIC", O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (dic < 0 || fstat(dic, &st) != 0 || read(dic, dictionary, sizeof dictionary) != st.st_size)
        return 1;
    int spare = open("$$ZETO91.TMP.spare", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (spare < 0 || flock(spare, LOCK_EX | LOCK_NB) != 0 ||
        pwrite(spare, record, sizeof record - 1, 0) != (ssize_t)(sizeof record - 1))
        return 1;
    close(dic);
    int old = open("$$ZETO91.TMP", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old >= 0)
        flock(old, LOCK_EX);
    if (renameat2(AT_FDCWD, "$$ZETO91.TMP.spare", AT_FDCWD, "$$ZETO91.TMP", RENAME_EXCHANGE) != 0 &&
        rename("$$ZETO91.TMP.spare", "$$ZETO91.TMP") != 0)
        return 1;
    if (old >= 0)
        close(old);
    if (close(spare) != 0)
        return 1;
    return write(1, screen, sizeof screen - 1) != (ssize_t)(sizeof screen - 1);
}
