// storeserver: the loopback store server on its own, for the demo and by hand. Serves until
// its standard input ends (Ctrl-D) or it is stopped.
//
//   storeserver [--port N] [--https] [--port-file F] [--faults SEED:PERCENT] [--rate BYTES]
//               [--store APK_DIR [--settings Davira.cfg]] [--update PACKAGE:VERSION]
//               PATH=FILE|PATH=@SIZE ...
//
// --https answers with the build's test certificate (its authority is store-ca.pem beside the
// build's programs).
// "PATH=FILE" serves a file; "PATH=@SIZE" bytes generated from a seed (their index). Without
// --port a free port is taken. --store adds the sample store over the test APKs of APK_DIR;
// --settings writes the "URL" section that points a program at it into that file. --update
// announces PACKAGE as version VERSION at /update/latest (the sample update scripts read it).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "tools/storeserver/SampleStore.h"
#include "tools/storeserver/SampleUpdate.h"
#include "tools/storeserver/StoreServer.h"

namespace {

const char* const kUsage =
    "usage: storeserver [--port N] [--https] [--port-file F] [--faults SEED:PERCENT] [--rate BYTES]\n"
    "                   [--store APK_DIR [--settings Davira.cfg]] [--update PACKAGE:VERSION]\n"
    "                   PATH=FILE|PATH=@SIZE ...\n";

}  // namespace

int main(int argc, char** argv) {
    const bool fixed_port = argc > 2 && std::string(argv[1]) == "--port";
    bool https = false;
    for (int index = 1; index < argc; ++index) https = https || std::string(argv[index]) == "--https";
    storeserver::StoreServer server(fixed_port ? std::atoi(argv[2]) : 0,
                                    https ? std::optional(storeserver::TestTlsIdentity()) : std::nullopt);
    if (!server.Valid()) {
        std::fprintf(stderr, "storeserver: cannot listen on port %s\n", fixed_port ? argv[2] : "(any)");
        return 1;
    }
    std::string port_file, settings_file;
    std::unique_ptr<storeserver::SampleStore> store;
    std::unique_ptr<storeserver::SampleUpdate> update;
    for (int index = fixed_port ? 3 : 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--https") {
            continue;
        } else if (argument == "--port-file" && index + 1 < argc) {
            port_file = argv[++index];
        } else if (argument == "--faults" && index + 1 < argc) {
            const std::string value = argv[++index];
            const auto colon = value.find(':');
            if (colon == std::string::npos) {
                std::fputs("storeserver: --faults SEED:PERCENT\n", stderr);
                return 2;
            }
            server.UseSchedule(std::strtoull(value.c_str(), nullptr, 10), std::atoi(value.c_str() + colon + 1));
        } else if (argument == "--store" && index + 1 < argc) {
            store = std::make_unique<storeserver::SampleStore>(server, argv[++index]);
        } else if (argument == "--update" && index + 1 < argc) {
            const std::string value = argv[++index];
            const auto colon = value.rfind(':');
            if (colon == std::string::npos) {
                std::fputs("storeserver: --update PACKAGE:VERSION\n", stderr);
                return 2;
            }
            update = std::make_unique<storeserver::SampleUpdate>(server, value.substr(0, colon), value.substr(colon + 1));
        } else if (argument == "--settings" && index + 1 < argc) {
            settings_file = argv[++index];
        } else if (argument == "--rate" && index + 1 < argc) {
            server.SetBytesPerSecond(std::atoll(argv[++index]));
        } else if (const auto equals = argument.find('='); equals != std::string::npos && argument.front() == '/') {
            const std::string path = argument.substr(0, equals), source = argument.substr(equals + 1);
            if (!source.empty() && source.front() == '@')
                server.AddGenerated(path, std::atoll(source.c_str() + 1), static_cast<std::uint64_t>(index));
            else
                server.AddFile(path, source);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (store && !settings_file.empty()) store->WriteSettings(settings_file);
    std::printf("storeserver on %s\n", server.Url("/").c_str());
    std::fflush(stdout);
    if (!port_file.empty()) {
        if (FILE* file = std::fopen(port_file.c_str(), "w")) {
            std::fprintf(file, "%d\n", server.Port());
            std::fclose(file);
        }
    }
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
