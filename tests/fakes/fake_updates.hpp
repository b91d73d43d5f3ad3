#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_notifications.hpp"
#include "platform/package_installer.hpp"
#include "platform/release_feed.hpp"
#include "platform/signature_check.hpp"

namespace orlo::fakes {

// Answers every document with the feed the test set, and keeps the documents it was given.
class ScriptedFeedReader final : public ReleaseFeedReader {
  public:
    ReleaseFeed read(std::string_view document) const override {
        documents.emplace_back(document);
        return feed;
    }
    ReleaseFeed feed;
    mutable std::vector<std::string> documents;
};

// A signature is good when it is the file's bytes reversed under the one key the test
// trusts; every check is kept with what the file held at that moment.
class ReversingSignatureCheck final : public SignatureCheck {
  public:
    struct Check {
        std::filesystem::path file;
        std::string contents;  // what lay there when it was checked
        bool good = false;
    };
    explicit ReversingSignatureCheck(Ed25519PublicKey key) : key_(key) {}

    static std::vector<std::uint8_t> signatureOf(const std::string& contents) {
        return std::vector<std::uint8_t>(contents.rbegin(), contents.rend());
    }
    bool verifyFile(const Ed25519PublicKey& key, const std::filesystem::path& file,
                    const std::vector<std::uint8_t>& signature) const override {
        std::ifstream in(file, std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
        const bool good =
            in.good() || in.eof() ? key == key_ && signature == signatureOf(contents) : false;
        checks.push_back({file, contents, good});
        return good;
    }
    mutable std::vector<Check> checks;

  private:
    Ed25519PublicKey key_;
};

// Keeps every notification posted; the test clicks them.
class RecordingNotifications final : public DesktopNotifications {
  public:
    struct Posted {
        NotificationSpec spec;
        std::function<void()> onAction;
        bool withdrawn = false;
    };
    std::unique_ptr<PostedNotification> post(const NotificationSpec& notification,
                                             std::function<void()> onAction) override {
        posted.push_back(std::make_shared<Posted>(Posted{notification, std::move(onAction)}));
        return std::make_unique<Handle>(posted.back());
    }
    // Clicks notification `index`; false when it was withdrawn.
    bool click(std::size_t index) {
        if (posted.at(index)->withdrawn) return false;
        posted.at(index)->onAction();
        return true;
    }
    std::vector<std::shared_ptr<Posted>> posted;

  private:
    class Handle final : public PostedNotification {
      public:
        explicit Handle(std::shared_ptr<Posted> posted) : posted_(std::move(posted)) {}
        ~Handle() override { posted_->withdrawn = true; }

      private:
        std::shared_ptr<Posted> posted_;
    };
};

// Keeps the packages handed to it; the test answers each installation.
class RecordingInstaller final : public PackageInstaller {
  public:
    struct Installation {
        std::filesystem::path package;
        std::string contents;  // what the file held when it was handed over
        std::function<void(InstallResult)> done;
    };
    explicit RecordingInstaller(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path downloadFolder() const override { return folder_; }
    bool canInstall() const override { return installerPresent; }
    void install(const std::filesystem::path& package,
                 std::function<void(InstallResult)> done) override {
        std::ifstream in(package, std::ios::binary);
        installations.push_back(
            {package,
             std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
             std::move(done)});
    }
    void showFolder(const std::filesystem::path& folder) override {
        shownFolders.push_back(folder);
    }

    bool installerPresent = true;
    std::vector<Installation> installations;
    std::vector<std::filesystem::path> shownFolders;

  private:
    std::filesystem::path folder_;
};

}  // namespace orlo::fakes
