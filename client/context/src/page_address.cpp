#include "context/page_address.h"

namespace context {

common::Result<common::Url> page_address(const common::Url& frontend_url,
                                         std::string_view page_path) {
    if (page_path == "index.html") return frontend_url;
    return common::Url::parse(page_path, &frontend_url);
}

}  // namespace context
