#pragma once

#include "platform/release_feed.hpp"

namespace orlo::linux_backend {

// The appcast namespace the feed's own elements and attributes are in.
inline constexpr const char* kAppcastNamespace =
    "http://www.andymatuschak.org/xml-namespaces/sparkle";

// The release feed read with Qt's XML stream reader, which neither fetches external entities
// nor expands entities without limit.
class QtReleaseFeedReader final : public ReleaseFeedReader {
  public:
    ReleaseFeed read(std::string_view document) const override;
};

}  // namespace orlo::linux_backend
