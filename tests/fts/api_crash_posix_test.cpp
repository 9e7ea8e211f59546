// A process killed while adding records leaves an index that opens, holds
// whole batches only, and goes on numbering from what it holds.
#include "fts_test_util.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fts_test::Handle;

constexpr int kBatch = 5000;  // adds per commit in the library

// Child: adds records forever, telling the parent through `pipeWrite` after
// each batch's last record; never returns.
[[noreturn]] void addForever(const std::string& path, int pipeWrite, bool create, const std::string& tag) {
    const int h = create ? FtsCreate(path.c_str(), 20, 2, 1, 1) : FtsOpen(path.c_str(), 20, 1);
    if (h <= 0) _exit(2);
    for (long i = 1;; ++i) {
        const long recno = FtsAdd(h, ("Killed during " + tag + " record " + std::to_string(i) + " adds").c_str());
        if (recno <= 0) _exit(3);
        if (recno % kBatch == 0) {
            const char byte = 1;
            if (write(pipeWrite, &byte, 1) != 1) _exit(4);
        }
    }
}

// Runs addForever in a child and kills it once `batches` batches were sent
// plus a little more, mid-batch.
void killDuringAdds(const std::string& path, bool create, int batches, const std::string& tag) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        addForever(path, fds[1], create, tag);
    }
    close(fds[1]);
    char byte;
    for (int i = 0; i < batches; ++i) ASSERT_EQ(read(fds[0], &byte, 1), 1) << "the child stopped adding";
    usleep(20000);  // into the next batch
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
}

TEST(FtsCrash, KilledDuringAddsLeavesAnIndexThatOpens) {
    vcdx::test::TempDir dir;
    const std::string path = dir.path("killed.ia");
    struct Round {
        const char* name;
        bool create;
        int batches;
        const char* tag;  // marks the round's texts: each child numbers its texts from 1
    };
    const Round rounds[] = {{"new file", true, 2, "alpha"}, {"reopened file", false, 3, "bravo"}};
    long held = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        killDuringAdds(path, round.create, round.batches, round.tag);
        Handle h(FtsOpen(path.c_str(), 20, 1));
        ASSERT_GT(h.get(), 0);
        const long count = FtsNumRecs(h.get());
        EXPECT_GE(count, held + round.batches * kBatch);
        EXPECT_EQ(count % kBatch, 0) << "a part of a batch survived";
        // Every record held is searchable; numbering goes on after them.
        EXPECT_EQ(FtsSet(h.get(), "killed during"), static_cast<int>(count));
        EXPECT_EQ(fts_test::search(h.get(), std::string(round.tag) + " record " + std::to_string(count - held) + " adds").records,
                  std::vector<long>{count});
        held = count;
        if (&round == &rounds[std::size(rounds) - 1]) {
            EXPECT_EQ(FtsAdd(h.get(), "after the crash"), count + 1);
        }
    }
}

}  // namespace
