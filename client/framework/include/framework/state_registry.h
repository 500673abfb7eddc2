#pragma once
// The application-wide state: at most one value per type, fetched by type.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace framework {

class StateRegistry {
  public:
    // Returns false, keeping the value already there, when a value of this type is managed.
    template <class T>
    bool manage(T value) {
        return emplace<T>(std::move(value));
    }

    // The same for a value made in place, for types that cannot move (those holding a mutex).
    template <class T, class... Args>
    bool emplace(Args&&... args) {
        std::lock_guard lock(mutex_);
        if (values_.contains(typeid(T))) return false;
        values_.emplace(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
        return true;
    }

    // Nothing when no value of this type is managed. Values live as long as the registry and
    // are never replaced, so the pointer stays valid; guarding the value is the value's work.
    template <class T>
    T* get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(typeid(T));
        return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

  private:
    mutable std::mutex mutex_;  // a leaf lock: nothing else is taken while it is held
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace framework
