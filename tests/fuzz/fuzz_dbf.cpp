// Fuzz target for table files: the input is written as a table (and, after
// the marker "<<FPT>>", its memo file), opened through the driver's
// function table, walked both ways reading every field by every type, then
// appended to, deleted from and closed. Besides memory faults it checks what
// a caller relies on: walks end, the record count grows by one per append,
// a second shared area sees the append, and every block and file the driver
// takes is given back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_engine.h"

namespace {

using vcdx::test::TempDir;
using vcdx::test::TestEngine;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "table property broken: %s\n", what);
  std::abort();
}

TempDir& fuzzDir() {
  static TempDir dir;
  return dir;
}

// An input holding this marker is a table followed by its memo file.
constexpr char kMemoMarker[] = "<<FPT>>";

void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Engine settings picked from the input, so that mutations reach them.
struct Options {
  bool shared;
  bool hideDeleted;
  const char* dateFormat;
  uint16_t epoch;
};

Options optionsFor(const uint8_t* data, std::size_t size) {
  unsigned hash = static_cast<unsigned>(size);
  for (std::size_t i = 0; i < size; i += 7) hash = hash * 31 + data[i];
  static const char* const kFormats[] = {"MM/DD/YY", "DD.MM.CCYY", "DD-MMM-YY", "CCYYMMDD"};
  return {(hash & 1) != 0, (hash & 2) != 0, kFormats[(hash >> 2) & 3],
          static_cast<uint16_t>((hash & 16) ? 1950 : 0)};
}

class Session {
 public:
  Session(TestEngine& engine, WORKAREA* wa) : m_engine(engine), m_wa(wa) {}

  uint16_t fieldCount() {
    uint16_t count = 0;
    m_engine.call<PFN_dbfFieldCount>(SLOT_dbfFieldCount, m_wa, &count);
    return count;
  }

  int32_t recordLength() {
    VALUE v{};
    m_engine.call<PFN_dbfInfo>(SLOT_dbfInfo, m_wa, static_cast<uint16_t>(4), &v);
    return v.data.i32;
  }

  // A memo comes in a block from the engine's allocator, `extra` bytes and
  // a terminating zero; the caller gives it back.
  void readMemo(uint16_t field, uint16_t type, uint16_t lineWidth) {
    VALUE v{};
    v.type = type;
    v.length = lineWidth;
    if (m_engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, m_wa, field, &v) != 1 || !v.data.ptr) return;
    const char* bytes = static_cast<const char*>(v.data.ptr);
    volatile char last = bytes[v.extra];  // the sanitizer checks the block is that long
    check(last == 0, "memo block not terminated");
    reinterpret_cast<VCDX_SVC_FREE>(m_engine.services().slot[SVC_FREE])(v.data.ptr);
  }

  // The current record image, in a buffer exactly as long as a record.
  std::vector<char> image() {
    const int32_t length = recordLength();
    check(length >= 1 && length <= 65536, "record length out of range");
    std::vector<char> bytes(static_cast<std::size_t>(length));
    VALUE whole{};
    whole.data.text = bytes.data();
    m_engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, m_wa, static_cast<uint16_t>(0), &whole);
    return bytes;
  }

  // Every field by every type the table code converts. Buffers are exactly
  // as large as the driver may fill, so a longer write is caught.
  void readRecord(uint16_t fields) {
    image();

    static const uint16_t kTypes[] = {VT_ASK,  VT_INT16,   VT_INT32, VT_DOUBLE, VT_NUMERIC, VT_DATE,
                                      VT_LOGICAL, VT_CHAR, VT_DATE_TEXT, 77};
    std::vector<char> text(1024);
    std::vector<char> dateText(sizeof(VCDX_TASKSTATE::dateFormat));
    for (uint16_t f = 1; f <= fields + 1; ++f) {
      for (uint16_t type : kTypes) {
        VALUE v{};
        v.type = type;
        if (type == VT_CHAR) v.data.text = text.data();
        if (type == VT_DATE_TEXT) v.data.text = dateText.data();
        m_engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, m_wa, f, &v);
      }
      readMemo(f, VT_MEMO, 0);
      readMemo(f, VT_MEMO, 20);
      readMemo(f, VT_BLOB_MEMORY, 0);
    }
    int16_t flag = 0;
    m_engine.call<PFN_dbfDeleted>(SLOT_dbfDeleted, m_wa, &flag);
    VALUE enciphered{};
    enciphered.data.i32 = 1;
    m_engine.call<PFN_dbfInfo>(SLOT_dbfInfo, m_wa, static_cast<uint16_t>(5), &enciphered);
  }

  // The table facts, each into a buffer of the documented size.
  void readInfo() {
    struct Ask {
      uint16_t code;
      std::size_t buffer;
    };
    static const Ask kAsks[] = {{1, 261}, {2, 11}, {3, sizeof(VCDX_TASKSTATE::dateFormat)}, {4, 0}, {5, 0}, {99, 0}};
    for (const Ask& ask : kAsks) {
      std::vector<char> text(ask.buffer);
      VALUE v{};
      if (ask.buffer) v.data.text = text.data();
      m_engine.call<PFN_dbfInfo>(SLOT_dbfInfo, m_wa, ask.code, &v);
    }
    char name[11];
    m_engine.call<PFN_dbfAlias>(SLOT_dbfAlias, m_wa, name);
    for (uint16_t f = 0; f <= fieldCount() + 1; ++f) {
      m_engine.call<PFN_dbfFieldName>(SLOT_dbfFieldName, m_wa, f, name);
    }
  }

  void walk(uint16_t fields) {
    const uint32_t count = m_engine.recCount(m_wa);
    m_engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, m_wa);
    for (uint64_t steps = 0; !m_engine.eof(m_wa); ++steps) {
      check(steps <= count, "forward walk does not end");
      readRecord(fields);
      m_engine.skip(m_wa, 1);
    }
    m_engine.call<PFN_dbfGoBottom>(SLOT_dbfGoBottom, m_wa);
    for (uint64_t steps = 0; !m_engine.eof(m_wa); ++steps) {
      check(steps <= count, "backward walk does not end");
      readRecord(fields);
      m_engine.skip(m_wa, -1);
      if (m_engine.bof(m_wa)) break;
    }
    // The walk an engine does with its deleted setting and filters.
    m_engine.call<PFN_dbfGoTop>(SLOT_dbfGoTop, m_wa);
    for (uint64_t steps = 0; !m_engine.eof(m_wa); ++steps) {
      check(steps <= count, "filtered walk does not end");
      m_engine.call<PFN_dbfSkipFilter>(SLOT_dbfSkipFilter, m_wa, 1);
    }
    // The phantom record and a record past it.
    m_engine.go(m_wa, static_cast<int32_t>(count + 1));
    readRecord(fields);
    m_engine.go(m_wa, static_cast<int32_t>(count + 5));
  }

  // Puts a value of the field's natural type into each field.
  void fill(uint16_t fields) {
    for (uint16_t f = 1; f <= fields; ++f) {
      VALUE ask{};
      m_engine.call<PFN_dbfGetValue>(SLOT_dbfGetValue, m_wa, f, &ask);
      switch (ask.type) {
        case VT_NUMERIC: m_engine.putDouble(m_wa, f, -1234.5678); break;
        case VT_INT32: m_engine.putDouble(m_wa, f, 42); break;
        case VT_DATE: {
          m_engine.putDay(m_wa, f, 2451545);
          char text[] = "12/31/99";
          VALUE v{};
          v.type = VT_DATE_TEXT;
          v.data.text = text;
          m_engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, m_wa, f, &v);
          break;
        }
        case VT_LOGICAL: m_engine.putLogical(m_wa, f, true); break;
        case VT_MEMO:
        case VT_BLOB_MEMORY: {
          char text[] = "a memo of a few words\r\nand a second line";
          VALUE v{};
          v.type = VT_MEMO;
          v.data.text = text;
          m_engine.call<PFN_dbfPutValue>(SLOT_dbfPutValue, m_wa, f, &v);
          break;
        }
        default: m_engine.putText(m_wa, f, "fuzz value that is longer than many fields are"); break;
      }
    }
  }

 private:
  TestEngine& m_engine;
  WORKAREA* m_wa;
};

// Descriptors this process holds; a table closed or refused must not keep
// its file open.
std::size_t openFiles() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

void run(const uint8_t* data, std::size_t size) {
  const std::size_t filesBefore = openFiles();
  const std::string path = fuzzDir().path("FUZZ.DBF");
  const std::string memoPath = fuzzDir().path("FUZZ.FPT");
  const uint8_t* marker = std::search(data, data + size, kMemoMarker, kMemoMarker + sizeof kMemoMarker - 1);
  if (marker != data + size) {
    const std::size_t tableSize = static_cast<std::size_t>(marker - data);
    const std::size_t skip = tableSize + sizeof kMemoMarker - 1;
    writeFile(path, data, tableSize);
    writeFile(memoPath, data + skip, size - skip);
  } else {
    writeFile(path, data, size);
    std::filesystem::remove(memoPath);
  }
  const Options options = optionsFor(data, size);

  TestEngine engine;
  engine.state().deleted = options.hideDeleted ? 1 : 0;
  std::strcpy(engine.state().dateFormat, options.dateFormat);
  engine.state().epoch = options.epoch;
  engine.state().noProductionIndex = 1;

  WORKAREA* wa = engine.newArea();
  if (engine.open(wa, path, "FUZZ", options.shared) != 1) {
    check(engine.outstandingBlocks() == 0, "failed open keeps memory");
    check(openFiles() == filesBefore, "failed open keeps a file open");
    return;
  }
  Session session(engine, wa);
  const uint16_t fields = session.fieldCount();
  session.readInfo();
  session.walk(fields);

  // A shared table is opened a second time, as a second program would.
  WORKAREA* other = nullptr;
  if (options.shared) {
    other = engine.newArea();
    check(engine.open(other, path, "OTHER", true) == 1, "second shared open failed");
  }

  const uint32_t before = engine.recCount(wa);
  if (engine.append(wa, 0) == 1) {
    check(engine.recCount(wa) == before + 1, "append did not add one record");
    session.fill(fields);
    check(engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa) == 1, "delete of the new record failed");
    check(engine.deleted(wa), "deleted record does not answer deleted");
    if (other) {
      check(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa) == 1, "flush of the new record failed");
      check(engine.recCount(other) == before + 1, "the other area misses the appended record");
      engine.go(other, static_cast<int32_t>(before + 1));
      const std::vector<char> written = session.image();
      const std::vector<char> seen = Session(engine, other).image();
      check(written == seen, "the other area reads another record");
    }
    engine.append(wa, 1);
    engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa);
    session.walk(fields);
  }
  if (other) engine.close(other);
  engine.close(wa);
  check(engine.outstandingBlocks() == 0, "closed table keeps memory");
  check(openFiles() == filesBefore, "closed table keeps a file open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  run(data, size);
  return 0;
}
