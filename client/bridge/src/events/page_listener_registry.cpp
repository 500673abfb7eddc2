#include "bridge/events/page_listener_registry.h"

namespace bridge {

const PageListenerSet* PageListenerRegistry::Locked::find(std::string_view webview_label,
                                                          std::string_view event) const {
    const auto webview = registry_.by_webview_.find(webview_label);
    if (webview == registry_.by_webview_.end()) return nullptr;
    const auto listeners = webview->second.find(event);
    return listeners == webview->second.end() ? nullptr : &listeners->second;
}

void PageListenerRegistry::add(std::string_view webview_label, std::string_view event,
                               PageListener listener) {
    std::lock_guard lock(mutex_);
    auto webview = by_webview_.try_emplace(std::string(webview_label)).first;
    auto listeners = webview->second.try_emplace(std::string(event)).first;
    listeners->second.insert(std::move(listener));
}

void PageListenerRegistry::remove(std::string_view event, EventId id) {
    std::lock_guard lock(mutex_);
    for (auto& [webview, listeners] : by_webview_) {
        const auto found = listeners.find(event);
        if (found == listeners.end()) continue;
        std::erase_if(found->second, [id](const PageListener& l) { return l.id == id; });
        if (found->second.empty()) listeners.erase(found);
    }
}

}  // namespace bridge
