#include "linux/keyring/secret_service_store.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace orlo::linux_backend {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// How many keyring items carry the account, as the command-line client of the keyring sees it.
int itemsOf(const std::string& name) {
    const std::string command = "secret-tool search --all account '" + name + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    int items = 0;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) items += line[0] == '[';
    return items;
}

// The process that owns the session's Secret Service name, or 0.
pid_t keyringDaemon() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
              "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets "
              "2>/dev/null",
              "r"),
        pclose);
    char line[256];
    unsigned pid = 0;
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        if (std::sscanf(line, " uint32 %u", &pid) == 1) break;
    }
    return static_cast<pid_t>(pid);
}

// The keyring daemon stopped for the guard's lifetime: it keeps its D-Bus name and answers
// nothing, as a hung keyring would.
class FrozenKeyring {
  public:
    explicit FrozenKeyring(pid_t daemon) : daemon_(daemon) { ::kill(daemon_, SIGSTOP); }
    ~FrozenKeyring() { ::kill(daemon_, SIGCONT); }
    FrozenKeyring(const FrozenKeyring&) = delete;
    FrozenKeyring& operator=(const FrozenKeyring&) = delete;

  private:
    pid_t daemon_;
};

// Each test uses an account of its own, so that runs and tests cannot see each other's items.
std::string account() {
    return std::string("com.tarvin.Orlo.Test.") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
           std::to_string(::getpid());
}

TEST(SecretServiceStore, MissingItemRetrievesNothing) {
    SecretServiceStore keyring;
    EXPECT_FALSE(keyring.retrieve(account()));
}

TEST(SecretServiceStore, StoreReplacesTheItemOfTheAccount) {
    SecretServiceStore keyring;
    const std::string name = account();
    ASSERT_EQ(keyring.store(name, bytes("sk-first-key")), 0);
    EXPECT_EQ(keyring.retrieve(name), bytes("sk-first-key"));

    ASSERT_EQ(keyring.store(name, bytes("sk-second-key \xC3\xA9")), 0);
    EXPECT_EQ(keyring.retrieve(name), bytes("sk-second-key \xC3\xA9"));
    EXPECT_EQ(itemsOf(name), 1);
    EXPECT_FALSE(keyring.retrieve(name + ".other"));
}

TEST(SecretServiceStore, EmptyKeyIsStoredAsZeroBytes) {
    SecretServiceStore keyring;
    const std::string name = account();
    ASSERT_EQ(keyring.store(name, bytes("sk-to-be-emptied")), 0);
    ASSERT_EQ(keyring.store(name, {}), 0);
    const auto stored = keyring.retrieve(name);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

TEST(SecretServiceStore, AKeyringThatDoesNotAnswerTimesOut) {
    const pid_t daemon = keyringDaemon();
    if (daemon <= 0) GTEST_SKIP() << "no keyring daemon owns the Secret Service name";
    SecretServiceStore keyring(std::chrono::milliseconds(500));
    const std::string name = account();
    ASSERT_EQ(keyring.store(name, bytes("sk-before")), 0);
    {
        FrozenKeyring frozen(daemon);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(keyring.store(name, bytes("sk-while-frozen")), SecretServiceStore::kTimedOut);
        EXPECT_FALSE(keyring.retrieve(name));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
            << "each call must give up after its time-out";
    }
    // Thawed, the keyring is usable again through the same store.
    EXPECT_EQ(keyring.store(name, bytes("sk-after")), 0);
    EXPECT_EQ(keyring.retrieve(name), bytes("sk-after"));
}

}  // namespace
}  // namespace orlo::linux_backend
