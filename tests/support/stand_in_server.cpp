#include "stand_in_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace test_support {

namespace {

namespace fs = std::filesystem;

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

StandInServer::StandInServer(fs::path pages, std::vector<std::string> hosts)
    : hosts_(std::move(hosts)) {
    if (hosts_.empty()) return;
    folder_ = fs::temp_directory_path() /
              ("tessovi-stand-in-" + std::to_string(::getpid()) + "-" + hosts_.front());
    fs::create_directories(folder_);
    auto cert = (folder_ / "cert.pem").string();
    auto key = (folder_ / "key.pem").string();
    std::string names;
    for (auto& host : hosts_) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    run_shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
              key + " -out " + cert + " -days 2 -subj /CN=" + hosts_.front() +
              " -addext subjectAltName=" + names + " 2>/dev/null");
    spki_ = run_shell("openssl x509 -in " + cert +
                      " -pubkey -noout | openssl pkey -pubin"
                      " -outform der | openssl dgst -sha256 -binary | openssl base64");

    int output[2];
    if (::pipe(output) != 0) return;
    auto log = log_path().string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server ends with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(output[1], 1);
        ::close(output[0]);
        ::execl(TESSOVI_PYTHON, TESSOVI_PYTHON, TESSOVI_STAND_IN_SERVER, "--cert", cert.c_str(),
                "--key", key.c_str(), "--root", pages.c_str(), "--log", log.c_str(), nullptr);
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
