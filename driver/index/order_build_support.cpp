// What the driver's order builds share (see order_build_support.h).
#include "order_build_support.h"

#include <filesystem>

namespace vcdx {

namespace {

// Shared by every BuildSlot: true from the moment a slot is made until the slot that took it is
// destroyed.
bool g_building = false;

}  // namespace

// A slot made while another build runs finds the flag already set and stays untaken; setting the
// flag again leaves it true.
BuildSlot::BuildSlot() : m_taken(!g_building) { g_building = true; }

BuildSlot::~BuildSlot() {
    // Only the taking slot clears the flag, so a refused nested slot leaving scope keeps the outer
    // build's slot held.
    if (m_taken) g_building = false;
}

std::string directoryOf(const std::string& path) {
    // Either separator counts: "C:\dir\t.cdx" gives "C:\dir", and a bare "t.cdx" gives "".
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Status fromBuild(const index::BuildResult& built, const std::string& path) {
    if (built.isOk()) return Status::ok();
    // A kReported failure becomes a silent status rather than an error with a code.
    if (built.code == index::SortError::kReported) return Status::silent();
    return Status::error(built.code, built.text.empty() ? path : built.text);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps a missing file or a failed removal from throwing; both are
    // ignored.
    std::filesystem::remove(path, ec);
}

}  // namespace vcdx
