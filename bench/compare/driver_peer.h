// The table driver as a peer, called through its function table: W1
// creates the table and appends every record field by field, W6 walks it in
// natural order; the order operations (W2 to W5, W7, pack) work on copies
// of that table with index files of their own, and EX writes it as
// delimited text.
#pragma once

#include "driver_host.h"
#include "peer.h"

#include <string>

namespace bench {

class DriverPeer final : public Peer {
public:
    DriverPeer(const PeerContext& context, DriverHost& host);

    const char* name() const override { return "driver"; }
    bool prepare(Op op, std::string& error) override;
    bool run(Op op, std::string& error) override;
    bool check(Op op, Check& result, std::string& error) override;
    std::vector<Part> parts(Op op) const override;
    bool indexBytes(uint64_t& bytes, std::string& error) override;

    const std::string& tablePath() const { return m_path; }
    // The copy with three orders, for programs that open it on their own.
    const std::string& indexedTablePath() const { return m_indexedTable; }
    const std::string& indexedBagPath() const { return m_indexedBag; }
    // Takes the files an earlier process made in the folder as this
    // workload's (the table and the copy with three orders, unchanged).
    void adoptPreparedFiles() { m_tableReady = m_indexedReady = true; }

private:
    // driver_peer.cpp: the plain table.
    bool load(std::string& error);
    bool scan(std::string& error);
    bool exportText(std::string& error);
    bool checkExport(Check& result, std::string& error);
    // Reports `step` as failed and leaves the work area free again.
    bool failed(const std::string& step, std::string& error, bool created = true);
    bool open(const std::string& path, std::string& error);
    bool close(std::string& error);

    // driver_orders.cpp: building orders, the prepared copies, pack.
    bool buildTwo(std::string& error);
    bool checkBuilt(Check& result, std::string& error);
    bool createOrder(const std::string& bag, const char* tag, const char* key, std::string& error);
    bool openWithOrders(const std::string& table, const std::string& bag, std::string& error);
    bool focus(const char* tag, std::string& error);
    bool walkOrder(const char* tag, uint16_t field, bool upper, uint64_t& keys, std::string& error);
    bool makeIndexedCopy(std::string& error);
    bool restoreIndexedCopy(std::string& error);
    bool makePackCopy(std::string& error);
    bool pack(std::string& error);
    bool checkPack(Check& result, std::string& error);

    // driver_lookups.cpp: the operations on the indexed copy.
    bool lookUp(std::string& error);
    bool walk(std::string& error);
    bool count(Op op, std::string& error);
    bool update(std::string& error);
    bool checkUpdate(Check& result, std::string& error);

    PeerContext m_context;
    DriverHost& m_host;
    std::string m_path;             // the loaded table, no orders
    std::string m_indexedTable;     // a copy with the three orders, for W3 to W7
    std::string m_indexedBag;
    std::string m_packTable;        // a copy with 10% deleted and two orders
    std::string m_packBag;
    std::string m_textPath;         // EX output
    bool m_tableReady = false;      // the table holds this run's workload
    bool m_indexedReady = false;    // the pristine indexed copy exists
    bool m_indexedDirty = false;    // W7 changed the working copy
    bool m_packReady = false;       // the pristine pack copy exists
    Check m_result;                 // what the last run counted or summed
    std::vector<Part> m_parts;      // of the last run
    double m_baselineMb = -1.0;     // resident memory before a build, when it can be known
};

}  // namespace bench
