// The command line of vcdx taken apart: the command, the table, the
// remaining operands and the options. Knows which command takes what, so
// that a wrong command line is refused before any file is touched.
#ifndef VCDXTOOL_ARGUMENTS_H
#define VCDXTOOL_ARGUMENTS_H

#include "status.h"

#include <string>
#include <vector>

namespace vcdxtool {

struct Arguments {
    std::string command;                // info, dump, create, append, delete, recall, lock-test, help
    std::string table;                  // path of the table
    std::vector<std::string> operands;  // field definitions (create) or the record number
    bool csv = false;                   // dump: RFC 4180 CSV instead of the plain form
    bool deleted = false;               // dump: add the _deleted column
    bool shared = false;                // open shared instead of exclusive
    bool lockSchemeB = false;           // --lock-scheme B: lock bytes just below 2 GiB
    bool fieldsGiven = false;           // dump: --fields was given
    std::vector<std::string> fields;    // dump: the selected field names, as typed
    std::string indexFile;              // keys: --file, an index file read on its own
    std::string forExpression;          // dump: --for, only records for which it is true
    bool forGiven = false;
    std::string query;                  // dump: --query, the records of this query (answered from orders where they can)
    bool queryGiven = false;
    long recno = 0;                     // eval: --recno, the record to evaluate on (0: the first)
    std::string tag;                    // dump: --tag, walk in this order
    std::string scope;                  // dump: --scope LOW[:HIGH], with --tag only
    bool scopeGiven = false;
};

// Parses argv[1..]. On a usage error the status names the offending
// argument; "--help" anywhere yields command "help".
Status parseArguments(const std::vector<std::string>& argv, Arguments& out);

// Splits "A,B,C" at commas; empty names are kept so the caller can refuse them.
std::vector<std::string> splitList(const std::string& text);

}  // namespace vcdxtool

#endif
