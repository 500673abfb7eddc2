// The Windows host against the stand-in runtime, with a real window.

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/web_view_host.h"
#include "pump_messages.h"
#include "web_view/com_object.h"
#include "web_view/wide_text.h"

namespace platform::webview2 {
namespace {

// The stand-in's own exports, found in the library the host loaded.
struct StandIn {
    // Looks an export up by name each time it is called, in the library already loaded in the
    // process under that name, so the tests never link against it. `F` is the function type, so
    // `get<int()>` returns an `int (*)()`.
    template <class F>
    F* get(const char* name) const {
        // GetModuleHandleW neither loads the library nor adds a reference to it. It finds the
        // module only once it is in the process, which SetUp's `open()` arranges before any test
        // body runs.
        HMODULE module = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
        auto* found = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        // A missing export counts as a test failure without ending the test, and the null pointer
        // is still returned to the caller.
        if (!found) ADD_FAILURE() << "the stand-in runtime has no " << name;
        return found;
    }
    // Copies the whole record, each wide entry turned into UTF-8, so tests compare it with plain
    // narrow literals.
    std::vector<std::string> record() const {
        std::vector<std::string> entries;
        int size = get<int()>("stand_in_record_size")();
        auto entry = get<const wchar_t*(int)>("stand_in_record_entry");
        for (int i = 0; i < size; ++i) entries.push_back(utf8(entry(i)));
        return entries;
    }
    void request(const wchar_t* method, const wchar_t* uri, const wchar_t* headers,
                 const std::string& body) const {
        get<void(const wchar_t*, const wchar_t*, const wchar_t*, const char*, int)>(
            "stand_in_request")(method, uri, headers, body.data(), static_cast<int>(body.size()));
    }
    int live(const char* kind) const {
        return get<int(const char*)>("stand_in_live_objects")(kind);
    }
    int environment_references() const { return get<int()>("stand_in_environment_references")(); }
    int reply_count() const { return get<int()>("stand_in_reply_count")(); }
    // The entries from the last "environment:" on: those of the web view opened last.
    std::vector<std::string> latest_record() const {
        // Keeps the index of the last "environment:" entry. With none, `start` stays 0 and the
        // whole record is returned. After a view is reopened, only the second view's entries
        // remain.
        auto entries = record();
        std::size_t start = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].rfind("environment:", 0) == 0) start = i;
        return {entries.begin() + static_cast<std::ptrdiff_t>(start), entries.end()};
    }
};

// A file list's block as a drag's source gives it (CF_HDROP): DROPFILES with the list at
// `files`, then the list's bytes.
std::string file_list_block(std::string_view list, bool wide, DWORD files = sizeof(DROPFILES)) {
    // Value-initialised, so the point and the `fNC` flag are zero. `pFiles` is the offset from the
    // block's start to the list. The default puts the list right after the header, and a test
    // passes a larger offset to point past the block's end.
    DROPFILES header{};
    header.pFiles = files;
    header.fWide = wide;
    // The block is the header's bytes followed by the list's bytes, so with the default `files`
    // the list begins exactly at offset `pFiles`.
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + std::string(list);
}

// The same, for `paths` as a whole wide list: each ended by a NUL, then one more.
std::string file_list_block(const std::vector<std::filesystem::path>& paths) {
    std::wstring list;
    // Each path in wide form with its own NUL; for two paths the list is "a\0b\0" before the final
    // NUL below.
    for (const auto& path : paths) list += path.wstring() + L'\0';
    list += L'\0';
    // The view's length is counted in bytes, the wide units times `sizeof(wchar_t)`, because the
    // block is built from raw bytes.
    return file_list_block(
        std::string_view(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)),
        true);
}

// What a drag carries: the file list `block`, or, when it is empty, only text. The source
// answers with the medium `kind`, whatever it was asked for.
class DraggedData final : public ComObject<IDataObject, IID_IDataObject> {
  public:
    // `kind` is the medium GetData reports; TYMED_ISTREAM lets a test hand over a well-formed list
    // in a medium other than HGLOBAL.
    explicit DraggedData(std::string block, DWORD kind = TYMED_HGLOBAL)
        : block_(std::move(block)), kind_(kind) {}

    // Answers only what QueryGetData accepts, and copies the block into fresh movable global
    // memory on each call, so every caller gets its own copy to release.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // An empty block never gets here, because QueryGetData refuses every format when there is
        // no block.
        HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, block_.size());
        std::copy(block_.begin(), block_.end(), static_cast<char*>(GlobalLock(global)));
        GlobalUnlock(global);
        *medium = {};
        medium->tymed = kind_;
        // The memory is wrapped in a stream that frees it on its last release (TRUE). The stream
        // is returned even though the caller asked for HGLOBAL.
        if (kind_ == TYMED_ISTREAM) return CreateStreamOnHGlobal(global, TRUE, &medium->pstm);
        medium->hGlobal = global;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // Only CF_HDROP over HGLOBAL, and only when there is a block. A drag of text alone (an
        // empty block) answers DV_E_FORMATETC for every format.
        return !block_.empty() && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    // Every other IDataObject method answers E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  private:
    // The raw CF_HDROP bytes handed out by GetData; empty for a drag that carries no file list.
    std::string block_;
    // The TYMED value written into every medium, whatever the caller asked for.
    DWORD kind_;
};

// Each test starts with a new host and one open view, whose handlers append to the vectors below
// for the test to inspect.
class WebViewHostTest : public ::testing::Test {
  protected:
    // Runs once before any test. The folder and the extra arguments must be in the environment
    // before the first host opens, since the first test expects "environment:...|--lang=pt-BR" in
    // the record.
    static void SetUpTestSuite() {
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                wide(STAND_IN_RUNTIME_FOLDER).c_str());
        SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--lang=pt-BR");
    }

    void SetUp() override {
        auto host = make_web_view_host();
        // A failure here stops the test before its body runs, and streams the host's error
        // message.
        ASSERT_TRUE(host) << host.error().message;
        host_ = std::move(*host);
        open();
    }

    // Kept apart from SetUp so a test can reset `view_` and open a second view with the same
    // options and handlers.
    void open() {
        WebViewOptions options;
        options.url = "https://hub.tessovis-hub.example/app";
        options.user_agent = "TessovisHubMorvy/3.1.2";
        options.data_folder = "C:\\data\\web view";
        options.title = "Tessovi's Hub";
        options.size = {900, 650};
        // Three scripts give three "script:" entries; together with the host's own script they
        // give four "script-confirmed" entries.
        options.document_scripts = {"first();", "second();", "third();"};
        // Each origin gets its own filter entry, and the host answers its requests with 404
        // itself.
        options.not_found_origins = {"http://morvy.localhost", "https://morvy.localhost"};
        WebViewHandlers handlers;
        // A request and its responder are pushed together, so `responders_[i]` answers
        // `requests_[i]`.
        handlers.on_ipc_request = [this](IpcRequest request, IpcResponder responder) {
            requests_.push_back(std::move(request));
            responders_.push_back(std::move(responder));
        };
        handlers.on_message = [this](PostedMessage message) { messages_.push_back(message); };
        handlers.on_window_event = [this](HostWindowEvent event) { events_.push_back(event); };
        handlers.on_document_ended = [this](std::string id) { ended_.push_back(std::move(id)); };
        auto view = host_->open(std::move(options), std::move(handlers));
        ASSERT_TRUE(view) << view.error().message;
        view_ = std::move(*view);
    }

    void TearDown() override {
        // The view is reset before the host that opened it.
        view_.reset();
        host_.reset();
    }

    // The drop target on the browser's window; OLE keeps a window's in this property.
    IDropTarget* browser_drop_target() const {
        // The browser window of the view created last. With none, the result is null and the drag
        // tests stop at their ASSERT.
        HWND browser = stand_in_.get<HWND()>("stand_in_browser_window")();
        // GetPropW only reads the stored pointer and adds no reference to it.
        return browser ? static_cast<IDropTarget*>(GetPropW(browser, L"OleDropTargetInterface"))
                       : nullptr;
    }
    // A point of the window's client area in screen coordinates, as OLE gives it.
    POINTL at(LONG x, LONG y) const {
        POINT point{x, y};
        // The browser window's parent supplies the client area. The drag tests expect the same x
        // and y back, e.g. `at(10, 20)` arrives as DragPosition{10, 20}.
        ClientToScreen(GetParent(stand_in_.get<HWND()>("stand_in_browser_window")()), &point);
        return POINTL{point.x, point.y};
    }

    // Reads the body of request `index` to its end, serving the thread's messages meanwhile.
    std::optional<common::Result<IpcBody>> read_body(std::size_t index, std::size_t limit) {
        // The callback may run only later, so messages are served until it fires. If `pump_until`
        // gives up, the result stays empty and the caller's ASSERT catches it.
        std::optional<common::Result<IpcBody>> body;
        requests_.at(index).read_body(limit, [&](common::Result<IpcBody> read) { body = read; });
        pump_until([&] { return body.has_value(); });
        return body;
    }

    // Runs `run();` in the document and returns what the stand-in ran for it. Scripts run in
    // order on the window's thread: once a marker sent after it ran, the document's had.
    std::vector<std::string> scripts_run_in(const std::string& document_id) {
        // Only entries added after this size count as run for this call.
        const std::size_t before = stand_in_.record().size();
        EXPECT_TRUE(view_->evaluate_script_in(document_id, "run();"));
        // The marker goes to the top document after `run();`. Scripts run in order, so once
        // "execute:marker" is the last entry, whatever the document's script produced is already
        // in the record.
        EXPECT_TRUE(view_->evaluate_script("marker"));
        std::vector<std::string> ran;
        EXPECT_TRUE(pump_until([&] {
            const auto record = stand_in_.record();
            ran.assign(record.begin() + static_cast<std::ptrdiff_t>(before), record.end());
            return !ran.empty() && ran.back() == "execute:marker";
        }));
        // Drops the marker. If `run();` never reached the page, the result is empty.
        if (!ran.empty()) ran.pop_back();
        return ran;
    }

    StandIn stand_in_;
    // Kept at matching indexes with `responders_`.
    std::vector<IpcRequest> requests_;
    std::vector<IpcResponder> responders_;
    std::vector<PostedMessage> messages_;
    std::vector<HostWindowEvent> events_;
    // Ids of ended documents, in the order the host reported them.
    std::vector<std::string> ended_;
    std::unique_ptr<WebViewHost> host_;
    std::unique_ptr<WebView> view_;  // last: its end reports to the members above
};

TEST_F(WebViewHostTest, SetsUpTheWebViewAndNavigatesOnceEveryScriptIsConfirmed) {
    // Expected layout: entries 0 to 6 are the environment, external drop, zoom, user agent and
    // three filters, and entry 7 is the host's own script.
    auto record = stand_in_.latest_record();
    // The host's own script comes first: it fixes the message function of opaque documents.
    ASSERT_GT(record.size(), 7u);
    EXPECT_EQ(record[7].rfind("script:", 0), 0u);
    // Once entry 7 is checked and erased, the rest is compared exactly. 4294967295 is an unsigned
    // value with all 32 bits set.
    EXPECT_NE(record[7].find("chrome.webview"), std::string::npos);
    record.erase(record.begin() + 7);
    // The order matters: the navigation appears only after all four confirmations.
    EXPECT_EQ(record, (std::vector<std::string>{
                          "environment:C:\\data\\web view|--lang=pt-BR",
                          "allow-external-drop:0",
                          "zoom-control:0",
                          "user-agent:TessovisHubMorvy/3.1.2",
                          "filter-by-source:http://ipc.localhost/*|4294967295",
                          "filter-by-source:http://morvy.localhost/*|4294967295",
                          "filter-by-source:https://morvy.localhost/*|4294967295",
                          "script:first();",
                          "script:second();",
                          "script:third();",
                          "script-confirmed",
                          "script-confirmed",
                          "script-confirmed",
                          "script-confirmed",
                          "navigate:https://hub.tessovis-hub.example/app",
                      }));
}

TEST_F(WebViewHostTest, TheHostItselfAnswersEveryRequestOfANotFoundOrigin) {
    auto count = stand_in_.get<int()>("stand_in_reply_count");
    // One address per scheme; the second also carries a path and a query.
    for (const wchar_t* uri : {L"http://morvy.localhost/", L"https://morvy.localhost/app?x=1"}) {
        const int replies_before = count();
        stand_in_.request(L"GET", uri, L"Origin: https://hub.tessovis-hub.example", "");
        // The request never reached the handler, and the reply is already counted when `request`
        // returns, without pumping messages.
        EXPECT_TRUE(requests_.empty()) << utf8(uri);
        ASSERT_EQ(count(), replies_before + 1) << utf8(uri);
        // Replies are numbered oldest first, so `replies_before` is the index of the new one.
        EXPECT_EQ(stand_in_.get<int(int)>("stand_in_reply_status")(replies_before), 404);
        const char* body = nullptr;
        const int size =
            stand_in_.get<int(int, const char**)>("stand_in_reply_body")(replies_before, &body);
        EXPECT_EQ(std::string(body, size), "not found");
    }
}

TEST_F(WebViewHostTest, AnIpcRequestIsAnsweredLaterFromAnotherThread) {
    // The length is given so the embedded NULs are kept: 1+1+8+1+1+4 = 16 bytes.
    const std::string body("\x00\x01 binary \xff\x00 end", 16);
    stand_in_.request(L"POST", L"http://ipc.localhost/app_info",
                      L"Origin: https://hub.tessovis-hub.example\r\n"
                      L"Content-Type: application/octet-stream",
                      body);
    // The handler ran during `stand_in_request` itself, on this thread.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].method, "POST");
    EXPECT_EQ(requests_[0].url, "http://ipc.localhost/app_info");
    auto read = read_body(0, 1 << 20);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->bytes, body);
    EXPECT_FALSE((*read)->too_large);
    // The "\r\n"-separated lines become name/value pairs, in their order.
    EXPECT_EQ(requests_[0].headers,
              (std::vector<HttpHeader>{{"Origin", "https://hub.tessovis-hub.example"},
                                       {"Content-Type", "application/octet-stream"}}));

    // Nine bytes: a NUL, "reply", a NUL, and the two UTF-8 bytes of one character.
    const std::string reply("\x00reply\x00\xc3\xa9", 9);
    std::thread([&] {
        responders_[0].respond(
            {201,
             {{"Content-Type", "application/octet-stream"}, {"Access-Control-Allow-Origin", "*"}},
             reply});
    }).join();
    auto count = stand_in_.get<int()>("stand_in_reply_count");
    ASSERT_TRUE(pump_until([&] { return count() == 1; }));
    EXPECT_EQ(stand_in_.get<int(int)>("stand_in_reply_status")(0), 201);
    // Headers come back joined by "\r\n" with no separator after the last one.
    EXPECT_EQ(utf8(stand_in_.get<const wchar_t*(int)>("stand_in_reply_headers")(0)),
              "Content-Type: application/octet-stream\r\nAccess-Control-Allow-Origin: *");
    const char* replied = nullptr;
    int size = stand_in_.get<int(int, const char**)>("stand_in_reply_body")(0, &replied);
    EXPECT_EQ(std::string(replied, size), reply);
}

TEST_F(WebViewHostTest, ARuntimeWithoutTheFilterBySourceGetsTheOldFilter) {
    auto offer = stand_in_.get<void(int)>("stand_in_offer_request_source_kinds");
    // Affects only views created from now on, so the view is reset and reopened.
    offer(0);
    view_.reset();
    open();
    // Restores the default so the views of later tests in this process get the filter by source
    // again.
    offer(1);
    auto record = stand_in_.latest_record();
    EXPECT_NE(std::find(record.begin(), record.end(), "filter:http://ipc.localhost/*"),
              record.end());
    // No "filter-by-source:" entry at all for the reopened view.
    for (const auto& entry : record) EXPECT_NE(entry.rfind("filter-by-source:", 0), 0u) << entry;
}

TEST_F(WebViewHostTest, SharedAndServiceWorkersAreRefusedAndDocumentsAnswered) {
    const struct {
        unsigned source;
        bool to_the_bridge;
    } cases[] = {{1, true}, {2, false}, {4, false}};
    auto request_from =
        stand_in_
            .get<void(unsigned, const wchar_t*, const wchar_t*, const wchar_t*, const char*, int)>(
                "stand_in_request_from");
    auto count = stand_in_.get<int()>("stand_in_reply_count");
    for (const auto& c : cases) {
        const std::size_t requests_before = requests_.size();
        const int replies_before = count();
        request_from(c.source, L"POST", L"http://ipc.localhost/app_info",
                     L"Origin: https://hub.tessovis-hub.example", "", 0);
        EXPECT_EQ(requests_.size(), requests_before + (c.to_the_bridge ? 1 : 0)) << c.source;
        // A request that reached the handler waits for its responder, so there is no reply to
        // count.
        if (c.to_the_bridge) continue;
        ASSERT_EQ(count(), replies_before + 1) << c.source;
        EXPECT_EQ(stand_in_.get<int(int)>("stand_in_reply_status")(replies_before), 403);
    }
}

TEST_F(WebViewHostTest, AReplyAfterTheWebViewIsGoneIsDropped) {
    stand_in_.request(L"GET", L"http://ipc.localhost/late", L"", "");
    ASSERT_EQ(responders_.size(), 1u);
    int replies_before = stand_in_.get<int()>("stand_in_reply_count")();
    // The responder outlives the view it came from.
    view_.reset();
    std::thread([&] { responders_[0].respond({200, {}, "too late"}); }).join();
    // Time for a reply that would wrongly be carried.
    auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pump_until([&] { return std::chrono::steady_clock::now() > settled; });
    EXPECT_EQ(stand_in_.get<int()>("stand_in_reply_count")(), replies_before);
}

TEST_F(WebViewHostTest, ADroppedRequestReleasesWhatItHeldAndStaysOpen) {
    // What the stand-in holds alive; earlier tests may have left some behind.
    auto held = [&] {
        // Compared as a whole vector: args, deferrals, requests, contents, and environment
        // references.
        return std::vector<int>{stand_in_.live("args"), stand_in_.live("deferral"),
                                stand_in_.live("request"), stand_in_.live("content"),
                                stand_in_.environment_references()};
    };
    const auto before = held();
    const int replies_before = stand_in_.reply_count();
    // A 1 MiB body that is never read, sent with a key header that has the value "wrong".
    stand_in_.request(L"POST", L"http://ipc.localhost/app_info", L"Morvy-Invoke-Key: wrong",
                      std::string(1 << 20, 'x'));
    ASSERT_EQ(responders_.size(), 1u);
    const auto during = held();
    // Each of the five counts rises while the request is held.
    for (std::size_t i = 0; i < during.size(); ++i) EXPECT_GT(during[i], before[i]) << i;

    requests_.clear();
    responders_.clear();  // unanswered, as the gate drops a call
    // On failure, both vectors are printed for comparison.
    EXPECT_TRUE(pump_until([&] { return held() == before; }))
        << ::testing::PrintToString(held()) << " held, " << ::testing::PrintToString(before)
        << " before";
    // Still open for the page: no deferral completed; the refusal in place is no success.
    EXPECT_EQ(stand_in_.reply_count(), replies_before);
    const auto record = stand_in_.latest_record();
    EXPECT_EQ(std::count(record.begin(), record.end(), "complete"), 0);
    EXPECT_EQ(std::count(record.begin(), record.end(), "response:403"), 1);
}

TEST_F(WebViewHostTest, OtherRequestsAreAnsweredWhileABodyIsRead) {
    // One megabyte read against a two-megabyte limit, taking several reads recorded as
    // "content-read".
    const std::string body(1 << 20, 'b');
    stand_in_.request(L"POST", L"http://ipc.localhost/large", L"", body);
    std::optional<common::Result<IpcBody>> large;
    requests_.at(0).read_body(2 << 20, [&](common::Result<IpcBody> read) { large = read; });
    // Arrives while the large body is still being read; its responder is at index 1.
    stand_in_.request(L"POST", L"http://ipc.localhost/small", L"", "s");
    responders_.at(1).respond({200, {}, "small"});
    ASSERT_TRUE(pump_until([&] { return large.has_value(); }));
    ASSERT_TRUE(*large);
    EXPECT_EQ((*large)->bytes, body);

    // The small request's answer came between two reads of the large body.
    const auto record = stand_in_.latest_record();
    // The first "complete" is the small request's, since the large one is never answered.
    const auto completed = std::find(record.begin(), record.end(), "complete");
    ASSERT_NE(completed, record.end());
    // Reads both before and after the small answer show that reading the large body made way for
    // other work.
    EXPECT_NE(std::find(record.begin(), completed, "content-read"), completed);
    EXPECT_NE(std::find(completed, record.end(), "content-read"), record.end());
}

TEST_F(WebViewHostTest, ABodyOverTheLimitIsNotReadToItsEnd) {
    // One megabyte against a limit of 100 KiB.
    stand_in_.request(L"POST", L"http://ipc.localhost/large", L"", std::string(1 << 20, 'b'));
    auto read = read_body(0, 100 * 1024);
    ASSERT_TRUE(read && *read);
    EXPECT_TRUE((*read)->too_large);
    // An oversized body comes back flagged, with none of its bytes kept.
    EXPECT_EQ((*read)->bytes, "");
    const auto record = stand_in_.latest_record();
    // Reading stops once the limit is passed, so there are fewer reads than the test's bound of
    // 16.
    EXPECT_LT(std::count(record.begin(), record.end(), "content-read"), 16);
}

TEST_F(WebViewHostTest, APostedMessageCarriesItsDocumentsAddress) {
    // Delivered synchronously: `messages_` is filled before the call returns.
    stand_in_.get<void(const wchar_t*, const wchar_t*)>("stand_in_post_message")(
        L"{\"cmd\":\"x\"}", L"https://frame.example/inner?q=1");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "{\"cmd\":\"x\"}");
    EXPECT_EQ(messages_[0].source, "https://frame.example/inner?q=1");
}

TEST_F(WebViewHostTest, APostedMessageOverTheCapArrivesTooLargeWithoutItsText) {
    const auto post = stand_in_.get<void(const wchar_t*, const wchar_t*)>("stand_in_post_message");
    // Cases: exactly the cap is kept; one unit over is too large; é is one UTF-16 unit but two
    // UTF-8 bytes, so with a cap of 10, 6 units make 12 bytes, over the cap.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {std::wstring(kLongestPageInput, L'a'), false},
        {std::wstring(kLongestPageInput + 1, L'a'), true},
        // Fewer UTF-16 units than the cap, but more bytes of UTF-8.
        {std::wstring(kLongestPageInput / 2 + 1, L'\u00e9'), true},
    };
    for (const auto& [text, too_large] : cases) post(text.c_str(), L"https://frame.example/");
    ASSERT_EQ(messages_.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(messages_[i].too_large, cases[i].second) << i;
        // A too-large message has empty text; otherwise the text is the full cap in bytes, since
        // each 'a' is one byte.
        EXPECT_EQ(messages_[i].text.size(), cases[i].second ? 0 : kLongestPageInput) << i;
        EXPECT_EQ(messages_[i].source, "https://frame.example/") << i;
    }
}

TEST_F(WebViewHostTest, AFramesPostedMessageCarriesTheFramesAddress) {
    // A valid frame index is zero or more.
    int frame = stand_in_.get<int()>("stand_in_create_frame")();
    ASSERT_GE(frame, 0);
    stand_in_.get<void(int, const wchar_t*, const wchar_t*)>("stand_in_post_message_from_frame")(
        frame, L"from the frame", L"https://hub.tessovis-hub.example/app/frame.html");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "from the frame");
    EXPECT_EQ(messages_[0].source, "https://hub.tessovis-hub.example/app/frame.html");
}

TEST_F(WebViewHostTest, AScriptForADocumentRunsOnlyInItsLiveFrameUnderItsOrigin) {
    const int frame = stand_in_.get<int()>("stand_in_create_frame")();
    ASSERT_GE(frame, 0);
    stand_in_.get<void(int, const wchar_t*, const wchar_t*)>("stand_in_post_message_from_frame")(
        frame, L"from the frame", L"https://frame.example:8443/inner?q=1");
    stand_in_.get<void(const wchar_t*, const wchar_t*)>("stand_in_post_message")(
        L"from the top", L"https://hub.tessovis-hub.example/app");
    ASSERT_EQ(messages_.size(), 2u);
    // The origin keeps scheme, host and port, and drops path and query.
    EXPECT_EQ(messages_[0].document.origin, "https://frame.example:8443");
    EXPECT_EQ(messages_[1].document.origin, "https://hub.tessovis-hub.example");
    EXPECT_NE(messages_[0].document.id, messages_[1].document.id);

    const std::string in_frame = "frame-execute:" + std::to_string(frame) + ":";
    const struct {
        bool frame_destroyed;
        std::string document_id;
        std::vector<std::string> ran;
    } cases[] = {
        {false,
         messages_[0].document.id,
         {in_frame + "if (location.origin === 'https://frame.example:8443') {\nrun();\n}"}},
        {false,
         messages_[1].document.id,
         {"execute:if (location.origin === 'https://hub.tessovis-hub.example') {\nrun();\n}"}},
        {true, messages_[0].document.id, {}},
    };
    for (const auto& c : cases) {
        if (c.frame_destroyed) stand_in_.get<void(int)>("stand_in_destroy_frame")(frame);
        EXPECT_EQ(scripts_run_in(c.document_id), c.ran)
            << c.document_id << (c.frame_destroyed ? " (destroyed)" : "");
    }
}

// Each navigation, of the top document or of a frame's, ends the document shown and starts a
// new one, of a new id even at the same address; a destroyed frame's document ends too, and
// the host lets go of the frame.
TEST_F(WebViewHostTest, ANavigationOrAFramesEndEndsItsDocument) {
    // Posts from the top document (`frame < 0`) or from the frame, and returns the id the host
    // gave the message's document, or "" if none arrived.
    const auto post = [&](int frame) {
        const wchar_t* address = L"https://hub.tessovis-hub.example/app";
        if (frame < 0) {
            stand_in_.get<void(const wchar_t*, const wchar_t*)>("stand_in_post_message")(L"m",
                                                                                         address);
        } else {
            stand_in_.get<void(int, const wchar_t*, const wchar_t*)>(
                "stand_in_post_message_from_frame")(frame, L"m", address);
        }
        return messages_.empty() ? std::string() : messages_.back().document.id;
    };
    // Runs `run();` in the document, and tells whether it reached the page.
    const auto reaches = [&](const std::string& document_id) {
        return !scripts_run_in(document_id).empty();
    };
    // Baseline, since earlier tests may have left frames alive.
    const int frames_before = stand_in_.live("frame");
    const int frame = stand_in_.get<int()>("stand_in_create_frame")();
    ASSERT_GE(frame, 0);
    const struct {
        int frame;  // -1: the top document
        const char* ends;
    } cases[] = {{-1, "stand_in_navigate"}, {frame, "stand_in_navigate_frame"}};
    for (const auto& c : cases) {
        const auto first = post(c.frame);
        if (c.frame < 0) {
            stand_in_.get<void()>(c.ends)();
        } else {
            stand_in_.get<void(int)>(c.ends)(c.frame);
        }
        // Exactly one document ended: the one the navigation replaced.
        EXPECT_EQ(ended_, std::vector<std::string>{first}) << c.ends;
        const auto next = post(c.frame);
        // The new document gets a new id even though its address is the same.
        EXPECT_NE(next, first) << c.ends;
        EXPECT_FALSE(reaches(first)) << c.ends;
        EXPECT_TRUE(reaches(next)) << c.ends;
        // Cleared so the next case sees only its own endings.
        ended_.clear();
    }

    const auto last = post(frame);
    // Destroying the frame ends its current document, and the host's release brings the live frame
    // count back to the baseline.
    stand_in_.get<void(int)>("stand_in_destroy_frame")(frame);
    EXPECT_EQ(ended_, std::vector<std::string>{last});
    EXPECT_EQ(stand_in_.live("frame"), frames_before);
}

TEST_F(WebViewHostTest, ScriptsReachTheWebViewUnchangedFromAnyThread) {
    const std::vector<std::string> scripts{
        "window.__x = 'ação \"citada\" \\u00e9 ✓ 😀';",
        std::string(1 << 20, 'a'),
    };
    ASSERT_TRUE(view_->evaluate_script(scripts[0]));
    // A failing ASSERT inside the lambda returns only from the lambda, not from the test.
    std::thread([&] { ASSERT_TRUE(view_->evaluate_script(scripts[1])); }).join();
    std::vector<std::string> executed;
    ASSERT_TRUE(pump_until([&] {
        executed.clear();
        for (const auto& entry : stand_in_.latest_record())
            if (entry.rfind("execute:", 0) == 0) executed.push_back(entry.substr(8));
        return executed.size() == 2;
    }));
    // Both scripts arrive byte for byte, in the order they were sent.
    EXPECT_EQ(executed, scripts);
}

TEST_F(WebViewHostTest, FilesDraggedOverThePageAreReportedAndNeverReachTheBrowser) {
    // Folder and file names outside ASCII check that the paths arrive intact in wide form.
    const auto folder = std::filesystem::temp_directory_path() / L"arrastar ação";
    std::filesystem::create_directories(folder);
    const std::vector<std::filesystem::path> paths{folder / L"relatório.txt",
                                                   folder / L"日本語 ✓.png"};
    for (const auto& path : paths) std::ofstream(path) << "dragged";

    IDropTarget* target = browser_drop_target();
    ASSERT_TRUE(target);

    DraggedData files(file_list_block(paths));
    DraggedData text("");
    // Both effects are offered, so that DROPEFFECT_NONE shows the text drag was refused.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    events_.clear();
    // A drag of something other than files sends nothing.
    target->DragEnter(&text, MK_LBUTTON, at(5, 5), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    target->DragOver(MK_LBUTTON, at(6, 6), &effect);
    target->DragLeave();
    EXPECT_TRUE(events_.empty());

    effect = DROPEFFECT_COPY;
    // A file drag keeps DROPEFFECT_COPY; entering, moving and dropping give events 0 to 2.
    target->DragEnter(&files, MK_LBUTTON, at(10, 20), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->DragOver(MK_LBUTTON, at(30, 40), &effect);
    target->Drop(&files, 0, at(50, 60), &effect);
    // A second entry followed by leaving gives events 3 and 4.
    target->DragEnter(&files, MK_LBUTTON, at(1, 2), &effect);
    target->DragLeave();

    ASSERT_EQ(events_.size(), 5u);
    const auto& entered = std::get<host_event::DragEnter>(events_[0]);
    EXPECT_EQ(entered.paths, paths);
    EXPECT_EQ(entered.position, (DragPosition{10, 20}));
    EXPECT_EQ(std::get<host_event::DragOver>(events_[1]).position, (DragPosition{30, 40}));
    const auto& dropped = std::get<host_event::DragDrop>(events_[2]);
    EXPECT_EQ(dropped.paths, paths);
    EXPECT_EQ(dropped.position, (DragPosition{50, 60}));
    EXPECT_TRUE(std::holds_alternative<host_event::DragEnter>(events_[3]));
    EXPECT_TRUE(std::holds_alternative<host_event::DragLeave>(events_[4]));

    auto record = stand_in_.latest_record();
    EXPECT_NE(std::find(record.begin(), record.end(), "allow-external-drop:0"), record.end());
    // No "browser-" entry: no drag reached the browser's own drop target.
    for (const auto& entry : record) EXPECT_NE(entry.rfind("browser-", 0), 0u) << entry;
    std::filesystem::remove_all(folder);
}

TEST_F(WebViewHostTest, AFileListThatIsNotWholeInItsBlockSendsNothing) {
    IDropTarget* target = browser_drop_target();
    ASSERT_TRUE(target);
    // The name's bytes alone, with no NUL after them.
    const std::wstring_view name = L"C:\\unterminated.txt";
    const std::string_view unterminated(reinterpret_cast<const char*>(name.data()),
                                        name.size() * sizeof(wchar_t));
    struct Case {
        const char* what;
        std::string block;
        DWORD kind = TYMED_HGLOBAL;
    };
    const Case cases[] = {
        {"a list without its closing NULs", file_list_block(unterminated, true)},
        {"a name's NUL but not the list's",
         file_list_block(std::string(unterminated) + std::string(2, '\0'), true)},
        {"an ANSI list without its closing NULs", file_list_block("C:\\unterminated.txt", false)},
        {"a list beyond the block",
         file_list_block(std::string(4, '\0'), true, sizeof(DROPFILES) + 0x10000)},
        {"a block shorter than its header", std::string(8, '\0')},
        {"a stream for the file list", file_list_block({L"C:\\in-a-stream.txt"}), TYMED_ISTREAM},
    };
    for (const auto& c : cases) {
        DraggedData data(c.block, c.kind);
        DWORD effect = DROPEFFECT_COPY;
        events_.clear();
        target->DragEnter(&data, MK_LBUTTON, at(5, 5), &effect);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << c.what;
        target->DragOver(MK_LBUTTON, at(6, 6), &effect);
        // Reset before Drop, so that DROPEFFECT_NONE afterwards comes from Drop itself.
        effect = DROPEFFECT_COPY;
        target->Drop(&data, 0, at(7, 7), &effect);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << c.what;
        EXPECT_TRUE(events_.empty()) << c.what;
    }

    // An ANSI list, whole, is read as the system's code page.
    DraggedData ansi(file_list_block(std::string_view("C:\\a.txt\0C:\\b.txt\0\0", 19), false));
    DWORD effect = DROPEFFECT_COPY;
    events_.clear();
    // Drop without any DragEnter still reports the files.
    target->Drop(&ansi, 0, at(7, 7), &effect);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(std::get<host_event::DragDrop>(events_[0]).paths,
              (std::vector<std::filesystem::path>{L"C:\\a.txt", L"C:\\b.txt"}));
}

TEST_F(WebViewHostTest, TheBrowsersExitDestroysTheWindow) {
    // Runs synchronously: the Destroyed event is the last one when the call returns.
    stand_in_.get<void()>("stand_in_exit_browser")();
    ASSERT_FALSE(events_.empty());
    EXPECT_TRUE(std::holds_alternative<host_event::Destroyed>(events_.back()));
    // After the window is destroyed, the view refuses scripts and commands.
    EXPECT_FALSE(view_->evaluate_script("1"));
    EXPECT_FALSE(view_->apply(window_command::Focus{}));
}

}  // namespace
}  // namespace platform::webview2
