// Fuzz target for the full-text library's text handling: folding, the
// split of a search text into words, the quoting of the lookup query, and
// the agreement between an index search and verification. Besides memory
// faults it checks the promises the search rule rests on: folded text is
// valid UTF-8 without blank runs and folds to itself again, words hold no
// blank, the query quotes every word so that it reads back unchanged, and
// a record that verification accepts is always among the candidates.
//
// Input: byte 0 splits the rest into a record text and a search text.
#include "fold.h"
#include "fts/fts.h"
#include "search_rule.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <random>
#include <vector>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "full-text property broken: %s\n", what);
    std::abort();
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                                : lead >= 0xF0 && lead <= 0xF4 ? 3 : 4;
        if (extra == 4 || s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

void checkFold(std::string_view text) {
    const std::string folded = fts::foldText(text);
    if (!validUtf8(folded)) fail("folded text is not UTF-8");
    if (folded.find("  ") != std::string::npos) fail("folded text keeps a run of blanks");
    if (fts::foldText(folded) != folded) fail("folding twice differs from folding once");
    std::string reused = "stale";
    fts::foldInto(text, reused);
    if (reused != folded) fail("foldInto differs from foldText");
}

// Reads the quoted strings of a query back, in order; "AND", "OR" and
// parentheses between them are skipped.
std::vector<std::string> unquote(const std::string& query) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < query.size();) {
        if (query[i] != '"') {
            ++i;
            continue;
        }
        std::string word;
        for (++i;; ++i) {
            if (i >= query.size()) fail("query ends inside a quoted string");
            if (query[i] == '"') {
                if (i + 1 < query.size() && query[i + 1] == '"') {
                    word += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            word += query[i];
        }
        out.push_back(word);
    }
    return out;
}

void checkWords(std::string_view record, std::string_view search) {
    fts::SearchWords words;
    if (fts::parseSearch(search, words) != 0) return;
    for (const auto* list : {&words.indexed, &words.scanned})
        for (const std::string& word : *list)
            if (word.empty() || word.find_first_of(" \t\r\n") != std::string::npos) fail("a word is empty or holds a blank");
    for (const std::string& word : words.indexed)
        if (fts::utf8Length(word) < fts::kTrigram) fail("a short word is looked up as trigrams");
    for (const std::string& word : words.scanned)
        if (fts::utf8Length(word) >= fts::kTrigram) fail("a long word is only scanned");

    // Trigram alternatives as the index would give them: taken from the record.
    const std::string folded = fts::foldText(record);
    std::vector<std::vector<std::string>> alternatives(1);
    for (std::size_t i = 0; i + 3 <= folded.size() && alternatives[0].size() < 8; i += 3) alternatives[0].push_back(folded.substr(i, 3));
    std::vector<std::string> expected = words.indexed;
    expected.insert(expected.end(), alternatives[0].begin(), alternatives[0].end());
    if (unquote(fts::trigramQuery(words, alternatives)) != expected) fail("a quoted word does not read back");

    bool all = true;
    for (const auto* list : {&words.indexed, &words.scanned})
        for (const std::string& word : *list) all = all && folded.find(word) != std::string::npos;
    if (fts::matchesFolded(folded, words) != all) fail("match differs from a substring test");
}

// One index per process, holding the previous inputs' records too, so a
// search runs against texts of every shape seen so far. It lies in memory
// where the system offers a file system there: every search commits.
int index() {
    static int handle = [] {
        std::error_code ec;
        const std::filesystem::path folder =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::string path = (folder / ("fuzz_fts_" + std::to_string(std::random_device{}()) + ".ia")).string();
        std::filesystem::remove(path);
        const int h = FtsCreate(path.c_str(), 20, 2, 1, 1);
        if (h <= 0) fail("cannot create the index");
        static const std::string made = path;
        std::atexit([] {
            FtsClose(handle);
            std::error_code ignored;
            std::filesystem::remove(made, ignored);
        });
        return h;
    }();
    return handle;
}

void checkIndex(const std::string& record, const std::string& search) {
    const int h = index();
    const long recno = FtsAdd(h, record.c_str());
    if (recno <= 0) fail("add failed");
    const int verified = FtsVerify(h, record.c_str(), search.c_str(), FTS_VERIFY_WORDS);
    const int set = FtsSet(h, search.c_str());
    if (verified < 0) {
        if (set != verified) fail("search and verification refuse a text differently");
        return;
    }
    bool listed = false;
    for (long r; (r = FtsNextRec(h)) > 0;) listed = listed || r == recno;
    if (verified == 1 && !listed) fail("a record verification accepts is no candidate");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t split = 1 + data[0] % size;
    // Texts reach the library zero-terminated: a zero byte ends them there.
    auto text = [&](std::size_t from, std::size_t to) {
        std::string s(reinterpret_cast<const char*>(data) + from, to - from);
        return s.substr(0, s.find('\0'));
    };
    const std::string record = text(1, split);
    const std::string search = text(split, size);
    checkFold(record);
    checkFold(search);
    checkWords(record, search);
    checkIndex(record, search);
    return 0;
}
