// Process runner on Windows: cmd.exe does the redirections and returns the
// program's exit code directly.
#include "run_process.h"

#include <cstdlib>

namespace vcdxtool::test {
namespace {

std::string quote(const std::string& word) {
    std::string q = "\"";
    for (char c : word) {
        if (c == '"') q += "\\\"";
        else q.push_back(c);
    }
    return q + "\"";
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& scratch) {
    const auto in = scratch / "stdin.txt", out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    writeFile(in, input);
    // cmd.exe drops the outer quotes of the whole line; the extra pair keeps the inner ones.
    std::string command = "\"" + quote(program);
    for (const auto& a : args) command += " " + quote(a);
    command += " <" + quote(in.string()) + " >" + quote(out.string()) + " 2>" + quote(err.string()) + "\"";
    ProcessResult result;
    result.exitCode = std::system(command.c_str());
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

}  // namespace vcdxtool::test
