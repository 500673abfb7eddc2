#include "stand_in_server.h"

#include "throwaway_certificate.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

StandInServer::StandInServer(fs::path pages, std::vector<std::string> hosts)
    : hosts_(std::move(hosts)) {
    if (hosts_.empty()) return;
    folder_ = fs::temp_directory_path() /
              ("tessovi-stand-in-" + std::to_string(::getpid()) + "-" + hosts_.front());
    fs::create_directories(folder_);
    const ThrowawayCertificate certificate = make_throwaway_certificate(folder_.string(), hosts_);
    spki_ = certificate.spki;

    int output[2];
    if (::pipe(output) != 0) return;
    auto log = log_path().string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server ends with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(output[1], 1);
        ::close(output[0]);
        ::execl(TESSOVI_PYTHON, TESSOVI_PYTHON, TESSOVI_STAND_IN_SERVER, "--cert",
                certificate.certificate_file.c_str(), "--key", certificate.key_file.c_str(),
                "--root", pages.c_str(), "--log", log.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(output[1]);
    FILE* reader = ::fdopen(output[0], "r");
    char line[32] = {};
    if (std::fgets(line, sizeof line, reader)) port_ = std::atoi(line);
    std::fclose(reader);
}

StandInServer::~StandInServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string StandInServer::browser_arguments() const {
    auto target = "127.0.0.1:" + std::to_string(port_);
    std::string rules;
    for (auto& host : hosts_) rules += (rules.empty() ? "MAP " : ", MAP ") + host + " " + target;
    return "\"--host-resolver-rules=" + rules + "\" --ignore-certificate-errors-spki-list=" + spki_;
}

std::vector<nlohmann::json> StandInServer::requests() const {
    std::vector<nlohmann::json> lines;
    std::ifstream log(log_path());
    for (std::string line; std::getline(log, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

}  // namespace test_support
