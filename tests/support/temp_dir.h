// A fresh directory per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace vcdx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // The path of `name` inside the directory.
    std::string path(const std::string& name) const { return (m_root / name).string(); }
    // Copies a file in (fixtures are never changed in place); returns the copy's path.
    std::string copyIn(const std::filesystem::path& source, const std::string& name = {}) const;

private:
    std::filesystem::path m_root;
};

}  // namespace vcdx::test
