// vcdx keys --file: the keys of an index file on its own, leaf by leaf in
// chain order, one line per key: record number, a tab, the key as text.
// Without the table the key type is inferred from the key bytes.
#include "commands.h"
#include "order_commands.h"

#include "index_file.h"
#include "key_encoding.h"

#include <fstream>
#include <iterator>
#include <ostream>

namespace vcdxtool {

using namespace vcdx::index;

namespace {

// Numbers and dates both store 8 bytes; without the table's fields a date
// cannot be told from a number, so both print as numbers here.
KeyType inferKeyType(const TagHeader& header, const std::vector<LeafKey>& keys) {
    bool logical = header.keyLength == 1, binary = false;
    for (const LeafKey& key : keys) {
        if (key.key[0] != 'T' && key.key[0] != 'F') logical = false;
        for (char c : key.key)
            if (static_cast<unsigned char>(c) < 0x20) binary = true;
    }
    if (logical && !keys.empty()) return KeyType::Logical;
    if (binary && header.keyLength == kNumberKeyLength) return KeyType::Numeric;
    return KeyType::Character;
}

Status loadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Status::failure("cannot open '" + path + "'");
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return Status::ok();
}

std::string tagNames(const IndexFileReader& reader) {
    std::string names;
    for (const TagInfo& tag : reader.tags()) names += (names.empty() ? "" : ", ") + tag.name;
    return names;
}

}  // namespace

std::string printableKey(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

Status runKeysOfFile(const Arguments& args, std::ostream& out) {
    std::vector<uint8_t> bytes;
    Status status = loadFile(args.indexFile, bytes);
    if (!status.isOk()) return status;
    MemoryPageSource source(std::move(bytes));
    IndexFileReader reader(source);
    IndexError error = reader.openAny();
    if (!error.isOk())
        return Status::failure(args.indexFile + ": error " + std::to_string(error.code) + ": " + error.text);

    const TagInfo* chosen = nullptr;
    if (!args.operands.empty()) {
        std::string wanted = args.operands[0];
        for (char& c : wanted) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        for (const TagInfo& tag : reader.tags())
            if (tag.name == wanted.substr(0, kTagNameLength)) chosen = &tag;
        if (!chosen) return Status::failure("no tag '" + args.operands[0] + "' in " + args.indexFile + " (tags: " + tagNames(reader) + ")");
    } else if (reader.tags().size() == 1) {
        chosen = &reader.tags()[0];
    } else {
        return Status::usage(args.indexFile + " holds " + std::to_string(reader.tags().size()) +
                             " tags; name one of: " + tagNames(reader));
    }

    std::vector<LeafKey> keys;
    const uint8_t pad = 0x20;  // restored pad bytes are trimmed from character keys anyway
    error = reader.readAll(chosen->header, pad, keys);
    if (!error.isOk())
        return Status::failure(args.indexFile + ": error " + std::to_string(error.code) + ": " + error.text);
    // Numeric keys strip zero bytes, not spaces: read again with that pad.
    KeyType type = inferKeyType(chosen->header, keys);
    if (type != KeyType::Character) {
        error = reader.readAll(chosen->header, padByte(type), keys);
        if (!error.isOk())
            return Status::failure(args.indexFile + ": error " + std::to_string(error.code) + ": " + error.text);
        type = inferKeyType(chosen->header, keys);
    }
    for (const LeafKey& key : keys) out << key.record << '\t' << printableKey(keyText(type, key.key)) << '\n';
    return Status::ok();
}

}  // namespace vcdxtool
