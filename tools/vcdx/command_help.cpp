// vcdx help: the whole usage text, or one command's entries cut from it, so
// that a command's help never says other than the full text.
#include "help.h"

#include "commands.h"
#include "status.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace vcdxtool {
namespace {

constexpr const char* kCommandsHeading = "Commands:\n";
constexpr const char* kOptionsHeading = "\nOptions:\n";

// An entry of the command list begins with two blanks and the command's
// name; its other lines are indented further.
bool startsEntry(const std::string& line) {
    return line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ';
}

std::string firstWord(const std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    const std::size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isHelpWord(const std::string& word) {
    return word == "--help" || word == "-h";
}

}  // namespace

std::string commandUsage(const std::string& command) {
    const std::string text = usageText();
    const std::size_t commands = text.find(kCommandsHeading);
    const std::size_t options = text.find(kOptionsHeading);
    if (command.empty() || commands == std::string::npos || options == std::string::npos) return {};
    std::istringstream list(text.substr(commands + std::char_traits<char>::length(kCommandsHeading),
                                        options - commands - std::char_traits<char>::length(kCommandsHeading)));
    std::string entries;
    bool inEntry = false;
    for (std::string line; std::getline(list, line);) {
        if (startsEntry(line)) inEntry = firstWord(line) == command;
        if (inEntry) entries += line + '\n';
    }
    if (entries.empty()) return {};
    return "usage: vcdx " + command + " ...\n\n" + entries + text.substr(options);
}

int answerHelp(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    const bool asked = std::any_of(words.begin(), words.end(), isHelpWord);
    if (words.empty() || (words[0] != "help" && !asked)) return -1;
    // "help", "--help", "help COMMAND", "COMMAND --help".
    std::string command;
    if (words[0] == "help") {
        if (words.size() > 2) {
            err << "vcdx: help takes one COMMAND\nTry 'vcdx --help'.\n";
            return kExitUsage;
        }
        if (words.size() == 2 && !isHelpWord(words[1])) command = words[1];
    } else if (!isHelpWord(words[0]) && words[0].rfind("--", 0) != 0) {
        command = words[0];
    }
    if (command.empty()) {
        out << usageText();
        return kExitOk;
    }
    const std::string usage = commandUsage(command);
    if (usage.empty()) {
        err << "vcdx: unknown command '" << command << "'\nTry 'vcdx --help'.\n";
        return kExitUsage;
    }
    out << usage;
    return kExitOk;
}

}  // namespace vcdxtool
