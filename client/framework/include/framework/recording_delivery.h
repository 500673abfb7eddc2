#pragma once
// An EventDelivery that records what it is given, for tests.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/page_bridge.h"

namespace framework {

class RecordingDelivery final : public EventDelivery {
  public:
    struct Emission {
        std::optional<std::string> label;  // none for emit
        std::string event;
        nlohmann::json payload;
        bool operator==(const Emission&) const = default;
    };
    struct LabelledEvent {
        std::string label;
        WindowEvent event;
        bool operator==(const LabelledEvent&) const = default;
    };

    common::Result<void> emit(const AppHandle&, std::string_view event,
                              const nlohmann::json& payload) override {
        return record({std::nullopt, std::string(event), payload});
    }
    common::Result<void> emit_to(const AppHandle&, std::string_view label, std::string_view event,
                                 const nlohmann::json& payload) override {
        return record({std::string(label), std::string(event), payload});
    }
    void window_event(const AppHandle&, std::string_view label, const WindowEvent& event) override {
        std::lock_guard lock(mutex_);
        window_events_.push_back({std::string(label), event});
    }
    bool holds_close(std::string_view label) override {
        std::lock_guard lock(mutex_);
        return held_close_ && *held_close_ == label;
    }

    void hold_close_of(std::string label) {
        std::lock_guard lock(mutex_);
        held_close_ = std::move(label);
    }
    std::vector<Emission> emissions() const {
        std::lock_guard lock(mutex_);
        return emissions_;
    }
    std::vector<LabelledEvent> window_events() const {
        std::lock_guard lock(mutex_);
        return window_events_;
    }

  private:
    common::Result<void> record(Emission emission) {
        std::lock_guard lock(mutex_);
        emissions_.push_back(std::move(emission));
        return {};
    }

    mutable std::mutex mutex_;
    std::vector<Emission> emissions_;
    std::vector<LabelledEvent> window_events_;
    std::optional<std::string> held_close_;
};

}  // namespace framework
