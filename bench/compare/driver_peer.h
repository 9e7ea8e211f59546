// The table driver as a peer, called through its function table: W1 creates
// the table and appends every record field by field, W6 walks the table in
// natural order reading PRICE as a double.
#pragma once

#include "driver_host.h"
#include "peer.h"

namespace bench {

class DriverPeer final : public Peer {
public:
    DriverPeer(const PeerContext& context, DriverHost& host);

    const char* name() const override { return "driver"; }
    bool prepare(Op op, std::string& error) override;
    bool run(Op op, std::string& error) override;
    bool check(Op op, Check& result, std::string& error) override;

    const std::string& tablePath() const { return m_path; }

private:
    bool load(std::string& error);
    bool scan(std::string& error);
    // Reports `step` as failed and leaves the work area free again.
    bool failed(const char* step, std::string& error, bool created = true);

    PeerContext m_context;
    DriverHost& m_host;
    std::string m_path;
    bool m_tableReady = false;  // the table holds this run's workload
    Check m_scanned;  // what the last W6 summed
};

}  // namespace bench
