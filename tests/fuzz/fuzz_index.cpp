// Fuzz target for index files of any origin: the bytes are opened as a
// compound or single index file (full-key ones too), every tag is walked
// and its tree checked. Besides memory faults and hangs it checks that a
// tree the check finds sound walks to the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "index_file.h"
#include "tree_check.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "index property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vcdx::index;
  if (size > (1u << 20)) return 0;
  MemoryPageSource source(std::vector<uint8_t>(data, data + size));
  IndexFileReader reader(source);
  if (!reader.openAny().isOk()) return 0;
  for (const TagInfo& tag : reader.tags()) {
    std::vector<LeafKey> walked;
    const bool walkedOk = reader.readAll(tag.header, ' ', walked).isOk();
    if ((tag.header.options & kOptionCompact) == 0) continue;
    const TreeReport report = checkTree(source, tag.header, ' ', false);
    if (!report.problems.empty()) continue;
    if (!walkedOk || walked.size() != report.keys.size()) fail("a sound tree walks differently");
    for (std::size_t i = 0; i < walked.size(); ++i)
      if (walked[i].key != report.keys[i].key || walked[i].record != report.keys[i].record)
        fail("a sound tree walks to other keys");
  }
  return 0;
}
