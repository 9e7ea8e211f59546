// vcdx create: a new empty table from field definitions. An existing file is never
// replaced: the driver would delete it first, and a typo in a path must not
// cost a collection.
#include "commands.h"
#include "field_def.h"
#include "work_area.h"

#include "vte/zr.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vcdxtool {

Status runCreate(const Arguments& args) {
    std::vector<FieldDef> parsed(args.operands.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (Status s = parseFieldDef(args.operands[i], parsed[i]); !s.isOk()) return s;
    }

    // The driver adds ".DBF" to a name without an extension; check the file it will write.
    std::filesystem::path target(args.table);
    if (!target.has_extension()) target += ".DBF";
    std::error_code ec;
    if (std::filesystem::exists(target, ec) || ec) {
        return Status::failure(target.string() + ": already exists; vcdx create does not replace tables");
    }

    std::vector<ZR_FIELDDEF> defs;
    defs.reserve(parsed.size());
    for (const FieldDef& s : parsed) defs.push_back({s.name.c_str(), s.type, s.width, s.decimals});
    if (!zr_Create(args.table.c_str(), defs.data(), static_cast<int>(defs.size()))) return engineFailure(args.table);
    return Status::ok();
}

}  // namespace vcdxtool
