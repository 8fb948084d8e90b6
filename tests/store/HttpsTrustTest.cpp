// The store's HTTPS: verified against the system's authorities and the ones beside the
// programs, never accepted unverified, and a certificate of any other authority is an error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "download/DownloadFile.h"
#include "platform/Http.h"
#include "platform/TlsTrust.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/PartialDownload.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"

namespace {

const std::string kAuthorities = std::string(PROGRAM_DIR) + "/" + platform::kAddedAuthoritiesFile;

// The DER form of the first certificate of a PEM file.
std::string DerOf(const std::string& pem_path, const testsupport::TempFolder& folder) {
    const std::string der = folder / "certificate.der";
    EXPECT_EQ(std::system(("openssl x509 -in " + pem_path + " -outform der -out " + der).c_str()), 0);
    return testsupport::ReadFile(der);
}

class HttpsTrustTest : public ::testing::Test {
protected:
    void TearDown() override { platform::TrustAddedAuthorities(""); }

    storeserver::TlsIdentity StrangerIdentity() { return testsupport::StrangerTlsIdentity(folder.Path()); }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noProxyTls{"https_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TempFolder folder;
};

TEST_F(HttpsTrustTest, OnlyAVerifiedServerIsAnswered) {
    storeserver::StoreServer server(0, storeserver::TestTlsIdentity());
    ASSERT_TRUE(server.Valid());
    server.AddGenerated("/a.apk", 300000, 5);
    const std::string url = server.Url("/a.apk");
    ASSERT_EQ(url.rfind("https://", 0), 0u);
    platform::HttpOptions options;
    options.connect_timeout_ms = 5000;

    // The system's authorities alone do not know the test authority: no reply is taken.
    EXPECT_EQ(platform::HttpGet(url, options).status, platform::HttpStatus::OpenFailed);
    download::DownloadTimings once;
    once.maxAttempts = 1;
    EXPECT_NE(download::DownloadFile(url, folder / "a.apk", [] { return false; }, {}, once), download::DownloadOutcome::Complete);

    platform::TrustAddedAuthorities(kAuthorities);
    ASSERT_FALSE(platform::AddedAuthorities().empty());
    const auto reply = platform::HttpGet(url, options);
    EXPECT_EQ(reply.status, platform::HttpStatus::Ok);
    EXPECT_EQ(reply.body, storeserver::GeneratedResource(5, 300000));
    // A resumed download over the same link.
    ASSERT_TRUE(testsupport::LeavePartialDownload(server, url, folder / "b.apk", 100000));
    EXPECT_EQ(download::DownloadFile(url, folder / "b.apk", [] { return false; }, {}), download::DownloadOutcome::Complete);
    EXPECT_TRUE(testsupport::ReadFile(folder / "b.apk") == storeserver::GeneratedResource(5, 300000));

    // A server whose certificate no trusted authority issued is refused, added ones or not.
    storeserver::StoreServer stranger(0, StrangerIdentity());
    ASSERT_TRUE(stranger.Valid());
    stranger.AddGenerated("/a.apk", 1000, 5);
    EXPECT_EQ(platform::HttpGet(stranger.Url("/a.apk"), options).status, platform::HttpStatus::OpenFailed);
}

// The added authorities count only from a file no other account can write.
TEST_F(HttpsTrustTest, AuthoritiesOthersCouldWriteAreIgnored) {
    const std::string copy = folder / "store-ca.pem";
    std::filesystem::copy_file(kAuthorities, copy);
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(copy.c_str(), 0644);
    platform::TrustAddedAuthorities(copy);
    EXPECT_FALSE(platform::AddedAuthorities().empty());
    ::chmod(copy.c_str(), 0664);
    platform::TrustAddedAuthorities(copy);
    EXPECT_TRUE(platform::AddedAuthorities().empty());
}

// What the web pages ask of a certificate their browser does not know.
TEST_F(HttpsTrustTest, AChainIsCheckedAgainstTheAddedAuthoritiesAndTheHost) {
    const std::string server = DerOf(storeserver::TestTlsIdentity().certificate, folder);
    const std::string stranger = DerOf(StrangerIdentity().certificate, folder);
    EXPECT_FALSE(platform::ChainFromAddedAuthority({server}, "127.0.0.1"));  // nothing added yet
    platform::TrustAddedAuthorities(kAuthorities);
    const struct {
        std::vector<std::string> chain;
        std::string host;
        bool trusted;
    } cases[] = {
        {{server}, "127.0.0.1", true},
        {{server}, "localhost", true},
        {{server}, "127.0.0.2", false},
        {{server}, "store.example", false},
        {{stranger}, "127.0.0.1", false},
        {{stranger, server}, "127.0.0.1", false},
        {{"not a certificate"}, "127.0.0.1", false},
        {{}, "127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ChainFromAddedAuthority(c.chain, c.host), c.trusted) << c.host << " " << c.chain.size();
}

}  // namespace
