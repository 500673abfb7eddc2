#pragma once
// The native side of the page listeners: in which documents of which web views an emission must
// run a script, and with which listener ids. A listener belongs to the document that listened.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "bridge/events/event_ids.h"
#include "bridge/events/event_target.h"

namespace bridge {

struct PageListener {
    EventTarget target;
    EventId id = 0;
    auto operator<=>(const PageListener&) const = default;
};

using PageListenerSet = std::set<PageListener>;

class PageListenerRegistry {
  public:
    // By event name.
    using Listeners = std::map<std::string, PageListenerSet, std::less<>>;
    // By document id.
    using Documents = std::map<std::string, Listeners, std::less<>>;

    // The registry held under its mutex, for an emission that looks into several web views.
    class Locked {
      public:
        explicit Locked(const PageListenerRegistry& registry)
            : lock_(registry.mutex_), registry_(registry) {}
        // The documents of web view `webview_label` that hold listeners; none when there are none.
        const Documents* documents(std::string_view webview_label) const;

      private:
        std::lock_guard<std::mutex> lock_;
        const PageListenerRegistry& registry_;
    };

    // Takes the registry's mutex until the result goes. An emission takes it while it holds
    // the web-view table's lock: always that order.
    Locked lock() const { return Locked(*this); }

    // Nothing is added for a document that has ended: a listen may finish after its end.
    void add(std::string_view webview_label, std::string_view document_id, std::string_view event,
             PageListener listener);
    // Removes every listener of the document, which holds none from now on.
    void end_document(std::string_view webview_label, std::string_view document_id);
    // Removes the listeners with that id from the event's set of every document, whatever their
    // target; an id that is not registered changes nothing.
    void remove(std::string_view event, EventId id);
    // Whether any web view holds a listener of `event` that `holds` accepts.
    template <class Predicate>
    bool any_listener(std::string_view event, Predicate holds) const {
        std::lock_guard lock(mutex_);
        for (const auto& [webview, documents] : by_webview_) {
            for (const auto& [document, listeners] : documents) {
                const auto found = listeners.find(event);
                if (found == listeners.end()) continue;
                for (const auto& listener : found->second) {
                    if (holds(listener)) return true;
                }
            }
        }
        return false;
    }

  private:
    // Guards by_webview_. Lock order: the web-view table's lock first, then this one; nothing
    // is taken while this one is held.
    mutable std::mutex mutex_;
    // By web-view label; a set left empty goes with its event name, and a document left without
    // events goes too.
    std::map<std::string, Documents, std::less<>> by_webview_;
    // The ids of the documents that have ended, by web-view label.
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> ended_;
};

}  // namespace bridge
