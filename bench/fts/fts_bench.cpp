// bench-fts: builds a full-text index over catalog-like record images and
// times searches of 1-3 words (lookup, candidates and verification, as the
// catalog searches) beside a plain scan that verifies every record.
// Not a test: it prints figures and checks that both ways find the same.
#include "compare/platform.h"
#include "fts/fts.h"
#include "workload/prng.h"
#include "workload/table_image.h"
#include "workload/workload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Elapsed time, or with --cpu the process's CPU time, which a busy machine
// disturbs less.
bool g_cpuTime = false;

// With --cpu the process CPU milliseconds are turned into seconds. Otherwise it reads the steady
// clock, whose epoch is arbitrary, so only differences between two readings mean anything.
double nowSeconds() {
    if (g_cpuTime) return bench::processCpuMillis() / 1000.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double secondsSince(double start) { return nowSeconds() - start; }

// Nearest rank with no interpolation: index floor(p·n), clamped to the last value. With 1000
// values p 0.99 picks index 990; with 4 values p 0.5 picks index 2, the upper middle. Callers pass
// at least one value: searches is at least 1 and the scan figures are guarded by empty().
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Words of a record's title and artist: what a collector types.
std::vector<std::string> wordsOf(const std::string& image) {
    std::vector<std::string> words;
    std::string word;
    // Bytes 1 to 175 are split at spaces. Runs of padding spaces give no empty words, and the last
    // word is kept after the loop.
    for (std::size_t i = 1; i < 176 && i < image.size(); ++i) {  // TITLE and ARTIST
        const char c = image[i];
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Candidates the library returns, each verified against its record;
// `lookupSeconds` is the part spent in FtsSet and FtsNextRec.
std::vector<long> indexedSearch(int handle, const std::vector<std::string>& images, const std::string& text,
                                double& lookupSeconds) {
    // The caller times lookup and verification together; `lookupSeconds` covers only FtsSet and
    // the FtsNextRec loop.
    const double start = nowSeconds();
    std::vector<long> candidates, found;
    if (FtsSet(handle, text.c_str()) > 0)
        for (long recno; (recno = FtsNextRec(handle)) > 0;) candidates.push_back(recno);
    lookupSeconds = secondsSince(start);
    for (long recno : candidates)
        if (FtsVerify(handle, images[recno - 1].c_str(), text.c_str(), FTS_VERIFY_WORDS) == 1) found.push_back(recno);
    return found;
}

// Every image is verified in order, so `found` is in ascending record order. The
// element-by-element comparison with the indexed result therefore also needs the candidates in
// ascending order.
std::vector<long> scanSearch(int handle, const std::vector<std::string>& images, const std::string& text) {
    std::vector<long> found;
    for (std::size_t i = 0; i < images.size(); ++i)
        if (FtsVerify(handle, images[i].c_str(), text.c_str(), FTS_VERIFY_WORDS) == 1) found.push_back(static_cast<long>(i) + 1);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 100000;
    int searches = 1000;
    int scans = 50;  // the scan takes long; a sample of the same searches
    std::string dir = std::filesystem::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--cpu") g_cpuTime = true;
        else if (option == "--n" && hasValue) count = std::strtoul(argv[++i], nullptr, 10);
        else if (option == "--searches" && hasValue) searches = std::atoi(argv[++i]);
        else if (option == "--scans" && hasValue) scans = std::atoi(argv[++i]);
        else if (option == "--dir" && hasValue) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench-fts [--n N] [--searches S] [--scans K] [--dir DIR] [--cpu]\n");
            return 2;
        }
    }
    // strtoul and atoi give 0 for text that is not a number, so such values are rejected here. A
    // scans value of 0 or less is allowed and skips the scan phase.
    if (count == 0 || searches <= 0) {
        std::fprintf(stderr, "bench-fts: --n and --searches want positive counts\n");
        return 2;
    }
    const bench::Workload workload(count);
    std::vector<std::string> images;
    images.reserve(count);
    // One buffer is reused: formatRecord writes each record over it, and push_back stores a copy.
    std::string image(bench::kRecordLength, ' ');
    for (std::size_t i = 0; i < count; ++i) {
        bench::formatRecord(workload, workload[i], reinterpret_cast<uint8_t*>(image.data()));
        images.push_back(image);
    }
    const std::string path = (std::filesystem::path(dir) / "bench-fts.ia").string();
    // Removing any file from an earlier run lets FtsCreate start fresh. A missing file is not an
    // error for remove.
    std::filesystem::remove(path);

    // The build time covers creating the file, every add and the close.
    double start = nowSeconds();
    int handle = FtsCreate(path.c_str(), 20, 2, 1, 1);
    if (handle <= 0) {
        std::fprintf(stderr, "bench-fts: cannot create %s (%d)\n", path.c_str(), handle);
        return 1;
    }
    for (const std::string& text : images) {
        // Records are added in image order. indexedSearch relies on the n-th add being record n.
        if (FtsAdd(handle, text.c_str()) <= 0) {
            std::fprintf(stderr, "bench-fts: add failed\n");
            return 1;
        }
    }
    FtsClose(handle);
    const double buildSeconds = secondsSince(start);
    // The searches run on the file reopened after the build was closed.
    handle = FtsOpen(path.c_str(), 20, 1);

    // A fixed seed gives the same search texts on every run with the same --n.
    bench::Prng prng(bench::kSeed ^ 0x465453);
    std::vector<std::string> texts;
    for (int s = 0; s < searches; ++s) {
        const std::vector<std::string> words = wordsOf(images[prng.below(static_cast<uint32_t>(count))]);
        // Between 1 and 3 words are drawn, possibly repeated, from one random record's title and
        // artist. A record with no words falls back to "rock".
        const int wanted = prng.between(1, 3);
        std::string text;
        for (int w = 0; w < wanted && !words.empty(); ++w) text += (text.empty() ? "" : " ") + words[prng.below(static_cast<uint32_t>(words.size()))];
        texts.push_back(text.empty() ? "rock" : text);
    }

    // All searches first, then the scans: a scan between two searches would
    // leave the searches cold caches, which the catalog's searches do not see.
    std::vector<double> indexed, lookups, scanned;
    std::vector<std::vector<long>> results;
    std::size_t matches = 0;
    for (int s = 0; s < searches; ++s) {
        start = nowSeconds();
        double lookup = 0;
        results.push_back(indexedSearch(handle, images, texts[s], lookup));
        indexed.push_back(secondsSince(start));
        lookups.push_back(lookup);
        matches += results.back().size();
    }
    // Only the first min(scans, searches) texts are scanned, each against the indexed result for
    // the same text.
    for (int s = 0; s < std::min(scans, searches); ++s) {
        start = nowSeconds();
        const std::vector<long> all = scanSearch(handle, images, texts[s]);
        scanned.push_back(secondsSince(start));
        if (all != results[s]) {
            std::fprintf(stderr, "bench-fts: index and scan disagree on '%s'\n", texts[s].c_str());
            return 1;
        }
    }
    FtsClose(handle);
    const auto fileBytes = std::filesystem::file_size(path);
    std::filesystem::remove(path);

    const double indexedMedian = percentile(indexed, 0.5);
    // The median is 0 when nothing was scanned; the scan line is then not printed.
    const double scanMedian = scanned.empty() ? 0 : percentile(scanned, 0.5);
    std::printf("records=%zu build_s=%.3f build_rec_per_s=%.0f file_mb=%.1f\n", count, buildSeconds,
                static_cast<double>(count) / buildSeconds, static_cast<double>(fileBytes) / 1e6);
    std::printf("searches=%d matches_avg=%.1f search_median_ms=%.3f search_p99_ms=%.3f lookup_median_ms=%.3f\n",
                searches, static_cast<double>(matches) / searches, indexedMedian * 1e3,
                percentile(indexed, 0.99) * 1e3, percentile(lookups, 0.5) * 1e3);
    if (!scanned.empty()) {
        // scan_over_search is the ratio of the medians: a 40 ms scan against a 0.5 ms search
        // prints 80.0.
        std::printf("scans=%zu scan_median_ms=%.3f scan_p99_ms=%.3f scan_over_search=%.1f\n", scanned.size(),
                    scanMedian * 1e3, percentile(scanned, 0.99) * 1e3, scanMedian / indexedMedian);
    }
    return 0;
}
