// Fuzz target for text imports: the input is a text file appended to a
// table of every plain field kind (and a memo field the import passes
// over), as delimited text or, when its first byte is odd, fixed width.
// Besides memory faults it checks what a caller relies on: the import
// succeeds whatever the bytes, adds at most one record per line, and every
// record it adds reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "test_engine.h"

namespace {

using vcdx::test::TempDir;
using vcdx::test::TestEngine;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "text import property broken: %s\n", what);
  std::abort();
}

// Reads a field as text and tells whether the read succeeded and stayed
// within `width` bytes.
bool readsWithin(TestEngine& engine, WORKAREA* wa, uint16_t field, std::size_t width) {
  char buffer[1100] = {};
  VALUE v{};
  v.type = VT_CHAR;
  v.data.text = buffer;
  if (!engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, wa, field, &v)) return false;
  return std::string(buffer).size() <= width;
}

TempDir& fuzzDir() {
  static TempDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TestEngine engine;
  const std::string table = fuzzDir().path("IMPORT.DBF");
  const std::string text = fuzzDir().path("import.txt");
  {
    std::ofstream out(text, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  WORKAREA* wa = engine.newArea();
  check(engine.create(wa, table,
                      {{"NAME", FT_CHARACTER, 6},
                       {"QTY", FT_NUMERIC, 6, 2},
                       {"NOTES", FT_MEMO, 10},
                       {"DAY", FT_DATE, 8},
                       {"OK", FT_LOGICAL, 1}}) == 1,
        "table created");
  DBTRANSINFO info{};
  info.textFile = text.c_str();
  info.textKind = (data[0] & 1) ? TRANS_TEXT_FIXED : TRANS_TEXT_DELIMITED;
  check(engine.call<PFN_dbfTrans>(SLOT_dbfTrans, wa, &info) == 1, "import succeeds");

  std::size_t lines = 1;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  const uint32_t count = engine.recCount(wa);
  check(count <= lines, "at most one record per line");
  for (uint32_t r = 1; r <= count; ++r) {
    check(engine.go(wa, static_cast<int32_t>(r)) == 1, "record readable");
    // Zero bytes are kept as they came, so a text may read shorter. The
    // status is asked directly: imported bytes may spell any marker text.
    check(readsWithin(engine, wa, 1, 6), "text field within its width");
    check(readsWithin(engine, wa, 4, 8), "date field within its width");
    (void)engine.getDouble(wa, 2);
  }
  check(engine.close(wa) == 1, "table closes");
  check(engine.outstandingBlocks() == 0, "engine memory given back");
  std::remove(table.c_str());
  std::remove((table.substr(0, table.size() - 4) + ".FPT").c_str());
  return 0;
}
