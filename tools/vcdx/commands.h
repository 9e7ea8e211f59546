// The commands of vcdx. Each opens what it needs, writes its output to the
// given stream and returns the status the program exits with.
#ifndef VCDXTOOL_COMMANDS_H
#define VCDXTOOL_COMMANDS_H

#include "arguments.h"
#include "status.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vcdxtool {

Status runInfo(const Arguments& args, std::ostream& out);
Status runDump(const Arguments& args, std::ostream& out);
Status runCreate(const Arguments& args);
Status runAppend(const Arguments& args, std::istream& in, std::ostream& out);
Status runDeleteOrRecall(const Arguments& args);
Status runLockTest(const Arguments& args, std::ostream& out);
// "fts build TABLE FILE.ia" and "fts search FILE.ia TEXT"; `words` from "fts" on.
Status runFts(const std::vector<std::string>& words, std::ostream& out);
Status runKeysOfFile(const Arguments& args, std::ostream& out);
Status runCheckOfFile(const Arguments& args, std::ostream& out);
// "eval TABLE EXPR [--recno N]": type= and value= of EXPR on one record.
Status runEval(const Arguments& args, std::ostream& out);

// The text of "vcdx --help".
const char* usageText();

// Standard input and output carry bytes: CSV line ends and table bytes pass
// unchanged on every platform.
void useBinaryStdio();

}  // namespace vcdxtool

#endif
