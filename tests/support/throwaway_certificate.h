#pragma once
// A self-signed certificate made for one test run, trusted by the browser only through its
// pinned key (Chromium's --ignore-certificate-errors-spki-list), never by switching checks off.

#include <string>
#include <vector>

namespace test_support {

struct ThrowawayCertificate {
    std::string certificate_file;
    std::string key_file;
    std::string spki;  // base64 of the SHA-256 of the public key; empty when openssl failed
};

// Writes cert.pem and key.pem into `folder`, for `hosts` (the first is also the subject).
ThrowawayCertificate make_throwaway_certificate(const std::string& folder,
                                                const std::vector<std::string>& hosts);

}  // namespace test_support
