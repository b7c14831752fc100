/*
 * Looks up and stores one secret through libsecret's blocking calls, each made on a thread of its
 * own. The caller sleeps on a condition variable until that thread publishes an outcome or the
 * limit passes. Lookup and store use the same schema and the same two attribute values, which is
 * how a lookup finds what a store wrote.
 */
#include "catalogue/secret_service.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/texts.h"
#include "common/gobject_ptr.h"
#include "common/thread_name.h"

namespace tc {

namespace {

using CancellablePtr = GObjectPtr<GCancellable>;

// secret_password_free also wipes the memory the secret was in.
struct SecretFree {
    void operator()(gchar* s) const { secret_password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

// Built once, on first use; initialising a local static is thread-safe, which matters because the
// callers run on detached threads and a timed-out one may still be running. The zeroed attributes
// after the second end the list for libsecret.
const SecretSchema* key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = TC_APP_ID ".CatalogueKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"data-dir", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Runs `call` on a thread of its own and waits at most `limit` for it. On time-out the call is
// cancelled and left to finish by itself; it owns everything it touches, so it may outlive us.
template <class T>
Result<T> bounded(std::function<Result<T>(GCancellable*)> call, std::chrono::milliseconds limit) {
    // Held by both the waiting caller and the detached thread, so it lives until the later of the
    // two lets go. An empty outcome means the call has not finished.
    struct Shared {
        std::mutex mu;
        std::condition_variable done;
        std::optional<Result<T>> outcome;
        CancellablePtr cancel{g_cancellable_new()};
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        name_this_thread("tc-secret");
        // Made before the mutex is taken: if it were held during the call, the waiter could not
        // get it back at time-out and the limit would not hold.
        auto r = call(shared->cancel.get());
        std::lock_guard lock(shared->mu);
        shared->outcome.emplace(std::move(r));
        shared->done.notify_one();
    }).detach();

    std::unique_lock lock(shared->mu);
    // The predicate covers a call that finished before the wait began as well as spurious
    // wake-ups, and it is checked once more at time-out.
    if (!shared->done.wait_for(lock, limit, [&] { return shared->outcome.has_value(); })) {
        // Cancelling is only a request: a late outcome is dropped with the shared state, and a
        // store reported as timed out may still have written its secret.
        g_cancellable_cancel(shared->cancel.get());
        return fail(texts::secret_service_silent(limit.count()));
    }
    return std::move(*shared->outcome);
}

}  // namespace

Result<std::optional<std::string>> secret_service_lookup(const std::filesystem::path& data_dir,
                                                         std::chrono::milliseconds limit) {
    using Found = std::optional<std::string>;
    return bounded<Found>(
        [dir = data_dir.string()](GCancellable* cancel) -> Result<Found> {
            GError* raw_error = nullptr;
            SecretPtr secret(secret_password_lookup_sync(key_schema(), cancel, &raw_error,
                                                         "application", TC_APP_ID, "data-dir",
                                                         dir.c_str(), nullptr));
            GErrorPtr error(raw_error);
            // A null secret can mean a failure or no match, so the error has to be checked first.
            if (error) return fail(error->message);
            if (!secret) return Found{};
            return Found{std::string(secret.get())};
        },
        limit);
}

Status secret_service_store(const std::filesystem::path& data_dir, const std::string& secret,
                            std::chrono::milliseconds limit) {
    auto stored = bounded<Unit>(
        [dir = data_dir.string(), secret](GCancellable* cancel) -> Result<Unit> {
            GError* raw_error = nullptr;
            const std::string label = "Tidecrest catalogue key (" + dir + ")";
            const gboolean ok = secret_password_store_sync(
                key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), cancel,
                &raw_error, "application", TC_APP_ID, "data-dir", dir.c_str(), nullptr);
            GErrorPtr error(raw_error);
            if (error) return fail(error->message);
            if (!ok) return fail(texts::secret_service_refused);
            return Unit{};
        },
        limit);
    if (!stored) return std::move(stored).error();
    return {};
}

}  // namespace tc
