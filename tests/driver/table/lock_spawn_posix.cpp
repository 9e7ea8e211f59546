// Starting helper programs with posix_spawn.
#include "lock_spawn.h"

#include <spawn.h>
#include <sys/wait.h>

// The caller's environment, handed unchanged to each child.
extern char** environ;

namespace vcdx::test {

ProcessId startProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // words owns the strings, keeping these pointers valid through posix_spawn; argv[0] is the
    // program path and a null ends the list.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Without posix_spawnp, PATH is not searched, so program must be a path; any failure gives 0.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return static_cast<ProcessId>(pid);
}

int waitProcess(ProcessId process) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(process), &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vcdx::test
