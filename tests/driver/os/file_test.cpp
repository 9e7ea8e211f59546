// The OS file: open dispositions and deny modes, positional I/O, cutting,
// and byte-range locks that exclude each other between handles of one
// process.
#include "os/file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vcdx::os {
namespace {

using test::TempDir;

// Returns null when the open fails. A few callers use File::open directly to get the error code.
std::unique_ptr<File> openOrNull(const std::string& path, Disposition d, Share s, bool ro = false) {
    return File::open(path, d, s, ro);
}

// Writes ten bytes, so byte 3 is '3'.
void touch(const std::string& path, const std::string& content = "0123456789") {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(OsFile, DispositionsFollowWhetherTheFileExists) {
    TempDir dir;
    const std::string path = dir.path("a.dbf");
    EXPECT_EQ(openOrNull(path, Disposition::OpenExisting, Share::Exclusive), nullptr);
    auto created = openOrNull(path, Disposition::CreateNew, Share::Exclusive);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->writeAt(0, "abc", 3));
    // Closes the exclusive handle first, or the opens below would be refused by its deny mode.
    created.reset();
    int err = 0;
    // CreateNew must fail on an existing file and report a nonzero error through err.
    EXPECT_EQ(File::open(path, Disposition::CreateNew, Share::Exclusive, false, &err), nullptr);
    EXPECT_NE(err, 0);
    auto replaced = openOrNull(path, Disposition::Replace, Share::Exclusive);
    ASSERT_NE(replaced, nullptr);
    // Replace truncates the existing 3-byte file to empty.
    EXPECT_EQ(replaced->size().value(), 0u);
}

TEST(OsFile, PositionalReadsAndWritesExtendAndStopAtTheEnd) {
    TempDir dir;
    auto f = openOrNull(dir.path("b"), Disposition::CreateNew, Share::Exclusive);
    ASSERT_NE(f, nullptr);
    // Writing at offset 5 of an empty file extends it to 8 bytes, with bytes 0..4 zero-filled.
    ASSERT_TRUE(f->writeAt(5, "xyz", 3));
    EXPECT_EQ(f->size().value(), 8u);
    char buf[16] = {};
    // Asks for 16 bytes but gets only the 8 that exist.
    EXPECT_EQ(f->readAt(0, buf, sizeof buf).value(), 8u);
    EXPECT_EQ(std::memcmp(buf, "\0\0\0\0\0xyz", 8), 0);
    // A read past the end returns 0 bytes, not an error.
    EXPECT_EQ(f->readAt(100, buf, 4).value(), 0u);
    // Cuts to 6 bytes, keeping the 'x' at offset 5.
    ASSERT_TRUE(f->truncate(6));
    EXPECT_EQ(f->size().value(), 6u);
}

TEST(OsFile, ReadOnlyHandleRefusesWrites) {
    TempDir dir;
    touch(dir.path("c"));
    // A read-only handle still opens in Shared mode and reads, but writes and truncates fail.
    auto f = openOrNull(dir.path("c"), Disposition::OpenExisting, Share::Shared, true);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->writeAt(0, "x", 1));
    EXPECT_FALSE(f->truncate(0));
    char c = 0;
    EXPECT_EQ(f->readAt(3, &c, 1).value(), 1u);
    EXPECT_EQ(c, '3');
}

struct ShareCase {
    const char* name;
    Share first;
    bool firstReadOnly;
    Share second;
    // secondOpens is whether the second handle, always opened read-write, is expected to succeed.
    bool secondOpens;
};

class OsFileShare : public ::testing::TestWithParam<ShareCase> {};

// Deny modes hold between two handles of one process, as on Windows.
TEST_P(OsFileShare, SecondOpenIsAdmittedOrRefused) {
    const ShareCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    touch(path);
    auto first = openOrNull(path, Disposition::OpenExisting, c.first, c.firstReadOnly);
    ASSERT_NE(first, nullptr);
    // The second handle is opened read-write regardless of how the first was opened.
    auto second = openOrNull(path, Disposition::OpenExisting, c.second);
    EXPECT_EQ(second != nullptr, c.secondOpens);
    // Once the first handle is gone, the file is free again.
    first.reset();
    second.reset();
    // After both handles are closed, an exclusive open must succeed again.
    EXPECT_NE(openOrNull(path, Disposition::OpenExisting, Share::Exclusive), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, OsFileShare,
                         ::testing::Values(ShareCase{"ExclusiveThenExclusive", Share::Exclusive, false, Share::Exclusive, false},
                                           ShareCase{"ExclusiveThenShared", Share::Exclusive, false, Share::Shared, false},
                                           ShareCase{"SharedThenExclusive", Share::Shared, false, Share::Exclusive, false},
                                           ShareCase{"SharedThenShared", Share::Shared, false, Share::Shared, true},
                                           ShareCase{"ReadOnlyExclusiveThenShared", Share::Exclusive, true, Share::Shared, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(OsFile, ReplaceDoesNotCutAFileSomeoneHoldsExclusively) {
    TempDir dir;
    const std::string path = dir.path("held");
    touch(path, "precious");
    auto holder = openOrNull(path, Disposition::OpenExisting, Share::Exclusive);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(openOrNull(path, Disposition::Replace, Share::Exclusive), nullptr);
    // The holder still sees all 8 bytes of "precious", so the refused Replace cut nothing.
    EXPECT_EQ(holder->size().value(), 8u);
}

TEST(OsFile, LocksExcludeOtherHandlesOfTheSameProcess) {
    TempDir dir;
    const std::string path = dir.path("l");
    touch(path);
    auto a = openOrNull(path, Disposition::OpenExisting, Share::Shared);
    auto b = openOrNull(path, Disposition::OpenExisting, Share::Shared);
    ASSERT_TRUE(a && b);
    // Locks lie far past the 10-byte file, so a lock need not fall inside the file's data.
    const uint64_t base = 0x40000000;
    EXPECT_EQ(a->lock(base + 97, 1), LockResult::Locked);
    EXPECT_EQ(b->lock(base + 97, 1), LockResult::Busy);
    // A test over a range that covers another handle's locked byte reports it as not free.
    EXPECT_FALSE(b->isRangeFree(base, 0x3FFFFFFF));
    EXPECT_TRUE(b->isRangeFree(base + 98, 1));
    EXPECT_EQ(b->lock(base + 98, 1), LockResult::Locked); // neighbouring byte is free
    // A second, separate range locked by a does not overlap the ranges b holds.
    EXPECT_EQ(a->lock(0x7FFFFFFEull - 0x4444444, 0x4444444), LockResult::Locked);
    EXPECT_TRUE(a->unlock(base + 97, 1));
    EXPECT_EQ(b->lock(base + 97, 1), LockResult::Locked);
    // Testing leaves nothing behind: a can still lock what it only tested.
    EXPECT_TRUE(a->isRangeFree(base + 500, 10));
    EXPECT_EQ(b->lock(base + 500, 10), LockResult::Locked);
    // Closing a handle drops its locks.
    b.reset();
    // b's locks went with its handle, so a can now take the byte b held.
    EXPECT_EQ(a->lock(base + 97, 1), LockResult::Locked);
}

TEST(OsFile, OneHandleCannotLockOverItsOwnLocks) {
    // Two work areas of one process share a handle: the second lock of a
    // byte must fail as it does for another program, and giving back one
    // lock must not free another that overlaps it.
    TempDir dir;
    const std::string path = dir.path("o");
    touch(path);
    auto a = openOrNull(path, Disposition::OpenExisting, Share::Shared);
    auto other = openOrNull(path, Disposition::OpenExisting, Share::Shared);
    ASSERT_TRUE(a && other);
    const uint64_t base = 0x40000000;
    ASSERT_EQ(a->lock(base + 10, 1), LockResult::Locked);
    struct Case {
        const char* name;
        uint64_t offset;
        uint64_t length;
        LockResult result;
    } cases[] = {{"same byte", base + 10, 1, LockResult::Busy},
                 {"range over it", base, 0x3FFFFFFF, LockResult::Busy},
                 {"neighbour", base + 11, 1, LockResult::Locked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a->lock(c.offset, c.length), c.result);
    }
    EXPECT_FALSE(a->isRangeFree(base, 0x3FFFFFFF)) << "a test over its own lock fails too";
    // Unlocking must match a locked range exactly, so a wider range that covers base+10 fails and
    // leaves that lock in place.
    EXPECT_FALSE(a->unlock(base, 0x3FFFFFFF)) << "only a range locked as a whole is given back";
    EXPECT_EQ(other->lock(base + 10, 1), LockResult::Busy);
    EXPECT_TRUE(a->unlock(base + 10, 1));
    EXPECT_FALSE(a->unlock(base + 10, 1)) << "given back already";
    EXPECT_EQ(other->lock(base + 10, 1), LockResult::Locked);
    // The lock on base+11 was taken in the loop and is still held by a.
    EXPECT_EQ(other->lock(base + 11, 1), LockResult::Busy) << "the neighbour is still a's";
}

TEST(OsFile, TemporaryDirectoryCountsAsLocal) {
    TempDir dir;
    auto f = openOrNull(dir.path("d"), Disposition::CreateNew, Share::Exclusive);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->onLocalFixedDrive());
    // fullPath must equal the canonical path, with links in the temporary directory resolved.
    EXPECT_EQ(f->fullPath(), std::filesystem::canonical(dir.path("d")).string());
}

}  // namespace
}  // namespace vcdx::os
