#include "json_reader.h"

#include <optional>
#include <utility>
#include <vector>

namespace bridge {

namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Builds the value from the parser's events, one step per event: the library's own callback
// parser looks at the whole enclosing container again after each value.
class Builder {
  public:
    explicit Builder(UniqueMembers unique) : unique_(unique) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const std::string&) { return put(value); }
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(json::binary_t&) { return fail("invalid JSON: binary value"); }  // not in JSON text
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        auto& frame = open_.back();
        // The object's own map: a lookup costs a logarithm whatever the names, where a set
        // under the library's unseeded hash goes linear for names that share one hash.
        if (frame.unique_names && frame.value->contains(name)) {
            return fail("duplicate field `" + name + "`");
        }
        frame.member = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        return fail(e.what());
    }

    common::Result<json> result() && {
        if (failure_) return common::fail(std::move(*failure_));
        return std::move(root_);
    }

  private:
    struct Frame {
        json* value;
        std::string member;  // of an object: the name of the value to come
        bool unique_names = false;
    };

    // Places a value in the open container, or as the root; its new address.
    json* place(json&& value) {
        if (++values_ > kMaxJsonValues) {
            fail("invalid JSON: more than " + std::to_string(kMaxJsonValues) + " values");
            return nullptr;
        }
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        auto& parent = open_.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        auto& slot = (*parent.value)[parent.member];  // a repeated name: the last one stays
        slot = std::move(value);
        return &slot;
    }

    bool put(json&& value) { return place(std::move(value)) != nullptr; }

    bool open(json&& container) {
        if (open_.size() >= kMaxJsonDepth) {
            return fail("invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) +
                        " levels");
        }
        const std::string* member = nullptr;
        if (!open_.empty() && open_.back().value->is_object()) member = &open_.back().member;
        const bool unique = container.is_object() && unique_ && unique_(open_.size() + 1, member);
        json* placed = place(std::move(container));
        if (!placed) return false;
        open_.push_back({placed, {}, unique});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool fail(std::string message) {
        if (!failure_) failure_ = std::move(message);
        return false;
    }

    UniqueMembers unique_;
    json root_;
    std::vector<Frame> open_;  // innermost last
    std::size_t values_ = 0;
    std::optional<std::string> failure_;
};

}  // namespace

common::Result<json> read_json(std::string_view text, UniqueMembers unique) {
    // The library reads a NUL as the end of the text and skips a leading byte-order mark.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return common::fail("invalid JSON: NUL byte at offset " + std::to_string(nul));
    }
    if (text.starts_with(kByteOrderMark)) {
        return common::fail("invalid JSON: byte-order mark before the value");
    }
    Builder builder(unique);
    (void)json::sax_parse(text, &builder);
    return std::move(builder).result();
}

}  // namespace bridge
