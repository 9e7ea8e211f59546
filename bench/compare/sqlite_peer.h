// SQLite through its C API with prepared statements, in the two settings of
// the comparison: "fast" (no journal, no sync, exclusive lock, a cache that
// holds everything) and "durable" (WAL, full sync, the default cache).
#pragma once

#include "peer.h"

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

    // The database file, holding the workload once W6 was prepared.
    const std::string& databasePath() const { return m_path; }

private:
    bool removeFiles(std::string& error);
    bool open(sqlite3*& db, std::string& error);
    bool load(std::string& error);
    bool scan(std::string& error);
    bool checkScanPlan(std::string& error);

    PeerContext m_context;
    Setting m_setting;
    std::string m_path;
    bool m_tableReady = false;  // the table holds this run's workload
    Check m_scanned;  // what the last W6 summed
};

}  // namespace bench
