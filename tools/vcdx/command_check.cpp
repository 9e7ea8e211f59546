// vcdx check --file: the tree structure of every tag of an index file read
// on its own, its tag directory included: neighbour links, parent keys, key counts, free-space fields
// and key order. One line per tag, then one per problem; exit 1 when any.
#include "commands.h"

#include "index_file.h"
#include "tree_check.h"

#include <fstream>
#include <iterator>
#include <ostream>

namespace vcdxtool {

using namespace vcdx::index;

Status runCheckOfFile(const Arguments& args, std::ostream& out) {
    std::ifstream in(args.indexFile, std::ios::binary);
    if (!in) return Status::failure("cannot open '" + args.indexFile + "'");
    MemoryPageSource source(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    IndexFileReader reader(source);
    const IndexError error = reader.openAny();
    if (!error.isOk())
        return Status::failure(args.indexFile + ": error " + std::to_string(error.code) + ": " + error.text);

    std::size_t problems = 0;
    std::vector<TagInfo> trees = reader.tags();
    if (reader.compound()) trees.insert(trees.begin(), TagInfo{"(directory)", 0, reader.fileHeader()});
    for (const TagInfo& tag : trees) {
        const std::string name = tag.name.empty() ? std::string("(single)") : tag.name;
        if ((tag.header.options & kOptionCompact) == 0) {
            out << name << ": full-key index, not checked\n";
            continue;
        }
        // Without the table the key type, and with it the pad byte leaves
        // strip, is unknown: the pad that makes the tree consistent wins.
        const bool unique = (tag.header.options & kOptionUnique) != 0;
        TreeReport report = checkTree(source, tag.header, ' ', unique);
        if (!report.problems.empty()) {
            TreeReport zeros = checkTree(source, tag.header, 0, unique);
            if (zeros.problems.size() < report.problems.size()) report = std::move(zeros);
        }
        out << name << ": " << report.keys.size() << " keys, " << report.levels << " levels, "
            << (report.problems.empty() ? "ok" : std::to_string(report.problems.size()) + " problems") << '\n';
        for (const std::string& p : report.problems) out << "  " << p << '\n';
        problems += report.problems.size();
    }
    if (problems) return Status::failure(args.indexFile + ": " + std::to_string(problems) + " problems");
    return Status::ok();
}

}  // namespace vcdxtool
