#pragma once

#include <string_view>

#include "common/result.h"

namespace platform::devtools {

// Where the connection's messages go: the pipe in the product, a recorder in tests.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual common::Result<void> send(std::string_view message) = 0;
};

}  // namespace platform::devtools
