// The build's way to ship a publisher's own update key: only an Ed25519 public key is taken,
// and the copy it installs checks what that publisher signs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/SampleUpdate.h"
#include "updater/UpdateSignature.h"

namespace {

// Runs the key script with CMake, where the -D values must come before -P to be visible to the
// script. The tests take 0 as success.
int TakeKey(const std::string& key, const std::string& out) {
    return testsupport::RunToEnd({CMAKE_COMMAND, "-DPUBLISHER_KEY=" + key, "-DKEY_OUT=" + out, "-DOPENSSL_PROGRAM=openssl", "-P",
                                  PUBLISHER_KEY_SCRIPT});
}

// Returns void because ASSERT_EQ needs that; a failure leaves this helper, not the calling test.
void Openssl(const std::string& arguments) { ASSERT_EQ(std::system(("openssl " + arguments + " 2>/dev/null").c_str()), 0) << arguments; }

TEST(PublisherKey, OnlyAnEd25519PublicKeyIsShipped) {
    testsupport::TempFolder folder;
    Openssl("genpkey -algorithm ed25519 -out " + folder / "publisher.pem");
    Openssl("pkey -in " + folder / "publisher.pem" + " -pubout -out " + folder / "publisher.pub");
    Openssl("genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out " + folder / "rsa.pem");
    Openssl("pkey -in " + folder / "rsa.pem" + " -pubout -out " + folder / "rsa.pub");
    testsupport::WriteFile(folder / "garbage.pub", "not a key\n");

    // The first is the private half of a good key, the second a valid public key of another type.
    for (const std::string refused : {"publisher.pem", "rsa.pub", "garbage.pub", "missing.pub"}) {
        EXPECT_NE(TakeKey(folder / refused, folder / ("out-" + refused)), 0) << refused;
        // A refusal must also leave no output behind, not just report failure.
        EXPECT_FALSE(std::filesystem::exists(folder / ("out-" + refused))) << refused;
    }

    // The test doesn't create the "program" folder, so taking the key has to.
    const std::string shipped = folder / "program/update-key.pub";
    ASSERT_EQ(TakeKey(folder / "publisher.pub", shipped), 0);
    const updater::SignedPackage package{std::string(64, 'a'), "2.4.0", "https://updates.example/setup", 10, 1900000000};
    EXPECT_TRUE(updater::PackageSignatureValid(shipped, package, storeserver::SignPackage(folder / "publisher.pem", package)));
    // The same package with a well-formed signature from another key, so only the key can make it
    // fail.
    EXPECT_FALSE(updater::PackageSignatureValid(shipped, package, storeserver::SignPackage(storeserver::SampleUpdateKeyPath(), package)));
}

}  // namespace
