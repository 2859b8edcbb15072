/*
 * Tries line-end conversion on plain strings, then the ownership checks and the bounded lock wait
 * on real files, in a scratch directory made afresh for each of those tests.
 */
#include "collection/files.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

TEST(CollectionFiles, WritingTurnsEveryLfIntoCrLf)
{
    EXPECT_EQ(dos_line_ends("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(dos_line_ends("a\rb"), "a\rb");
    // The explicit lengths keep the NUL, where a plain literal would end.
    EXPECT_EQ(dos_line_ends(std::string("\0\n", 2)), std::string("\0\r\n", 3));
}

TEST(CollectionFiles, OnlyARegularFileOfTheUsersOwnWithOneLinkIsTaken)
{
    ScratchDir dir;
    write_file(dir / "mine", "x");
    chmod((dir / "mine").c_str(), 0600);
    write_file(dir / "linked", "x");
    chmod((dir / "linked").c_str(), 0600);
    // Both names now lead to one inode with a link count of 2, so "linked" is refused despite its
    // 0600 mode.
    ASSERT_EQ(link((dir / "linked").c_str(), (dir / "second").c_str()), 0);
    write_file(dir / "open", "x");
    chmod((dir / "open").c_str(), 0666);
    ASSERT_EQ(symlink((dir / "mine").c_str(), (dir / "symlink").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(open_own_file(dir / "mine", O_RDONLY).is_open());
    // The FIFO opens without waiting for a writer, by O_NONBLOCK, and then fails the regular-file
    // check.
    for (const char* name : {"linked", "open", "symlink", "fifo", "missing"})
        EXPECT_FALSE(open_own_file(dir / name, O_RDONLY).is_open()) << name;

    Descriptor made = open_own_file(dir / "made", O_RDWR | O_CREAT);
    ASSERT_TRUE(made.is_open());
    struct stat st;
    ASSERT_EQ(fstat(made.fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by the user alone";
}

TEST(CollectionFiles, ALockHeldElsewhereEndsTheWait)
{
    ScratchDir dir;
    Descriptor holder(::open((dir / "lock").c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_EQ(flock(holder.fd, LOCK_SH), 0);
    // A flock belongs to the open file description, so this second open conflicts even within one
    // process.
    Descriptor waiter(::open((dir / "lock").c_str(), O_RDWR));
    EXPECT_FALSE(lock_in_time(waiter.fd, 50));
    holder.close();
    EXPECT_TRUE(lock_in_time(waiter.fd, 50));
}

}  // namespace
