// File helpers shared by the process runners.
#include "run_process.h"

#include <fstream>
#include <iterator>

namespace vcdxtool::test {

// Reads the file in binary, so CR bytes and any byte above 0x7F come back unchanged. A file that
// cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so bytes from an earlier, longer content never remain after the new ones.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace vcdxtool::test
