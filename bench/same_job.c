/* The yardstick for a default run: a C program that does the same job as
 * zeto91 without composing anything, with the same system calls.  It checks
 * that descriptors 0 to 2 are open, asks whether standard output is a
 * terminal, opens the dictionary, checks that the lock beside the temporary
 * file and the spare can be had, reads the dictionary, and parks a record
 * the way zeto91 does (takes the lock, writes the record over the spare,
 * exchanges the spare with the temporary file, lets the lock go), and
 * writes a maxim's screen, coloured on a terminal. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static char dictionary[1 << 20];

static const char coloured[] =
    "\033[33m\n\342\230\205 \344\273\212\346\227\245\343\201\256\346\240\274\350\250\200 \342\230\205\n\n"
    "\033[36m  \346\201\220\343\202\214\343\202\213\343\201\271\343\201\215\343\201\257\344\274\232\350\255\260"
    "\343\201\247\343\201\257\343\201\252\343\201\204\343\200\202\n\n"
    "\033[35m                    \342\200\225\342\200\225\347\224\272\345\206\205\344\274\232\351\225\267\n"
    "\033[0m";
static const char plain[] =
    "\n\342\230\205 \344\273\212\346\227\245\343\201\256\346\240\274\350\250\200 \342\230\205\n\n"
    "  \346\201\220\343\202\214\343\202\213\343\201\271\343\201\215\343\201\257\344\274\232\350\255\260"
    "\343\201\247\343\201\257\343\201\252\343\201\204\343\200\202\n\n"
    "                    \342\200\225\342\200\225\347\224\272\345\206\205\344\274\232\351\225\267\n";
static const char record[] = "\r\n\226\260\202\275\202\260\202\310\226\274\216h\202\315\211\256\217\343\202\305"
                             "\r\n\r\n                  \201\\\201\\\222\254\223\340\211\357\222\267\r\n\r\n\r\n";

/* The program's own file: a regular file of the user's, one link, written
 * by nobody else. */
static int open_own(const char* name)
{
    static uid_t user = (uid_t)-1;
    int fd = open(name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return -1;
    if (user == (uid_t)-1)
        user = geteuid();
    if (!S_ISREG(st.st_mode) || st.st_uid != user || st.st_nlink != 1 || (st.st_mode & 022) != 0)
        return -1;
    return fd;
}

/* Under the lock beside the temporary file, the spare, its mode the
 * program's own; -1 when either cannot be had. */
static int open_parking(int* lock)
{
    struct stat parked;
    *lock = open_own("$$ZETO91.TMP.lock");
    if (*lock < 0 || flock(*lock, LOCK_EX | LOCK_NB) != 0 ||
        (lstat("$$ZETO91.TMP", &parked) == 0 && !S_ISREG(parked.st_mode)))
        return -1;
    int spare = open_own("$$ZETO91.TMP.spare");
    if (spare < 0 || fchmod(spare, 0600) != 0)
        return -1;
    return spare;
}

int main(void)
{
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) != 0)
        return 1;
    signal(SIGXFSZ, SIG_IGN);
    struct termios mode;
    int terminal = tcgetattr(1, &mode) == 0;

    int dic = open("ZETO91.DIC", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (dic < 0 || fstat(dic, &st) != 0 || st.st_size >= (off_t)sizeof dictionary)
        return 1;
    int lock;
    int spare = open_parking(&lock);
    if (spare < 0 || close(spare) != 0 || close(lock) != 0)
        return 1;
    if (read(dic, dictionary, (size_t)st.st_size + 1) != st.st_size || read(dic, dictionary, 1) != 0)
        return 1;
    /* The seed's own part. */
    (void)getpid();
    spare = open_parking(&lock);
    if (spare < 0)
        return 1;
    if (pwrite(spare, record, sizeof record - 1, 0) != (ssize_t)(sizeof record - 1))
        return 1;
    close(dic);
    if (close(spare) != 0)
        return 1;
    if (renameat2(AT_FDCWD, "$$ZETO91.TMP.spare", AT_FDCWD, "$$ZETO91.TMP", RENAME_EXCHANGE) != 0 &&
        rename("$$ZETO91.TMP.spare", "$$ZETO91.TMP") != 0)
        return 1;
    close(lock);
    const char* screen = terminal ? coloured : plain;
    size_t size = terminal ? sizeof coloured - 1 : sizeof plain - 1;
    return write(1, screen, size) != (ssize_t)size;
}
