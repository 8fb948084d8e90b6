#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {


// The device side of "sync:" (version 1, and the v2 stat and list of current devices): requests arrive as a byte stream (not aligned with
// packets); replies go out through `reply`. Finished once QUIT came or a request was bad.
class SyncService {
public:
    SyncService(TabletState& tablet, std::function<void(std::string)> reply) : tablet_(tablet), reply_(std::move(reply)) {}
    void Receive(const std::string& bytes);
    bool Finished() const { return finished_; }

private:
    struct Entry {
        std::uint32_t mode = 0;  // 0: nothing there
        std::uint64_t size = 0;
        std::int64_t time = 0;
    };
    Entry Look(const std::string& path) const;
    static void AppendRecordV2(std::string& out, const Entry& entry);
    static Entry EntryOf(const TabletState::FolderEntry& entry);
    bool HandleOne();
    void Stat(const std::string& path);
    void StatV2(const std::string& id, const std::string& path);
    void ListV2(const std::string& path);
    void List(const std::string& path);
    void Recv(const std::string& path);

    TabletState& tablet_;
    std::function<void(std::string)> reply_;
    std::string buffer_;
    bool finished_ = false;
    // SEND in progress: the target and what arrived so far.
    bool sending_ = false;
    std::string send_path_;
    std::string send_data_;
};

}  // namespace tabletsim
