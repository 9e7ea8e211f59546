// Field definitions as typed on the command line of "vcdx create":
// NAME:TYPE[:WIDTH[:DEC]]. Checked here in full, so the table is created
// exactly as asked instead of with silently adjusted widths.
#ifndef VCDXTOOL_FIELD_DEF_H
#define VCDXTOOL_FIELD_DEF_H

#include "status.h"

#include <string>

namespace vcdxtool {

struct FieldDef {
    std::string name;  // upper case, 1 to 10 of A-Z 0-9 _
    char type = 0;     // C N D L M
    int width = 0;     // bytes in the record
    int decimals = 0;  // N only
};

inline constexpr int kMaxNameLength = 10;
inline constexpr int kMaxCharWidth = 32767;
inline constexpr int kMaxNumWidth = 19;

// Parses one def; the status names the def when it is wrong.
Status parseFieldDef(const std::string& text, FieldDef& out);

}  // namespace vcdxtool

#endif
