#include "post_data.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.h"

namespace platform::chromium {

namespace {

using nlohmann::json;

// The body as Chromium wrote it: base64 parts. A part the pipe reader did not keep stands as
// `false`; it was longer than any body the host reads.
struct PostData {
    std::vector<std::string> base64_parts;
    bool part_left_out = false;

    // Exact for well-formed parts; a malformed one decodes to nothing.
    std::size_t decoded_size() const {
        if (part_left_out) return std::numeric_limits<std::size_t>::max();
        std::size_t size = 0;
        for (const auto& part : base64_parts) {
            std::size_t padding = 0;
            for (auto it = part.rbegin(); it != part.rend() && *it == '=' && padding < 2; ++it)
                ++padding;
            size += part.size() / 4 * 3 - (part.size() % 4 == 0 ? padding : 0);
        }
        return size;
    }

    std::string decoded() const {
        std::string bytes;
        for (const auto& part : base64_parts) bytes += common::base64_decode(part).value_or("");
        return bytes;
    }
};

}  // namespace

IpcBodyReader post_data_reader(json request) {
    auto entries = request.find("postDataEntries");
    const bool has_body = request.value("hasPostData", json()) == true;
    if ((entries == request.end() || !entries->is_array()) && has_body) {
        return [](std::size_t, const std::function<void(common::Result<IpcBody>)>& done) {
            done(common::fail("Chromium gave the request body as text only"));
        };
    }
    auto data = std::make_shared<PostData>();
    if (entries != request.end() && entries->is_array()) {
        for (json& entry : *entries) {
            if (!entry.is_object()) continue;
            auto bytes = entry.find("bytes");
            if (bytes == entry.end()) continue;
            if (bytes->is_boolean()) data->part_left_out = true;
            if (bytes->is_string())
                data->base64_parts.push_back(std::move(bytes->get_ref<std::string&>()));
        }
    }
    return [data = std::shared_ptr<const PostData>(std::move(data))](
               std::size_t limit, const std::function<void(common::Result<IpcBody>)>& done) {
        if (data->decoded_size() > limit) {
            done(IpcBody{{}, true});
        } else {
            done(IpcBody{data->decoded(), false});
        }
    };
}

}  // namespace platform::chromium
