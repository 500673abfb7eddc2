#include "stand_in_front_end.h"

#include "throwaway_certificate.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace test_support {

StandInFrontEnd::StandInFrontEnd(std::string folder, std::vector<std::string> hosts)
    : folder_(std::move(folder)), hosts_(std::move(hosts)) {
    const ThrowawayCertificate certificate = make_throwaway_certificate(folder_, hosts_);
    spki_ = certificate.spki;
    configure({{"mode", "test"}});
    const std::string output = folder_ + "/server-output";
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{TESSOVI_PYTHON, TESSOVI_STAND_IN_FRONT_END, "--cert",
                                 certificate.certificate_file, "--key", certificate.key_file,
                                 "--files", TESSOVI_FRONTEND_FILES, "--state", folder_},
        ProcessOutput{output, "/dev/null"});
    const std::string port = first_line_of(output, 10000);
    if (!port.empty()) port_ = std::stoi(port);
}

std::string StandInFrontEnd::browser_arguments() const {
    const std::string target = "127.0.0.1:" + std::to_string(port_);
    std::string rules;
    for (const std::string& host : hosts_) {
        rules += (rules.empty() ? "MAP " : ", MAP ") + host + " " + target;
    }
    // --test-type keeps Chromium from warning about the test-only flags in the window.
    return "\"--host-resolver-rules=" + rules +
           "\" --ignore-certificate-errors-spki-list=" + spki_ +
           " --ip-address-space-overrides=" + target + "=public --test-type";
}

int StandInFrontEnd::configure(nlohmann::json config) {
    config["generation"] = ++generation_;
    // Renamed into place, so that the server never reads half a file.
    const std::string path = folder_ + "/config.json";
    std::ofstream(path + ".new") << config.dump();
    std::filesystem::rename(path + ".new", path);
    return generation_;
}

std::vector<nlohmann::json> StandInFrontEnd::reports() const {
    std::vector<nlohmann::json> reports;
    std::ifstream log(folder_ + "/reports.jsonl");
    for (std::string line; std::getline(log, line);) {
        auto report = nlohmann::json::parse(line, nullptr, false);
        if (!report.is_discarded()) reports.push_back(std::move(report));
    }
    return reports;
}

std::optional<nlohmann::json> StandInFrontEnd::wait_for_report(
    const std::string& kind, int generation, std::chrono::seconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
        for (const nlohmann::json& report : reports()) {
            if (report.value("kind", "") == kind &&
                (generation < 0 || report.value("generation", -1) == generation)) {
                return report;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace test_support
