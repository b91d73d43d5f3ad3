/*
 * Stores and looks up secrets in the user's keyring through libsecret's blocking calls. Each store
 * or retrieve makes one Deadline, whose watchdog thread cancels the running call through a
 * GCancellable when the time-out passes. The small deleters put GLib and libsecret objects into
 * unique_ptr, so that early returns release them too.
 */
#include "linux/keyring/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orlo::linux_backend {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Cancellable = std::unique_ptr<GCancellable, ObjectUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// Items are found by their "account" attribute alone, whichever program wrote them.
const SecretSchema kSchema = {
    "com.tarvin.Orlo",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// Cancels the keyring call in progress when the time-out passes before it ends.
class Deadline {
  public:
    // The wait ends early only when done_ is set; the predicate filters out spurious wake-ups,
    // which would otherwise pass for the end of the call.
    explicit Deadline(std::chrono::milliseconds timeout)
        : cancellable_(g_cancellable_new()), watchdog_([this, timeout] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, timeout, [this] { return done_; })) {
                  // Set before the cancel, so that a caller whose call returns because of it
                  // already finds expired() true.
                  expired_ = true;
                  g_cancellable_cancel(cancellable_.get());
              }
          }) {}
    ~Deadline() {
        {
            // The flag changes under the lock, or the watchdog could test it, miss the
            // notification and sleep out the whole time-out. The lock is released before the join,
            // because the watchdog needs it to wake.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        watchdog_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() { return cancellable_.get(); }
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

  private:
    Cancellable cancellable_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watchdog_;  // last: starts once the rest is ready
};

}  // namespace

int SecretServiceStore::store(std::string_view account, const std::vector<std::uint8_t>& secret) {
    const std::string name(account);
    // One deadline spans both calls: of ten seconds, a removal that takes four leaves six for the
    // store.
    Deadline deadline(timeout_);

    // The old item goes first, so that exactly one item is left for the account; there may be
    // nothing to remove.
    GError* rawError = nullptr;
    secret_password_clear_sync(&kSchema, deadline.cancellable(), &rawError, "account", name.c_str(),
                               nullptr);
    Error clearError(rawError);
    if (deadline.expired()) return kTimedOut;

    const std::string bytes(secret.begin(), secret.end());
    // The explicit length keeps zero bytes inside the secret from ending it.
    Value value(secret_value_new(bytes.c_str(), static_cast<gssize>(bytes.size()),
                                 "application/octet-stream"));
    // clearError owns the first error by now, and GLib expects a null pointer before the next
    // call.
    rawError = nullptr;
    // The Secret Service requires a label; the account name tells the user whose item it is.
    const gboolean stored = secret_password_store_binary_sync(
        &kSchema, SECRET_COLLECTION_DEFAULT, name.c_str(), value.get(), deadline.cancellable(),
        &rawError, "account", name.c_str(), nullptr);
    Error storeError(rawError);
    // Tested before the result, so that a cancelled store counts as a time-out and not as a
    // refusal.
    if (deadline.expired()) return kTimedOut;
    return stored ? 0 : kStoreFailed;
}

std::optional<std::vector<std::uint8_t>> SecretServiceStore::retrieve(std::string_view account) {
    const std::string name(account);
    Deadline deadline(timeout_);
    GError* rawError = nullptr;
    Value value(secret_password_lookup_binary_sync(&kSchema, deadline.cancellable(), &rawError,
                                                   "account", name.c_str(), nullptr));
    Error error(rawError);
    // A missing item, a keyring error and a time-out all come back as nothing.
    if (!value || error) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // An item without data still exists, so it gives an empty secret rather than nothing.
    if (!data) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data),
                                     reinterpret_cast<const std::uint8_t*>(data) + length);
}

}  // namespace orlo::linux_backend
