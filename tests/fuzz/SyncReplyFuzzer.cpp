// What a hostile tablet may answer a sync session: the first byte chooses the request (a
// listing, a STAT, a pull; v1 or v2), the rest is the tablet's reply stream. Nothing is taken
// past the protocol's bounds, and no entry names anything outside its folder.
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/SyncSession.h"
#include "tests/fuzz/FuzzSupport.h"

using fuzzsupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The choice byte is read from data[0], and size - 1 would wrap around for an empty input.
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view reply = fuzzsupport::Text(data + 1, size - 1);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    platform::UniqueFd tablet(pair[1]);
    // The whole reply is queued before the session exists, so one thread can play both ends. Only
    // the sending side is then shut: a session that wants more than the reply meets the end of the
    // stream instead of waiting, and its own requests can still be written while tablet lives.
    if (::send(tablet.Get(), reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return 0;
    ::shutdown(tablet.Get(), SHUT_WR);
    devicelink::SyncSession session{platform::UniqueFd(pair[0]), (choice & 1) ? "stat_v2,ls_v2" : "", 20};
    // Bit 0 has chosen the features above, and the remaining bits choose the request. A first byte
    // of 5 gives the v2 features, then 5 >> 1 = 2, which is the pull.
    switch ((choice >> 1) % 3) {
        case 0: {
            std::size_t listed = 0;
            session.List("/sdcard", [&](std::vector<devicelink::RemoteEntry>&& batch) {
                Require(batch.size() <= devicelink::SyncSession::kListBatch, "a batch within its size");
                for (const auto& entry : batch) {
                    Require(!entry.name.empty() && entry.name.size() <= devicelink::SyncSession::kMaxPath, "a name within its bounds");
                    Require(entry.name.find('/') == std::string::npos && entry.name.find('\0') == std::string::npos, "a name of this folder");
                    Require(entry.name != "." && entry.name != "..", "no dot entries");
                }
                listed += batch.size();
                return true;
            });
            // Each entry must have cost at least 8 bytes of reply, so 40 bytes can yield no more
            // than 5.
            Require(listed * 8 <= reply.size(), "no entry made of nothing");
            break;
        }
        case 1: session.Stat("/sdcard/a"); break;
        default: {
            std::size_t taken = 0;
            const auto result = session.Pull("/sdcard/a", [&](std::string_view piece) {
                Require(piece.size() <= devicelink::SyncSession::kMaxChunk, "a chunk within 64 KiB");
                taken += piece.size();
                return true;
            });
            Require(taken <= reply.size() && result.bytes == taken, "only what came, counted");
            // This binds one way only: a pull that ended other than Done may leave the session
            // usable or not.
            Require(result.end != devicelink::SyncEnd::Done || session.Usable(), "a finished pull keeps the session");
            break;
        }
    }
    return 0;
}
