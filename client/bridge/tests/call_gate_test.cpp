#include "bridge/call_gate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gate_fixture.h"

namespace bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(LocalPageRuleTest, ClassesPagesByTheFrontEndOriginAndTheAssetOrigin) {
    const auto front_end = common::Url::parse(context::kFrontendUrlText);
    ASSERT_TRUE(front_end);
    const std::string host(context::kFrontendHost);
    const struct {
        std::string url;
        bool local;
    } cases[] = {
        {"https://" + host + "/app", true},
        {"https://" + host + "/any/other/page?q=1#f", true},
        {"https://" + host + ":443/app", true},  // the default port written out
        {"https://" + host + ":8443/app", false},
        {"http://" + host + "/app", false},
        {"wss://" + host + "/app", false},
        {"https://" + host + ".evil.example/app", false},
        {"https://evil.example/app", false},
        {"http://morvy.localhost/", true},
        {"https://morvy.localhost/", true},
        {"http://MORVY.localhost/", true},
        {"http://morvy.localhost:80/", true},     // the default port written out
        {"http://morvy.localhost:8080/", false},  // another program's server on loopback
        {"https://morvy.localhost:8443/", false},
        {"ws://morvy.localhost/", false},
        {"http://127.0.0.1/", false},
        {"http://[::1]/", false},
        {"http://ipc.localhost/", false},
        {"file:///C:/app", false},
    };
    for (const auto& c : cases) {
        const auto url = common::Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(is_local_page(*url, *front_end), c.local) << c.url;
    }
}

TEST(LocalPageRuleTest, HostsCompareByKind) {
    const auto front_end = common::Url::parse("http://10.0.0.1:8080/app");
    ASSERT_TRUE(front_end);
    for (const auto& [url, local] : std::vector<std::pair<std::string, bool>>{
             {"http://10.0.0.1:8080/", true},
             {"http://0x0a000001:8080/", true},  // the same address, as a number
             {"http://10.0.0.1/", false},
             {"http://10.0.0.2:8080/", false}}) {
        EXPECT_EQ(is_local_page(*common::Url::parse(url), *front_end), local) << url;
    }
}

TEST_F(GateTest, RoutesAndRefusesByOriginGrantAndName) {
    const std::string host(context::kFrontendHost);
    const struct {
        std::string command;
        std::string caller;
        std::string reply;
    } cases[] = {
        // Application commands run for local pages without a grant, never for remote ones.
        {"app_info", front_end_page(), R"(ok {"name":"Tessovi's Hub","platform":"windows"})"},
        {"start_process_audio", front_end_page("/elsewhere"), "ok true"},
        {"app_info", "https://" + host + ":443/",
         R"(ok {"name":"Tessovi's Hub","platform":"windows"})"},
        {"app_info", "http://" + host + "/app", R"(error "Command app_info not allowed by ACL")"},
        {"app_info", "https://" + host + ":8443/app",
         R"(error "Command app_info not allowed by ACL")"},
        {"start_process_audio", "https://evil.example/",
         R"(error "Command start_process_audio not allowed by ACL")"},
        {"app_info", "http://morvy.localhost/",
         R"(ok {"name":"Tessovi's Hub","platform":"windows"})"},
        {"no_such_command", front_end_page(), R"(error "Command no_such_command not found")"},
        {"no_such_command", "https://evil.example/",
         R"(error "Command no_such_command not allowed by ACL")"},
        // Framework commands need a grant for the whole name, from every page.
        {"plugin:window|internal_toggle_maximize", front_end_page(), "ok null"},
        {"plugin:window|start_dragging", front_end_page(),
         R"(error "Command plugin:window|start_dragging not allowed by ACL")"},
        {"plugin:window|internal_toggle_maximize|more", front_end_page(),
         R"(error "Command plugin:window|internal_toggle_maximize|more not allowed by ACL")"},
        {"plugin:window|internal_toggle_maximize", "https://evil.example/",
         R"(error "Command plugin:window|internal_toggle_maximize not allowed by ACL")"},
        {"plugin:app|version", front_end_page(), R"(ok "3.1.2")"},
        {"plugin:app|name", front_end_page(), R"(ok "Tessovi's Hub")"},
        {"plugin:app|identifier", front_end_page(),
         "ok " + nlohmann::json(context::kAppIdentifier).dump()},
        {"plugin:app|name", "https://evil.example/",
         R"(error "Command plugin:app|name not allowed by ACL")"},
        // A granted name whose group lacks the command, and one whose group is not in the table.
        {"plugin:app|morvy_version", front_end_page(),
         R"(error "Command morvy_version not found")"},
        {"plugin:event|listen", front_end_page(), R"(error "plugin event not found")"},
        // The channel fetch needs no grant.
        {"plugin:__MORVY_CHANNEL__|fetch", "https://evil.example/",
         R"(error "missing channel id header")"},
        {"plugin:__MORVY_CHANNEL__|fetch", front_end_page(),
         R"(error "missing channel id header")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch(request(c.command, c.caller)), c.reply) << c.command << " " << c.caller;
    }
}

TEST_F(GateTest, ADocumentWithoutATupleOriginIsNeverTheFrontEnd) {
    const std::string front_end_origin = "https://" + std::string(context::kFrontendHost);
    const struct {
        std::string origin;
        bool local;
    } cases[] = {
        {front_end_origin, true},
        // How browsers and hosts write an opaque or unknown origin.
        {"null", false},
        {"://", false},
        {"", false},
        // Not a serialised origin, though the front end's address is in it.
        {front_end_origin + "/", false},
        {front_end_origin + "/app", false},
        {std::string(context::kFrontendHost), false},
    };
    for (const auto& c : cases) {
        auto call = request("app_info");
        call.document.origin = c.origin;
        const std::string expected = c.local ? R"(ok {"name":"Tessovi's Hub","platform":"windows"})"
                                             : R"(error "Command app_info not allowed by ACL")";
        EXPECT_EQ(dispatch(std::move(call)), expected) << "origin \"" << c.origin << "\"";
    }
}

TEST_F(GateTest, AWrongKeyDropsTheCallWithOneEscapedLine) {
    const std::string key(kKey);
    const struct {
        std::string received;
        std::string logged;
    } keys[] = {
        {key.substr(0, 19) + "X", key.substr(0, 19) + "X"},
        {key.substr(0, 19), key.substr(0, 19)},
        {"", ""},
        {key + "!" + key, "<this run's key>!<this run's key>"},
        {"\x1b[2J\"\\\n\xc3\xa9", R"(\x1b[2J\"\\\x0a\xc3\xa9)"},
    };
    for (const auto& k : keys) {
        for (const char* command : {"app_info", "no_such_command", "plugin:window|start_dragging",
                                    "plugin:__MORVY_CHANNEL__|fetch"}) {
            ::testing::internal::CaptureStderr();
            const auto reply = dispatch(request(command, front_end_page(), k.received));
            const std::string logged = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(reply, std::nullopt) << command;
            EXPECT_THAT(logged, HasSubstr("__MORVY_INVOKE_KEY__"));
            EXPECT_THAT(logged, HasSubstr("received \"" + k.logged + "\""));
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
            EXPECT_EQ(logged.back(), '\n');
            EXPECT_THAT(logged, Not(HasSubstr("\x1b")));
            EXPECT_THAT(logged, Not(HasSubstr(key)));
        }
    }
    EXPECT_EQ(dispatch(request("app_info")), R"(ok {"name":"Tessovi's Hub","platform":"windows"})");
}

TEST_F(GateTest, AnApplicationCommandLeftUnansweredByTheRouterGetsNoSecondReply) {
    // The router answers "app_info" itself; the gate adds nothing.
    int replies = 0;
    app_.on_loop([&] {
        gate_.dispatch_page_call(app_.handle(), request("app_info"),
                                 framework::ReplySink([&](framework::InvokeReply) { ++replies; }));
    });
    EXPECT_EQ(replies, 1);
}

}  // namespace
}  // namespace bridge::testing
