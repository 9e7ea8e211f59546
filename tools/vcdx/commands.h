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

// "seek TABLE TAG KEY [--soft] [--exact]" and "set TABLE RECNO FIELD=VALUE
// ...": each reads its own words (from the command on), starts the engine
// and runs.
struct SeekArguments {
    std::string table;
    std::string tag;
    std::string key;
    bool soft = false;    // --soft: an unfound key stops on the next greater one
    bool exact = false;   // --exact: a shorter key matches only a whole key
    bool shared = false;
};
Status parseSeek(const std::vector<std::string>& words, SeekArguments& out);
Status runSeek(const SeekArguments& args, std::ostream& out);
struct SetArguments {
    std::string table;
    long recno = 0;
    std::vector<std::string> assignments;  // FIELD=VALUE as given
    bool shared = false;
};
Status parseSet(const std::vector<std::string>& words, SetArguments& out);
Status runSet(const SetArguments& args);
Status runSeekOrSet(const std::vector<std::string>& words, std::ostream& out);
// Makes the open tag TAG of the current table controlling.
Status useTag(const std::string& table, const std::string& tag);

// "pack TABLE" and "zap TABLE [--yes]": each reads its own words (from the
// command on); zap asks on `prompt` and reads the answer from `in`.
Status runPackOrZap(const std::vector<std::string>& words, std::istream& in, std::ostream& out,
                    std::ostream& prompt);
// Whether standard input is a terminal someone can answer a question on.
bool inputIsTerminal();

// "export TABLE FILE [--fixed] [--for EXPR]" and "import TABLE FILE
// [--fixed]"; `words` from the command on.
Status runExportOrImport(const std::vector<std::string>& words, std::ostream& out);
// "encrypt TABLE" and "decrypt TABLE"; `words` from the command on.
Status runCipher(const std::vector<std::string>& words, std::ostream& out);

// "count TABLE EXPR": count= and optimised= of a query, on the driver
// linked into the tool; `words` from "count" on.
Status runCount(const std::vector<std::string>& words, std::ostream& out);

// The text of "vcdx --help".
const char* usageText();

// Standard input and output carry bytes: CSV line ends and table bytes pass
// unchanged on every platform.
void useBinaryStdio();

}  // namespace vcdxtool

#endif
