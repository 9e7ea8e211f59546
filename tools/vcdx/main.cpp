// vcdx: command-line tool for tables. Parses the command line and hands it
// to the command; every failure ends here with one line on stderr.
#include "arguments.h"
#include "commands.h"
#include "help.h"
#include "order_commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

// Dispatches on the first word in a fixed order: help, fts, order commands, then the commands that
// read their own words, and finally the general parser. Each path flushes stdout before writing
// its one error line to stderr, and a usage error adds a hint line.
int main(int argc, char** argv) {
    using namespace vcdxtool;
    // Set before any input is read or output written, so every byte passes unchanged.
    useBinaryStdio();
    const std::vector<std::string> words(argv + 1, argv + argc);
    // answerHelp gives -1 when no help is asked for; any other value is the exit status.
    if (const int helped = answerHelp(words, std::cout, std::cerr); helped >= 0) return helped;
    if (!words.empty() && words[0] == "fts") {
        // The full-text commands name an index file beside the table.
        const Status fts = runFts(words, std::cout);
        std::cout.flush();
        if (!fts.isOk()) std::cerr << "vcdx: " << fts.message() << '\n';
        if (fts.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return fts.exitCode();
    }
    // Orders are worked on through the driver linked into the tool.
    if (isOrderCommand(words)) {
        const Status ordered = runOrderCommand(words, std::cout);
        std::cout.flush();
        if (!ordered.isOk()) std::cerr << "vcdx: " << ordered.message() << '\n';
        if (ordered.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return ordered.exitCode();
    }
    // With --help or -h among the words, pack, zap, count, seek, set, export, import, encrypt and
    // decrypt skip their own handlers and go on to the general parser; fts and order commands were
    // dispatched before this check.
    const bool helpAsked = std::find(words.begin(), words.end(), "--help") != words.end() ||
                           std::find(words.begin(), words.end(), "-h") != words.end();
    if (!words.empty() && (words[0] == "pack" || words[0] == "zap") && !helpAsked) {
        // zap's question goes to stderr, so it stays out of the command's stdout.
        const Status packed = runPackOrZap(words, std::cin, std::cout, std::cerr);
        std::cout.flush();
        if (!packed.isOk()) std::cerr << "vcdx: " << packed.message() << '\n';
        if (packed.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return packed.exitCode();
    }
    if (!words.empty() && words[0] == "count" && !helpAsked) {
        const Status counted = runCount(words, std::cout);
        std::cout.flush();
        if (!counted.isOk()) std::cerr << "vcdx: " << counted.message() << '\n';
        if (counted.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return counted.exitCode();
    }
    if (!words.empty() && (words[0] == "seek" || words[0] == "set") && !helpAsked) {
        const Status keyed = runSeekOrSet(words, std::cout);
        std::cout.flush();
        if (!keyed.isOk()) std::cerr << "vcdx: " << keyed.message() << '\n';
        if (keyed.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return keyed.exitCode();
    }
    if (!words.empty() && !helpAsked &&
        (words[0] == "export" || words[0] == "import" || words[0] == "encrypt" || words[0] == "decrypt")) {
        const bool text = words[0] == "export" || words[0] == "import";
        const Status moved = text ? runExportOrImport(words, std::cout) : runCipher(words, std::cout);
        std::cout.flush();
        if (!moved.isOk()) std::cerr << "vcdx: " << moved.message() << '\n';
        if (moved.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
        return moved.exitCode();
    }
    Arguments args;
    Status status = parseArguments(words, args);
    if (status.isOk() && args.command == "help") {
        std::cout << usageText();
        return kExitOk;
    }
    // An index file read on its own needs neither the engine nor the driver.
    if (status.isOk() && (args.command == "keys" || args.command == "check")) {
        // These read an index file on their own, so they run before startEngine.
        status = args.command == "keys" ? runKeysOfFile(args, std::cout) : runCheckOfFile(args, std::cout);
        std::cout.flush();
        if (!status.isOk()) std::cerr << "vcdx: " << status.message() << '\n';
        return status.exitCode();
    }
    // Each step runs only when all earlier ones succeeded, so the lock scheme is set after the
    // engine starts and before any command runs.
    if (status.isOk()) status = startEngine();
    if (status.isOk()) zr_SetLockScheme(args.lockSchemeB ? 1 : 0);
    if (status.isOk()) {
        // Any parsed command not named in this chain is run as delete or recall.
        if (args.command == "info") status = runInfo(args, std::cout);
        else if (args.command == "dump") status = runDump(args, std::cout);
        else if (args.command == "create") status = runCreate(args);
        else if (args.command == "append") status = runAppend(args, std::cin, std::cout);
        else if (args.command == "lock-test") status = runLockTest(args, std::cout);
        else if (args.command == "eval") status = runEval(args, std::cout);
        else status = runDeleteOrRecall(args);
    }
    std::cout.flush();
    if (!status.isOk()) {
        std::cerr << "vcdx: " << status.message() << '\n';
        if (status.exitCode() == kExitUsage) std::cerr << "Try 'vcdx --help'.\n";
    }
    return status.exitCode();
}
