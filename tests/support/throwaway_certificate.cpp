#include "throwaway_certificate.h"

#include <cstdio>

namespace test_support {

namespace {

std::string run_shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

}  // namespace

ThrowawayCertificate make_throwaway_certificate(const std::string& folder,
                                                const std::vector<std::string>& hosts) {
    ThrowawayCertificate made{folder + "/cert.pem", folder + "/key.pem", ""};
    if (hosts.empty()) return made;
    std::string names;
    for (const std::string& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    run_shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
              made.key_file + " -out " + made.certificate_file + " -days 2 -subj /CN=" +
              hosts.front() + " -addext subjectAltName=" + names + " 2>/dev/null");
    made.spki = run_shell("openssl x509 -in " + made.certificate_file +
                          " -pubkey -noout | openssl pkey -pubin -outform der"
                          " | openssl dgst -sha256 -binary | openssl base64");
    return made;
}

}  // namespace test_support
