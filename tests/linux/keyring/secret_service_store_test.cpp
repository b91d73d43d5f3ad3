#include "linux/keyring/secret_service_store.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orlo::linux_backend
