// vcdx encrypt TABLE / vcdx decrypt TABLE: every record and text memo of
// the table enciphered under a password, or written back in plain form.
// The table cipher keeps casual readers out; it is no strong encryption.
// The password comes from VCDX_PASSWORD or a prompt, never the command line.
#include "commands.h"
#include "table_password.h"
#include "work_area.h"

#include "vte/zr.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace vcdxtool {
namespace {

// Records looked at to tell whether a password fits.
constexpr long kRecordsChecked = 200;

// Whether the stored bytes of a date, number or logical field are what
// such a field can hold. A record read with the wrong key shows bytes that
// almost never are.
bool plausible(char type, const char* bytes, int width) {
    auto all = [&](const char* allowed) {
        return std::all_of(bytes, bytes + width, [&](char c) { return c != 0 && std::strchr(allowed, c); });
    };
    switch (type) {
    case 'D': return all(" ") || all("0123456789");
    case 'N': return all(" 0123456789.-*");
    case 'L': return all("TtFfYyNn? ");
    default: return true;
    }
}

// Refuses a password under which the first records do not read as valid
// values: deciphering with it would write garbage over the table.
Status checkPasswordFits(const WorkArea& table) {
    const long count = std::min(zr_RecCount(), kRecordsChecked);
    std::string image(static_cast<std::size_t>(zr_RecSize()) + 1, '\0');
    for (long r = 1; r <= count; ++r) {
        if (!zr_Go(r) || !zr_GetRecord(image.data())) return engineFailure(table.path());
        for (std::size_t i = 0; i < table.fields().size(); ++i) {
            const FieldInfo& f = table.fields()[i];
            const int offset = zr_FieldOffset(static_cast<int>(i + 1));
            if (offset < 1 || offset + f.width > static_cast<int>(image.size())) continue;
            if (!plausible(f.type, image.data() + offset, f.width))
                return Status::failure("the password does not fit " + table.path() +
                                       " (record " + std::to_string(r) + " does not read as valid values); nothing changed");
        }
    }
    return Status::ok();
}

}  // namespace

Status runCipher(const std::vector<std::string>& words, std::ostream& out) {
    const std::string& command = words[0];
    const bool encrypting = command == "encrypt";
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() > 1 && words[i][0] == '-')
            return Status::usage("unknown option '" + words[i] + "' for command " + command);
        operands.push_back(words[i]);
    }
    if (operands.empty()) return Status::usage("command " + command + " needs TABLE");
    if (operands.size() > 1) return Status::usage("unexpected argument '" + operands[1] + "' for command " + command);
    const std::string& path = operands[0];

    Status s = startEngine();
    if (!s.isOk()) return s;
    WorkArea table;
    // Opening an enciphered table takes its password already.
    if (s = table.open(path, false); !s.isOk()) return s;
    const bool enciphered = isEncipheredVersion(zr_TableVersion());
    if (encrypting && enciphered)
        return Status::failure(path + " is enciphered already; decrypt it first to change its password");
    if (!encrypting && !enciphered) return Status::failure(path + " is not enciphered");
    if (encrypting) {
        std::string password;
        if (s = tablePassword(path, true, password); !s.isOk()) return s;
        if (!zr_SetPassword(password.c_str())) return engineFailure(path);
    } else if (s = checkPasswordFits(table); !s.isOk()) {
        return s;
    }
    if (!(encrypting ? zr_EncryptTable() : zr_DecryptTable())) return engineFailure(path);
    out << (encrypting ? "encrypted=" : "decrypted=") << zr_RecCount() << '\n';
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

}  // namespace vcdxtool
