// Runs a program with arguments, standard input from a text and standard
// output and error captured, for end-to-end tests of the built tool.
#ifndef VCDXTOOL_TEST_RUN_PROCESS_H
#define VCDXTOOL_TEST_RUN_PROCESS_H

#include <filesystem>
#include <string>
#include <vector>

namespace vcdxtool::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program did not end normally
    std::string out;
    std::string err;
};

// `scratch` is a folder for the redirection files.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& scratch);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vcdxtool::test

#endif
