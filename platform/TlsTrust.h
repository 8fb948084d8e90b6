#pragma once

#include <string>
#include <vector>

namespace platform {

// The certificate authorities that HTTPS trusts besides the system's: a store or update server
// certified by an authority of its own (the build's test authority, a company's own). Taken
// from a PEM file beside the programs, and only from one no other account can write.
inline constexpr const char* kAddedAuthoritiesFile = "store-ca.pem";

// Reads the added authorities from `path` (ReadTrustedFile); none when it is missing or may
// have been written by another account. Called at start; a transfer under way keeps what it
// began with.
void TrustAddedAuthorities(const std::string& path);
// The PEM text in force (empty: the system's authorities only).
std::string AddedAuthorities();

// Sets a libcurl handle to verify peers and host names against the system's authorities and
// the added ones.
void ApplyTlsTrust(void* curl_handle);

// Whether `chain` (DER certificates, the server's first) leads to one of the added
// authorities and names `host` (a name or an IP address). The web pages ask this of a
// certificate the browser's own store does not know.
bool ChainFromAddedAuthority(const std::vector<std::string>& chain, const std::string& host);

}  // namespace platform
