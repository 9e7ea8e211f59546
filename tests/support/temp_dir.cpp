// The temporary directory of a test.
#include "temp_dir.h"

#include <atomic>
#include <random>
#include <stdexcept>

namespace vcdx::test {

// Each name joins a random number with a counter shared by every TempDir in the process. With the
// error_code overload, a name that is taken or cannot be made gives false instead of throwing. Up
// to 100 names are tried before giving up.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("vcdx-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_root = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

// Removal errors go into the error_code because a destructor must not throw. A failed removal
// leaves the directory behind.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

// An empty name keeps the source's file name, and an existing copy is overwritten. Owner read and
// write bits are added, so the copy of a read-only fixture can still be patched.
std::string TempDir::copyIn(const std::filesystem::path& source, const std::string& name) const {
    const auto target = m_root / (name.empty() ? source.filename().string() : name);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target.string();
}

}  // namespace vcdx::test
