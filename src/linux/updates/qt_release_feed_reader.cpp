/*
 * Turns an appcast document into a ReleaseFeed in one pass over its XML tokens. An opening item
 * tag starts a scratch Item, the elements inside fill it, and the closing tag either moves its
 * release into the feed or adds a sentence about why it was left out. Trouble with a single item
 * costs that item alone, while a wrong root element, too many items or malformed XML sets
 * `problem` and leaves no releases in the result.
 */
#include "linux/updates/qt_release_feed_reader.hpp"

#include <QXmlStreamReader>

namespace orlo::linux_backend {
namespace {

// The 1000th item is still read; the 1001st rejects the whole feed.
constexpr int kMaxItems = 1000;

// What has been gathered between an item's opening and closing tag. `hasEnclosure` and
// `release.url` are separate because an enclosure can be there without an address.
struct Item {
    Release release;
    bool hasEnclosure = false;
    QString lengthText;
};

std::string text(const QString& value) {
    return value.trimmed().toStdString();
}

// The item's problems in a sentence, or nothing when the release is whole.
std::optional<std::string> missing(const Item& item) {
    // The first problem found is the one reported, so the order of the checks decides the message.
    // A length of 0 stands for a missing one, an unreadable one and a literal 0 alike.
    if (item.release.version.empty()) return "no version";
    if (!item.hasEnclosure || item.release.url.empty()) return "no download address";
    if (item.release.length == 0) return "no length";
    if (item.release.signature.empty()) return "no signature";
    return std::nullopt;
}

}  // namespace

ReleaseFeed QtReleaseFeedReader::read(std::string_view document) const {
    ReleaseFeed feed;
    QXmlStreamReader xml(QByteArray(document.data(), static_cast<qsizetype>(document.size())));
    const QString appcast = QString::fromLatin1(kAppcastNamespace);
    bool sawRss = false;
    // Holds a value only while the reader is inside an item; the channel's own elements are
    // ignored because of that.
    std::optional<Item> item;
    int items = 0;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const bool own = xml.namespaceUri() == appcast;
            const auto name = xml.name();
            if (!sawRss) {
                if (name != u"rss") {
                    feed.problem = "The update feed is not an RSS feed.";
                    return feed;
                }
                sawRss = true;
            } else if (name == u"item" && xml.namespaceUri().isEmpty()) {
                // Items that are left out later count too, so the number is the item's position in
                // the feed and can name it in a message.
                if (++items > kMaxItems) {
                    feed.problem = "The update feed holds more than 1000 releases.";
                    feed.releases.clear();
                    return feed;
                }
                item.emplace();
            } else if (item && own && name == u"version") {
                // Reading the text also consumes the closing tag, so the loop does not see it. A
                // child element in here is an XML error, which rejects the whole feed. A version
                // element that follows the enclosure replaces the version taken from there.
                item->release.version = text(xml.readElementText());
            } else if (item && own && name == u"channel") {
                item->release.channel = text(xml.readElementText());
            } else if (item && !own && name == u"enclosure") {
                const auto attributes = xml.attributes();
                item->hasEnclosure = true;
                item->release.url =
                    text(attributes.value(QString(), QStringLiteral("url")).toString());
                item->lengthText = attributes.value(QString(), QStringLiteral("length")).toString();
                item->release.signature =
                    text(attributes.value(appcast, QStringLiteral("edSignature")).toString());
                // The older form carries the version on the enclosure.
                if (item->release.version.empty())
                    item->release.version =
                        text(attributes.value(appcast, QStringLiteral("version")).toString());
                bool number = false;
                const qulonglong length = item->lengthText.trimmed().toULongLong(&number);
                // Text such as "12 MB", a negative number or one beyond 64 bits fails to parse and
                // becomes 0, which `missing` then reports as no length.
                item->release.length = number ? length : 0;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"item" && item &&
                   xml.namespaceUri().isEmpty()) {
            if (const auto problem = missing(*item)) {
                // An item without a version is named by its position: the third one gives "release
                // 3 left out: no version."
                feed.skipped.push_back("release " +
                                       (item->release.version.empty() ? std::to_string(items)
                                                                      : item->release.version) +
                                       " left out: " + *problem + ".");
            } else {
                feed.releases.push_back(std::move(item->release));
            }
            item.reset();
        }
    }
    // An error ends the loop early, so the items read until then may come from a truncated
    // document. They are dropped rather than offered as a complete list.
    if (xml.hasError()) {
        feed.releases.clear();
        feed.skipped.clear();
        feed.problem =
            "The update feed is not well-formed XML: " + xml.errorString().toStdString() +
            " (line " + std::to_string(xml.lineNumber()) + ").";
    } else if (!sawRss) {
        feed.problem = "The update feed is empty.";
    }
    return feed;
}

}  // namespace orlo::linux_backend
