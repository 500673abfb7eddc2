#pragma once
// The stand-in front end of tests/frontend for tests: its https server on loopback with a
// certificate made for this run, the browser arguments that map hosts to it and trust that one
// certificate, the page's configuration, and the reports the page sends.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_process.h"

namespace test_support {

class StandInFrontEnd {
  public:
    // `folder` must exist and be the test's own; `hosts` are the names the certificate holds.
    StandInFrontEnd(std::string folder, std::vector<std::string> hosts);

    bool ready() const { return port_ > 0 && !spki_.empty(); }
    int port() const { return port_; }

    // For TESSOVI_WEBVIEW_ARGUMENTS: every host maps to the server, whose certificate alone is
    // trusted (by its key's pin), and which counts as a public site.
    std::string browser_arguments() const;

    // Gives the page a new configuration with the next generation, which makes it reload;
    // returns that generation.
    int configure(nlohmann::json config);

    std::vector<nlohmann::json> reports() const;
    // The first report of `kind` (and of `generation`, unless it is negative) once it arrives.
    std::optional<nlohmann::json> wait_for_report(const std::string& kind, int generation,
                                                  std::chrono::seconds patience) const;

  private:
    std::string folder_;
    std::vector<std::string> hosts_;
    std::string spki_;
    std::unique_ptr<TestProcess> server_;
    int port_ = 0;
    int generation_ = 0;
};

}  // namespace test_support
