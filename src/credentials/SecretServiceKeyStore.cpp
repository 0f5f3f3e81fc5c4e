/*
 * Keeps one data folder's protection key as an item in the desktop's Secret Service, reached
 * through libsecret. Read and Write take the same path: a CallContext, then a Session filled by
 * Connect, then the search for or the creation of an item; the object itself keeps only the folder
 * name between calls. The key travels as Base64 text and is found again by the schema and the
 * pairs from Attributes, so both methods must agree on these. GLib errors become an outcome and a
 * message in the returned KeyStoreResult instead of exceptions.
 */
#include "Norv/Vorerev/Credentials/SecretServiceKeyStore.h"

#include "Norv/Base/Exceptions.h"

#include <libsecret/secret.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace Norv::Vorerev::Credentials {

namespace {

constexpr const char* IsLockedError = "org.freedesktop.Secret.Error.IsLocked";

const SecretSchema* Schema() {
    // The attribute names here must match the keys that Attributes inserts. With
    // SECRET_SCHEMA_NONE a search also matches the schema's name, so changing the name or an
    // attribute would leave keys already stored unfound.
    static const SecretSchema schema = {
        SecretServiceKeyStore::SchemaName,
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template<class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
// Drops the reference held on each item as well as the list's own nodes; freeing the list alone
// would leak the items.
struct ItemListFree {
    void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};

std::string Message(const GError* error) { return error && error->message ? error->message : "unknown error"; }

// Errors that mean nobody answers for the service's name (not running and not startable).
bool IsAbsence(const GError* error) {
    // g_error_matches is false for a null error, so a failure without details does not count as
    // absence.
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_FAILED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_INVALID);
}

bool IsLocked(const GError* error) {
    // Compares the D-Bus error name carried in the message, so the answer does not depend on the
    // GError domain and code the error was mapped to. The name is an allocated copy and has to be
    // freed.
    if (!error || !g_dbus_error_is_remote_error(error)) return false;
    gchar* name = g_dbus_error_get_remote_error(error);
    const bool locked = name && std::strcmp(name, IsLockedError) == 0;
    g_free(name);
    return locked;
}

KeyStoreResult Failure(const GError* error, const std::string& what) {
    // Whatever is neither absence nor a lock ends as Refused, a timed-out call or a null error
    // included.
    const KeyStoreOutcome outcome = IsAbsence(error) ? KeyStoreOutcome::Unavailable
                                    : IsLocked(error) ? KeyStoreOutcome::Locked
                                                      : KeyStoreOutcome::Refused;
    return {outcome, what + ": " + Message(error)};
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. For 32 bytes that is 4 * 11 + 1 = 45; the call returns 44, and the
    // resize drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The bytes of canonical Base64 text (padded, no white space), or nullopt.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    // Past this check the text has at least four characters, which keeps the look back for '='
    // within bounds.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    // EVP_DecodeBlock skips white space at the ends and then yields fewer bytes, so the length
    // comparison rejects such text as well as invalid characters. The buffer may already hold part
    // of a key, hence the cleansing.
    if (length < 0 || static_cast<std::size_t>(length) != bytes.size()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes: 44 characters with one '=' decode to 33 bytes,
    // and cutting one leaves the 32 that were encoded.
    bytes.resize(bytes.size() - padding);
    return bytes;
}

// A private main context for one call: the proxies made under it deliver their signals there,
// never to a loop of the calling program (the UI thread's, under Qt's GLib dispatcher).
class CallContext {
public:
    CallContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~CallContext() {
        // Releases what the proxies' unsubscriptions left queued here.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        // Pushing and popping must pair up on the same thread, so a CallContext belongs on the
        // stack of the call it serves.
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

private:
    GMainContext* m_context;
};

// The session bus and the Secret Service on it, for one call.
struct Session {
    ObjectPtr<GDBusConnection> Bus;
    ObjectPtr<SecretService> Service;

    // The proxy goes first, while the connection it works over is still held.
    ~Session() { Service.reset(); }
};

// Asks the bus itself, not the service, so the question does not start the service. A failed call
// gives nullopt with error set; the reply type is checked by the call, so the value can be
// unpacked without another test.
std::optional<bool> CallBoolean(GDBusConnection* bus, const char* method, GError** error) {
    VariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method,
                                                 g_variant_new("(s)", SecretServiceKeyStore::ServiceName),
                                                 G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
                                                 SecretServiceKeyStore::CallTimeoutMs, nullptr, error));
    if (!reply) return std::nullopt;
    gboolean value = FALSE;
    g_variant_get(reply.get(), "(b)", &value);
    return value != FALSE;
}

// Whether the bus could start the service on demand.
std::optional<bool> IsActivatable(GDBusConnection* bus, GError** error) {
    VariantPtr reply(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                 G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                 SecretServiceKeyStore::CallTimeoutMs, nullptr, error));
    if (!reply) return std::nullopt;
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    bool found = false;
    const gchar* name = nullptr;
    // "&s" lends pointers into the reply, so the names are not freed one by one and stay valid
    // only while reply lives. The loop may stop early, which is why the iterator is freed by hand.
    while (!found && g_variant_iter_next(names, "&s", &name))
        found = std::strcmp(name, SecretServiceKeyStore::ServiceName) == 0;
    g_variant_iter_free(names);
    return found;
}

// Connects to the session bus and the service on it; nullopt in a result's place when that
// worked. The bus is the one every libsecret client of the session uses (GLib's shared session
// connection, made anew once nothing holds it), never one launched for the purpose.
std::optional<KeyStoreResult> Connect(Session& session) {
    // Has to come before g_bus_get_sync, which may launch a bus when it finds no address.
    if (SecretServiceKeyStore::SessionBusAddress().empty())
        return KeyStoreResult(KeyStoreOutcome::Unavailable, "there is no session bus");

    // One error slot serves all the calls below: each failure returns at once, so the slot is null
    // again whenever the next call starts.
    GError* rawError = nullptr;
    session.Bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    if (!session.Bus) {
        ErrorPtr error(rawError);
        return KeyStoreResult(KeyStoreOutcome::Unavailable,
                              "the session bus cannot be reached: " + Message(error.get()));
    }
    // A bus that goes away must not end the program.
    g_dbus_connection_set_exit_on_close(session.Bus.get(), FALSE);

    std::optional<bool> present = CallBoolean(session.Bus.get(), "NameHasOwner", &rawError);
    // A service that is not running still counts when the bus can start it: no owner but
    // activatable gives true, neither gives false. If either question fails, present is empty and
    // rawError says why.
    if (present && !*present) present = IsActivatable(session.Bus.get(), &rawError);
    if (!present) {
        ErrorPtr error(rawError);
        return KeyStoreResult(KeyStoreOutcome::Unavailable,
                              "the session bus does not answer: " + Message(error.get()));
    }
    if (!*present) return KeyStoreResult(KeyStoreOutcome::Unavailable, "no Secret Service answers on the session bus");

    // Opens a new proxy instead of taking libsecret's shared instance, so its signals belong to
    // the caller's CallContext. Opening the session here readies the transfer of secrets.
    session.Service.reset(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    if (!session.Service) {
        ErrorPtr error(rawError);
        return Failure(error.get(), "the Secret Service could not be opened");
    }
    // Calls through this proxy that set no timeout of their own wait at most CallTimeoutMs instead
    // of the GDBus default.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(session.Service.get()), SecretServiceKeyStore::CallTimeoutMs);
    return std::nullopt;
}

// The table has no free functions and only borrows its strings, so folder must outlive it; both
// callers pass m_dataFolder. The casts merely satisfy GLib's untyped pointers.
std::unique_ptr<GHashTable, HashTableUnref> Attributes(const std::string& folder) {
    std::unique_ptr<GHashTable, HashTableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("application"),
                        const_cast<char*>(SecretServiceKeyStore::ApplicationName));
    g_hash_table_insert(attributes.get(), const_cast<char*>("scope"), const_cast<char*>(folder.c_str()));
    return attributes;
}

} // namespace

SecretServiceKeyStore::SecretServiceKeyStore(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {
    // Tests the member because the parameter has been moved from. The folder is the "scope"
    // attribute that tells one folder's key from another's.
    if (m_dataFolder.empty()) throw Norv::Base::ArgumentException("A data folder is required.", "dataFolder");
}

// Text for display; searches go by the attributes, not by this label.
std::string SecretServiceKeyStore::Label() const { return "Vorerev data-protection key (" + m_dataFolder + ")"; }

// An address in the environment is returned as it stands. Otherwise an absolute runtime folder
// with a socket named "bus" is used: /run/user/1000 gives "unix:path=/run/user/1000/bus". Empty
// means no bus, which Connect reports as Unavailable.
std::string SecretServiceKeyStore::SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info{};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    // A character such as a comma would end the path within a D-Bus address, so it must be
    // escaped.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

KeyStoreResult SecretServiceKeyStore::Read() {
    // Declared before session so that it is destroyed after it: the proxies' clean-up is queued on
    // this context and drained by its destructor.
    CallContext context;
    Session session;
    if (auto failure = Connect(session))
        return std::move(*failure);

    GError* rawError = nullptr;
    auto attributes = Attributes(m_dataFolder);
    // SECRET_SEARCH_ALL returns every match instead of the first, so conflicting copies come to
    // light. Without the unlock flag, locked items are listed but stay locked.
    std::unique_ptr<GList, ItemListFree> items(secret_service_search_sync(
        session.Service.get(), Schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &rawError));
    // An empty result is a null list too, so only the error tells failure from finding nothing.
    if (rawError) {
        ErrorPtr error(rawError);
        return Failure(error.get(), "the Secret Service could not be searched");
    }

    KeyStoreResult result(KeyStoreOutcome::NotFound, "the Secret Service holds no key for this folder");
    bool locked = false;
    for (GList* entry = items.get(); entry; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        // A locked item does not end the search, as another item may still supply the key.
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
        gsize length = 0;
        const gchar* text = value ? secret_value_get(value.get(), &length) : nullptr;
        std::optional<std::vector<std::uint8_t>> key =
            text ? FromBase64(std::string_view(text, length)) : std::nullopt;
        // One unreadable item fails the whole read, even when an earlier item gave a key.
        if (!key) return {KeyStoreOutcome::Refused, "the Secret Service's item holds no usable key"};
        // Further copies are accepted only when equal to the first. Sizes are compared before
        // CRYPTO_memcmp, which would otherwise read past the shorter key.
        if (result.Outcome == KeyStoreOutcome::Found) {
            const bool same = result.Key.size() == key->size() &&
                              CRYPTO_memcmp(result.Key.data(), key->data(), key->size()) == 0;
            OPENSSL_cleanse(key->data(), key->size());
            if (!same) return {KeyStoreOutcome::Refused, "the Secret Service holds different keys for this folder"};
            continue;
        }
        result = KeyStoreResult(KeyStoreOutcome::Found, "the key was read from the Secret Service");
        result.Key = std::move(*key);
    }
    // The lock matters only when no key was found: one locked and one readable item give Found, a
    // locked item alone gives Locked instead of NotFound, so the key is not taken for missing.
    if (result.Outcome == KeyStoreOutcome::NotFound && locked)
        return {KeyStoreOutcome::Locked, "the keyring that holds the key is locked"};
    return result;
}

KeyStoreResult SecretServiceKeyStore::Write(std::span<const std::uint8_t> key) {
    CallContext context;
    Session session;
    if (auto failure = Connect(session))
        return std::move(*failure);

    GError* rawError = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        session.Service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    if (rawError) {
        ErrorPtr error(rawError);
        return Failure(error.get(), "the default keyring could not be opened");
    }
    // A null collection without an error means the default alias points to nothing.
    if (!collection) return {KeyStoreOutcome::Refused, "the Secret Service has no default keyring"};
    // Creating an item in a locked keyring would ask the user to unlock it; nothing here prompts.
    if (secret_collection_get_locked(collection.get()))
        return {KeyStoreOutcome::Locked, "the default keyring is locked"};

    std::string text = Base64(key);
    std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    // secret_value_new has copied the text, so this copy can be wiped before the call that may
    // fail.
    OPENSSL_cleanse(text.data(), text.size());

    auto attributes = Attributes(m_dataFolder);
    const std::string label = Label();
    // REPLACE overwrites an item with the same attributes in this collection, so repeated writes
    // leave one item there. Read searches all collections, so a different key in another keyring
    // still makes it refuse.
    ObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), Schema(), attributes.get(), label.c_str(),
                                                       value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &rawError));
    if (rawError) {
        ErrorPtr error(rawError);
        return Failure(error.get(), "the Secret Service did not take the key");
    }
    // Stored means the service reported no error; the item is not read back here.
    return {KeyStoreOutcome::Stored, "the key was stored in the Secret Service"};
}

} // namespace Norv::Vorerev::Credentials
