// Random memo writes against a model: texts and blobs of random lengths put
// into random records and fields, emptied now and then, the table closed
// and reopened between batches. Every memo must read back as the model
// holds it, whatever in-place reuse and growth at the end did to its
// neighbours.
#include "memo_fixture.h"

#include <map>
#include <random>

namespace vcdx::test {
namespace {

struct Held {
    bool blob = false;
    std::string bytes;
};

class MemoModel : public MemoTest, public ::testing::WithParamInterface<uint16_t> {
protected:
    // The length of a new memo: mostly short, now and then several blocks
    // or far more, so that rewrites both fit and outgrow their room.
    static std::size_t lengthFrom(std::mt19937& rng) {
        switch (rng() % 6) {
        case 0: return 0;
        case 1: return rng() % 40;
        case 2: return 40 + rng() % 100;
        case 3: return rng() % 600;
        case 4: return 1000 + rng() % 4000;
        default: return rng() % 200;
        }
    }

    void checkAll(const std::map<std::pair<int, uint16_t>, Held>& model, int records) {
        for (int r = 1; r <= records; ++r) {
            ASSERT_EQ(engine.go(wa, r), 1);
            for (uint16_t f : {uint16_t{2}, uint16_t{3}}) {
                SCOPED_TRACE("record " + std::to_string(r) + " field " + std::to_string(f));
                auto it = model.find({r, f});
                if (it == model.end() || it->second.bytes.empty()) {
                    EXPECT_EQ(reference(f), std::string(10, ' '));
                    continue;
                }
                Got kind = get(f, VT_ASK);
                EXPECT_EQ(kind.value.type, it->second.blob ? VT_BLOB_FILE : VT_MEMO);
                EXPECT_EQ(kind.value.extra, it->second.bytes.size());
                if (it->second.blob) EXPECT_EQ(get(f, VT_BLOB_MEMORY).bytes, it->second.bytes);
                else EXPECT_EQ(text(f), it->second.bytes);
            }
        }
    }
};

TEST_P(MemoModel, RandomWritesReadBackAsModelled) {
    const int records = 6;
    makeTable(GetParam(), records);
    engine.state().blobHeader = 1;
    std::mt19937 rng(20261212u + GetParam());
    std::map<std::pair<int, uint16_t>, Held> model;
    for (int batch = 0; batch < 10; ++batch) {
        for (int step = 0; step < 200; ++step) {
            const int r = 1 + static_cast<int>(rng() % records);
            const uint16_t f = static_cast<uint16_t>(2 + rng() % 2);
            ASSERT_EQ(engine.go(wa, r), 1);
            Held& held = model[{r, f}];
            std::string bytes(lengthFrom(rng), ' ');
            for (char& c : bytes) c = static_cast<char>('a' + rng() % 26);
            // A field keeps its kind: texts never replace pictures or blobs.
            const bool blob = held.bytes.empty() ? rng() % 2 == 0 : held.blob;
            if (blob) {
                ASSERT_EQ(putBlob(f, std::vector<uint8_t>(bytes.begin(), bytes.end())), 1);
            } else {
                ASSERT_EQ(putMemo(f, bytes), 1);
            }
            held = {blob, bytes};
        }
        reopen();
        checkAll(model, records);
        if (HasFailure()) return;
    }
    ASSERT_EQ(engine.close(wa), 1);
    EXPECT_EQ(engine.outstandingBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, MemoModel, ::testing::Values(uint16_t{1}, uint16_t{33}, uint16_t{64}, uint16_t{512}, uint16_t{1024}));

}  // namespace
}  // namespace vcdx::test
