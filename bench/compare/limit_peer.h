// The bare limit: the table's bytes formatted by hand and written with
// write() in 1 MiB pieces (W1), or read back with read() into a 1 MiB
// buffer and PRICE parsed from every record (W6).
#pragma once

#include "peer.h"

#include <vector>

namespace bench {

class LimitPeer final : public Peer {
public:
    explicit LimitPeer(const PeerContext& context);

    const char* name() const override { return "limit"; }
    bool prepare(Op op, std::string& error) override;
    bool run(Op op, std::string& error) override;
    bool check(Op op, Check& result, std::string& error) override;

    const std::string& tablePath() const { return m_path; }

private:
    bool load(std::string& error);
    bool scan(std::string& error);

    PeerContext m_context;
    std::string m_path;
    std::vector<uint8_t> m_buffer;  // 1 MiB plus room for one record carried over
    bool m_tableReady = false;  // the table holds this run's workload
    Check m_scanned;                // what the last W6 summed
};

}  // namespace bench
