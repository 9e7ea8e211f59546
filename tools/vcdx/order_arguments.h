// The command lines of the order commands (index, reindex, tags, keys
// TABLE TAG, check TABLE), parsed apart from the table commands' shapes:
// each command takes its own options and operand count.
#ifndef VCDXTOOL_ORDER_ARGUMENTS_H
#define VCDXTOOL_ORDER_ARGUMENTS_H

#include "status.h"

#include <string>
#include <vector>

namespace vcdxtool {

struct OrderArguments {
    std::string command;
    std::string table;
    std::vector<std::string> operands;  // index: TAG EXPR; keys: TAG
    std::string forExpression;          // index --for
    std::string bag;                    // index --bag FILE: another compound file
    std::string idx;                    // index --idx FILE: a single index file
    bool unique = false;
    bool descending = false;
    bool shared = false;
};

// True for the words that name an order command on a table ("keys" and
// "check" only without --file).
bool isOrderCommand(const std::vector<std::string>& words);

Status parseOrderArguments(const std::vector<std::string>& words, OrderArguments& out);

}  // namespace vcdxtool

#endif
