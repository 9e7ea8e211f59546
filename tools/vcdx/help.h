// Help on the command line: "vcdx help [COMMAND]", "vcdx --help" and
// "vcdx COMMAND --help", each answered from the one usage text.
#ifndef VCDXTOOL_HELP_H
#define VCDXTOOL_HELP_H

#include <iosfwd>
#include <string>
#include <vector>

namespace vcdxtool {

// One command's part of the usage text: its entries in the command list
// (a command with several forms, like fts, has one per form), then the
// options and the exit statuses. Empty when no entry names the command.
std::string commandUsage(const std::string& command);

// Answers the words when they ask for help: writes the text to `out` and
// returns the exit status (0; 2 with a message on `err` for help on a
// command that does not exist). Returns -1 when no help is asked for.
int answerHelp(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace vcdxtool

#endif
