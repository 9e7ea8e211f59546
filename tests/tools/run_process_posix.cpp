// Process runner on POSIX: the shell does the redirections; the exit status
// is taken out of the wait status.
#include "run_process.h"

#include <cstdlib>
#include <sys/wait.h>

namespace vcdxtool::test {
namespace {

std::string quote(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') q += "'\\''";
        else q.push_back(c);
    }
    return q + "'";
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& scratch) {
    const auto in = scratch / "stdin.txt", out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    writeFile(in, input);
    std::string command = quote(program);
    for (const auto& a : args) command += " " + quote(a);
    command += " <" + quote(in.string()) + " >" + quote(out.string()) + " 2>" + quote(err.string());
    const int status = std::system(command.c_str());
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

}  // namespace vcdxtool::test
