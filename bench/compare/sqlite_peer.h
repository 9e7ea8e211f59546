// SQLite through its C API with prepared statements, in the two settings of
// the comparison: "fast" (no journal, no sync, exclusive lock, a cache that
// holds everything) and "durable" (WAL, full sync, the default cache).
#pragma once

#include "peer.h"

#include <string>

struct sqlite3;

namespace bench {

class SqlitePeer final : public Peer {
public:
    enum class Setting { Fast, Durable };
    SqlitePeer(const PeerContext& context, Setting setting);

    const char* name() const override { return m_setting == Setting::Fast ? "sqlite_fast" : "sqlite_durable"; }
    bool prepare(Op op, std::string& error) override;
    bool run(Op op, std::string& error) override;
    bool check(Op op, Check& result, std::string& error) override;
    std::vector<Part> parts(Op) const override { return m_parts; }
    bool indexBytes(uint64_t& bytes, std::string& error) override;

    // The database file, holding the workload once W6 was prepared.
    const std::string& databasePath() const { return m_path; }

private:
    // sqlite_peer.cpp: the plain table.
    bool removeFiles(const std::string& path, std::string& error);
    bool copyDatabase(const std::string& from, const std::string& to, std::string& error);
    // Opens `path` with the setting's pragmas; `begin` starts the one transaction.
    bool openSet(const std::string& path, bool begin, struct sqlite3*& db, std::string& error);
    bool load(std::string& error);
    bool scan(std::string& error);
    bool checkScanPlan(std::string& error);

    // sqlite_indexed.cpp: the indexes and what uses them.
    bool buildTwo(std::string& error);
    bool checkBuilt(Check& result, std::string& error);
    bool makeIndexedCopy(std::string& error);
    bool checkPlan(Op op, std::string& error);
    bool lookUp(std::string& error);
    bool walk(std::string& error);
    bool count(Op op, std::string& error);
    bool update(std::string& error);
    bool checkUpdate(Check& result, std::string& error);

    // sqlite_bulk.cpp: delete and vacuum, the export.
    bool makePackCopy(std::string& error);
    bool pack(std::string& error);
    bool exportText(std::string& error);

    PeerContext m_context;
    Setting m_setting;
    std::string m_path;             // the loaded table, no indexes
    std::string m_indexedPath;      // working copy with three indexes
    std::string m_packPath;
    std::string m_textPath;
    bool m_tableReady = false;      // the table holds this run's workload
    bool m_indexedReady = false;    // the pristine indexed copy exists
    bool m_indexedDirty = false;    // W7 changed the working copy
    bool m_packReady = false;
    uint64_t m_indexBytes = 0;      // what the three indexes added to the file
    Check m_result;                 // what the last run counted or summed
    std::vector<Part> m_parts;
};

}  // namespace bench
