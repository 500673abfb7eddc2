#pragma once
// A loopback https stand-in for the front end, for tests in a real browser: python3's https
// server on a free port, serving a folder of pages under the host names the test chooses, with
// a certificate made for this run. The browser maps those hosts to the server and trusts the
// certificate by pinning its key, not by switching its checks off.

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test_support {

class StandInServer {
  public:
    // Serves the files of `pages` (see stand_in_server.py) for every host of `hosts`, the first
    // of which names the certificate.
    StandInServer(std::filesystem::path pages, std::vector<std::string> hosts);
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;
    ~StandInServer();

    bool ready() const { return port_ > 0 && !spki_.empty(); }
    // A scratch folder of this server's own, removed with it.
    const std::filesystem::path& folder() const { return folder_; }
    // The browser arguments that map the hosts here and trust the certificate.
    std::string browser_arguments() const;
    // Every request so far, one JSON object each: host, path, user_agent, cookie.
    std::vector<nlohmann::json> requests() const;

  private:
    std::filesystem::path log_path() const { return folder_ / "requests.log"; }

    std::vector<std::string> hosts_;
    std::filesystem::path folder_;
    std::string spki_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace test_support
