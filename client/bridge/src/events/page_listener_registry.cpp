#include "bridge/events/page_listener_registry.h"

namespace bridge {

const PageListenerRegistry::Documents* PageListenerRegistry::Locked::documents(
    std::string_view webview_label) const {
    const auto webview = registry_.by_webview_.find(webview_label);
    return webview == registry_.by_webview_.end() ? nullptr : &webview->second;
}

void PageListenerRegistry::add(std::string_view webview_label, std::string_view document_id,
                               std::string_view event, PageListener listener) {
    std::lock_guard lock(mutex_);
    if (const auto ended = ended_.find(webview_label);
        ended != ended_.end() && ended->second.contains(document_id)) {
        return;
    }
    auto webview = by_webview_.try_emplace(std::string(webview_label)).first;
    auto document = webview->second.try_emplace(std::string(document_id)).first;
    auto listeners = document->second.try_emplace(std::string(event)).first;
    listeners->second.insert(std::move(listener));
}

void PageListenerRegistry::end_document(std::string_view webview_label,
                                        std::string_view document_id) {
    std::lock_guard lock(mutex_);
    ended_.try_emplace(std::string(webview_label)).first->second.emplace(document_id);
    const auto webview = by_webview_.find(webview_label);
    if (webview == by_webview_.end()) return;
    if (const auto document = webview->second.find(document_id);
        document != webview->second.end()) {
        webview->second.erase(document);
    }
    if (webview->second.empty()) by_webview_.erase(webview);
}

void PageListenerRegistry::remove(std::string_view event, EventId id) {
    std::lock_guard lock(mutex_);
    for (auto& [webview, documents] : by_webview_) {
        for (auto document = documents.begin(); document != documents.end();) {
            auto& listeners = document->second;
            if (const auto found = listeners.find(event); found != listeners.end()) {
                std::erase_if(found->second, [id](const PageListener& l) { return l.id == id; });
                if (found->second.empty()) listeners.erase(found);
            }
            document = listeners.empty() ? documents.erase(document) : std::next(document);
        }
    }
}

}  // namespace bridge
