#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo {

// One release as the update feed announces it: one item of the feed.
struct Release {
    std::string version;       // a Debian version, "0.2.0" or "1:0.3.0~rc1-2"
    std::string channel;       // empty for a release, "pre" for a pre-release
    std::string url;           // where the package file lies
    std::uint64_t length = 0;  // the file's size in bytes
    std::string signature;     // Ed25519 signature of the whole file, base64
};

// What a feed document held: its releases, or why it could not be read at all.
struct ReleaseFeed {
    std::vector<Release> releases;
    std::vector<std::string> skipped;    // why single items were left out
    std::optional<std::string> problem;  // the document as a whole is not a feed
};

// Reads the release feed: an RSS 2.0 document of the appcast shape, one item per release,
// with the version, the channel and the enclosure's address, length and EdDSA signature in
// the appcast namespace.
class ReleaseFeedReader {
  public:
    virtual ~ReleaseFeedReader() = default;
    ReleaseFeedReader() = default;
    ReleaseFeedReader(const ReleaseFeedReader&) = delete;
    ReleaseFeedReader& operator=(const ReleaseFeedReader&) = delete;

    // The releases of the document; a document that is not well-formed, or not an RSS feed,
    // gives a problem in plain words and no releases. Any thread.
    virtual ReleaseFeed read(std::string_view document) const = 0;
};

}  // namespace orlo
