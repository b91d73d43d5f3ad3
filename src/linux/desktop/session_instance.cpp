/*
 * Seeks to keep one running copy per display in a session by owning a bus name, and lets that copy
 * be told to quit or to open a file. The constructor connects, registers the object that answers
 * calls, then requests the name; a copy that holds it is asked to quit and, once patience runs
 * out, may be killed. handFileToRunningCopy is the sending side: it derives the same name from
 * DISPLAY and calls OpenFile there. Incoming calls pass through State::handle, which checks the
 * caller's user first. Registration comes before the name request, so that whoever finds the name
 * also finds the object.
 */
#include "linux/desktop/session_instance.hpp"

// GIO first: Qt's "signals" macro would break its headers.
#include <gio/gio.h>

#include <QAbstractEventDispatcher>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

namespace orlo::linux_backend {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kNamePrefix = "org.orlo.Orlo.";
// D-Bus allows no bus name longer than this; busNameFor shortens to fit.
constexpr std::size_t kMaxBusName = 255;
constexpr unsigned kDoNotQueue = 4;  // RequestName flag: fail at once rather than wait in line
// The two answers of RequestName that mean success. A name held by another connection answers 3
// under the flag above, which matches neither.
constexpr unsigned kPrimaryOwner = 1;
constexpr unsigned kAlreadyOwner = 4;
// Calls to the bus block the calling thread, so this bounds how long a silent daemon can hold it
// up.
constexpr milliseconds kBusTimeout{1000};
constexpr milliseconds kHandOverTimeout{2000};
constexpr milliseconds kRetry{20};
constexpr std::size_t kMaxPath = 4096;
constexpr std::string_view kDeleted = " (deleted)";

// GDBus checks incoming calls against this description, so a method added to State::handle must be
// declared here too, or it is refused before it gets there. The constructor registers the first
// interface in it.
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.orlo.Orlo'>"
    "    <method name='Quit'/>"
    "    <method name='OpenFile'><arg name='path' type='s' direction='in'/></method>"
    "  </interface>"
    "</node>";

// Letters and digits stay; every other byte becomes _xx, so distinct texts stay distinct.
std::string escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned, since a byte above 127 in a signed char would give a negative index into
    // kHex. For example "a.b" becomes "a_2eb", and the underscore itself becomes "_5f", so it
    // cannot be mistaken for an escape.
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '_';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Empty text fails, so busNameFor takes neither ":" nor ":0." for a display with a number.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Bus input goes into the log: control characters would forge lines of their own.
std::string printable(std::string_view text) {
    // At most 300 bytes are kept, and the dots added below show that something was cut. Bytes
    // above 127 pass unchanged, so UTF-8 names stay readable.
    std::string out(text.substr(0, 300));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (text.size() > out.size()) out += "...";
    return out;
}

// An unset DISPLAY counts as an empty one. Both sides of a hand-over go through this function and
// so arrive at the same name.
std::string displayOfThisSession() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// Where the process's executable lies; a file replaced since the start (a rebuild, an
// upgrade) keeps its old path with " (deleted)" appended.
std::optional<fs::path> executableOf(const fs::path& process) {
    // With the error code, a link that cannot be read, such as that of a process that has ended,
    // gives nothing instead of an exception.
    std::error_code error;
    std::string target = fs::read_symlink(process / "exe", error).string();
    if (error || target.empty()) return std::nullopt;
    // The path must be longer than the suffix, so that cutting never leaves it empty: "/opt/orlo
    // (deleted)" becomes "/opt/orlo".
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return fs::path(target);
}

// The bus tells a pid; it is ended only when it is this user's copy of this very program.
bool isThisProgramOfThisUser(pid_t pid) {
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    struct stat owner {};
    // kill() would take zero or a negative number for a group of processes, and this process must
    // not end itself. The owner of the /proc entry tells whose process it is; a failed stat means
    // that it is gone.
    if (pid <= 0 || pid == ::getpid() || ::stat(process.c_str(), &owner) != 0 ||
        owner.st_uid != ::getuid())
        return false;
    const auto executable = executableOf(process);
    const auto ownExecutable = executableOf("/proc/self");
    // Equal paths suffice, so an older copy whose file was replaced by an upgrade still counts as
    // this program although the inodes differ.
    if (executable && ownExecutable && *executable == *ownExecutable) return true;
    // Differing paths can still lead to one file, as hard links do, so device and inode decide.
    // stat follows the exe link to the file itself.
    struct stat file {
    }, ownFile{};
    return ::stat((process / "exe").c_str(), &file) == 0 &&
           ::stat("/proc/self/exe", &ownFile) == 0 && file.st_dev == ownFile.st_dev &&
           file.st_ino == ownFile.st_ino;
}

bool gone(pid_t pid) {
    std::ifstream file(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string line;
    // A process without a stat file, or with a line that cannot be parsed, counts as gone.
    if (!std::getline(file, line)) return true;
    // The program name stands in parentheses and may itself contain some, so the last one is
    // sought: in "42 (a) b) Z 1" the state is the Z two places after it. A zombie (Z) has ended
    // and merely waits for its parent, so it counts as gone.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Takes over the error and frees it, so a caller that still has to examine it must do so before
// this call. Null is accepted.
std::string messageOf(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

// One call to the bus daemon itself; null with the reason in `problem` when it failed.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters,
                 const char* replyType, std::string* problem = nullptr) {
    GError* error = nullptr;
    // The call consumes the floating parameters, and the reply belongs to the caller, who must
    // unref it. A reply of another type than replyType is turned into an error, so callers can
    // unpack what they get without checking it.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(kBusTimeout.count()), nullptr, &error);
    if (!reply) {
        const std::string message = messageOf(error);
        if (problem) *problem = message;
    }
    return reply;
}

// For the bus methods that take a connection name and answer one number, here the process id or
// the user id behind it. A failed call gives nothing, which callers must keep apart from the
// number 0, a valid user id.
std::optional<std::uint32_t> askBusForNumber(GDBusConnection* bus, const char* method,
                                             const std::string& name) {
    GVariant* reply = askBus(bus, method, g_variant_new("(s)", name.c_str()), "(u)");
    if (!reply) return std::nullopt;
    std::uint32_t number = 0;
    g_variant_get(reply, "(u)", &number);
    g_variant_unref(reply);
    return number;
}

// Gives the unique name of the connection that holds the name, such as ":1.42", or empty text when
// nobody holds it or the call failed.
std::string ownerOf(GDBusConnection* bus, const std::string& name) {
    GVariant* reply = askBus(bus, "GetNameOwner", g_variant_new("(s)", name.c_str()), "(s)");
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    // "&s" lends a pointer into the reply, so the text is copied before the reply is released.
    std::string result = owner ? owner : "";
    g_variant_unref(reply);
    return result;
}

}  // namespace

// What the constructor, the bus callback and the destructor share. GLib keeps a plain pointer to
// it as callback data, so it has to stay at one address until the object is unregistered.
struct SessionInstance::State {
    State(Logger& logger, std::function<void()> onQuit, std::function<void(fs::path)> onOpenFile,
          Options options)
        : logger(logger),
          onQuit(std::move(onQuit)),
          onOpenFile(std::move(onOpenFile)),
          options(options) {}

    Logger& logger;
    std::function<void()> onQuit;
    std::function<void(fs::path)> onOpenFile;
    Options options;
    // Calls from connections of another user are refused; Options can replace this default.
    uid_t trustedUser = ::getuid();
    std::string name;
    // Null when there is no session bus. The destructor then has nothing to undo.
    GDBusConnection* bus = nullptr;
    // Zero means that the object could not be registered.
    guint registration = 0;
    bool owned = false;

    std::optional<unsigned> requestName();
    void askToQuit(const std::string& owner, milliseconds timeout);
    bool endUnanswering(const std::string& owner);
    void handle(const gchar* sender, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation);
};

// Nothing means that the bus itself failed, and the constructor stops trying; a name held by
// someone else is an ordinary answer and leads to another attempt.
std::optional<unsigned> SessionInstance::State::requestName() {
    std::string problem;
    GVariant* reply = askBus(bus, "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue),
                             "(u)", &problem);
    if (!reply) {
        logger.log("The session bus refused the name " + name + ": " + problem);
        return std::nullopt;
    }
    std::uint32_t result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result;
}

void SessionInstance::State::askToQuit(const std::string& owner, milliseconds timeout) {
    const auto pid = askBusForNumber(bus, "GetConnectionUnixProcessID", owner);
    logger.log("Asking the older Orlo" + (pid ? " (process " + std::to_string(*pid) + ")" : "") +
               " in this session to quit");
    GError* error = nullptr;
    // Sent to the owner's unique name and not to the shared one, so it reaches the very copy that
    // was found even if the name changes hands. A timeout of zero or less is raised to 1 ms,
    // because GLib reads -1 as its default timeout: 5 ms past the deadline would otherwise pass
    // -5.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, owner.c_str(), kObjectPath, kInterface, "Quit", nullptr, G_VARIANT_TYPE("()"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(std::max<long long>(timeout.count(), 1)),
        nullptr, &error);
    // An answer says that the request arrived, not that the copy has quit; the constructor learns
    // that from the name coming free.
    if (reply)
        g_variant_unref(reply);
    else
        logger.log("The older Orlo did not answer: " + messageOf(error));
}

// The last resort for a copy that is stuck: exactly the process behind the name, and only
// when it is this program of this user.
bool SessionInstance::State::endUnanswering(const std::string& owner) {
    // Returns true when the signal was sent or the owner has changed, so that asking for the name
    // again makes sense, and false when the process was left alone or could not be signalled.
    const auto pid = askBusForNumber(bus, "GetConnectionUnixProcessID", owner);
    if (!pid) {
        logger.log("The owner of " + name + " did not quit and its process is unknown");
        return false;
    }
    const auto process = static_cast<pid_t>(*pid);
    if (!isThisProgramOfThisUser(process)) {
        logger.log("The owner of " + name + " (process " + std::to_string(process) +
                   ") did not quit; it is not this Orlo program of this user, so it is left alone");
        return false;
    }
    // A pidfd pins the process: should the owner have gone meanwhile and its pid been reused,
    // the name's owner has changed, and nothing is sent.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
    if (pidfd >= 0 && ownerOf(bus, name) != owner) {
        ::close(pidfd);
        return true;
    }
    // Without a pidfd, as on a kernel that lacks the call, the signal goes to the process number.
    const bool sent = pidfd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0
                                 : ::kill(process, SIGKILL) == 0;
    if (!sent) {
        if (pidfd >= 0) ::close(pidfd);
        logger.log("Could not end the older Orlo (process " + std::to_string(process) + ")");
        return false;
    }
    logger.log("The older Orlo (process " + std::to_string(process) + ") did not quit within " +
               std::to_string(options.patience.count()) + " ms; ended it");
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    if (pidfd >= 0) {
        // A pidfd becomes readable when its process ends, so this wakes at once instead of at the
        // next check. Without one, the loop below does the waiting, with a look every 5 ms up to
        // the deadline.
        pollfd ended{pidfd, POLLIN, 0};
        ::poll(&ended, 1, 1000);
        ::close(pidfd);
    }
    while (!gone(process) && Clock::now() < deadline) std::this_thread::sleep_for(kRetry / 4);
    // The X server frees its grabs only once it has noticed the closed connection.
    std::this_thread::sleep_for(milliseconds(250));
    // True even if the end was not seen in time; the caller finds out by requesting the name
    // again.
    return true;
}

void SessionInstance::State::handle(const gchar* sender, const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
    const std::string caller = sender ? sender : "";
    // The user id comes from the bus daemon, not from the message, so the caller cannot choose it.
    // A caller whose user cannot be determined is refused like a stranger.
    const auto uid =
        caller.empty() ? std::nullopt : askBusForNumber(bus, "GetConnectionUnixUser", caller);
    if (!uid || *uid != trustedUser) {
        logger.log("Refused " + std::string(method) + " from " + printable(caller) +
                   ": not a client of this user");
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "Only this user may ask");
        return;
    }
    try {
        if (g_strcmp0(method, "Quit") == 0) {
            // Answered before onQuit runs, so the newer copy does not wait for the shutdown.
            // Returning the value also gives up the invocation, which must not be used afterwards.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            logger.log("A newer Orlo in this session asked this one to quit");
            if (onQuit) onQuit();
            return;
        }
        if (g_strcmp0(method, "OpenFile") == 0) {
            // g_variant_get needs a value of exactly the type it unpacks, hence the check first.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.InvalidArgs", "Expected one path");
                return;
            }
            const gchar* text = nullptr;
            g_variant_get(parameters, "(&s)", &text);
            const std::string_view path = text ? text : "";
            // The sender's working directory is unknown here, so a relative path would point to
            // the wrong place. A path of exactly 4096 bytes is still accepted.
            if (path.empty() || path.size() > kMaxPath || path.front() != '/') {
                logger.log("Refused to open \"" + printable(path) +
                           "\" sent over the bus: not an absolute path");
                g_dbus_method_invocation_return_dbus_error(invocation,
                                                           "org.freedesktop.DBus.Error.InvalidArgs",
                                                           "The path must be absolute");
                return;
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // The view points into the message's parameters; the path made from it is a copy that
            // can outlive the call.
            if (onOpenFile) onOpenFile(fs::path(path));
            return;
        }
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
    } catch (const std::exception& failure) {
        // An exception must not pass through GLib's C code, which called this method. Both
        // callbacks run after their call was answered, so a failure in them is logged and not sent
        // back.
        logger.log("Handling " + std::string(method) + " failed: " + failure.what());
    }
}

// Display texts that mean the same local display give the same name: ":0", ":0.1" and "unix:0" all
// end in "Display_0", while "pc:10.0" ends in "Display_pc_10". Both the owner and the sender of a
// file depend on this, so a change here separates copies of different builds.
std::string SessionInstance::busNameFor(std::string_view display) {
    std::string element;
    // The last colon separates the number, since a host part may contain colons.
    const auto colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = display.substr(0, colon);
        std::string_view number = display.substr(colon + 1);
        // The screen number names a part of the same display.
        const auto dot = number.find('.');
        const bool screenOk = dot == std::string_view::npos || allDigits(number.substr(dot + 1));
        if (dot != std::string_view::npos) number = number.substr(0, dot);
        if (allDigits(number) && screenOk) {
            if (host == "unix") host = {};
            // The leading word also keeps the element from starting with a digit, which D-Bus
            // forbids in such names.
            element = "Display_" + (host.empty() ? "" : escaped(host) + "_") + std::string(number);
        }
    }
    // Text that is no display keeps a name of its own: "wayland-0" ends in "Other_wayland_2d0".
    if (element.empty()) element = "Other_" + escaped(display);
    // The prefix takes 14 of the 255 bytes, so an element over 241 is replaced by a hash of the
    // whole display text, at most 16 hex digits long.
    if (kNamePrefix.size() + element.size() > kMaxBusName) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build
        for (const unsigned char c : display) hash = (hash ^ c) * 1099511628211ull;
        std::ostringstream hex;
        hex << "Long_" << std::hex << hash;
        element = hex.str();
    }
    return std::string(kNamePrefix) + element;
}

// True only when a running copy answered the call. False covers an unusable path, no bus, no copy
// and a failed call alike, so the file then still needs opening by other means.
bool SessionInstance::handFileToRunningCopy(const fs::path& file, Logger& logger) {
    std::error_code failure;
    // The running copy has a working directory of its own, so the path is completed here.
    const fs::path absolute = fs::absolute(file, failure);
    if (failure || file.empty()) {
        logger.log("Cannot hand over \"" + printable(file.string()) + "\": not a usable path");
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        logger.log("No session bus to hand the file over: " + messageOf(error));
        return false;
    }
    const std::string name = busNameFor(displayOfThisSession());
    // Without auto-start the bus does not launch a program for the name: either a copy is already
    // there or the call fails.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, name.c_str(), kObjectPath, kInterface, "OpenFile",
                                    g_variant_new("(s)", absolute.c_str()), G_VARIANT_TYPE("()"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                    static_cast<int>(kHandOverTimeout.count()), nullptr, &error);
    g_object_unref(bus);
    if (reply) {
        g_variant_unref(reply);
        logger.log("Handed " + printable(absolute.string()) +
                   " to the Orlo running in this session");
        return true;
    }
    // Tested before messageOf frees the error. That no copy runs is an ordinary case and is not
    // logged.
    const bool noCopy = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    const std::string message = messageOf(error);
    if (!noCopy) logger.log("The Orlo running in this session did not take the file: " + message);
    return false;
}

SessionInstance::SessionInstance(Logger& logger, std::function<void()> onQuit,
                                 std::function<void(fs::path)> onOpenFile)
    : SessionInstance(logger, std::move(onQuit), std::move(onOpenFile), Options()) {}

// Blocks while it negotiates for the name, and it returns normally without it too; ownsName tells
// the outcome.
SessionInstance::SessionInstance(Logger& logger, std::function<void()> onQuit,
                                 std::function<void(fs::path)> onOpenFile, Options options)
    : state_(std::make_unique<State>(logger, std::move(onQuit), std::move(onOpenFile), options)) {
    State& s = *state_;
    if (options.trustedUser) s.trustedUser = *options.trustedUser;
    s.name = busNameFor(displayOfThisSession());

    // Calls are dispatched from the thread-default GLib context, which only Qt's GLib
    // dispatcher runs; Qt without it (QT_NO_GLIB) would leave every call unanswered.
    const auto* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && !dispatcher->inherits("QEventDispatcherGlib"))
        logger.log("Qt runs without the GLib event loop; a newer Orlo cannot ask this one to quit");

    GError* error = nullptr;
    s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!s.bus) {
        logger.log("No session bus; Orlo runs alone: " + messageOf(error));
        return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The lambda captures nothing, as a C callback requires; the state travels as the last
    // argument instead.
    static const GDBusInterfaceVTable kVTable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            static_cast<State*>(self)->handle(sender, method, parameters, invocation);
        },
        nullptr,
        nullptr,
        {}};
    // Registration hands out the address of the state, and the destructor takes it back before the
    // state is freed. The connection holds its own reference to the interface, so the node can be
    // released next.
    s.registration = g_dbus_connection_register_object(s.bus, kObjectPath, node->interfaces[0],
                                                       &kVTable, &s, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!s.registration) logger.log("Orlo cannot answer on the session bus: " + messageOf(error));

    // One deadline for the whole exchange: the time spent waiting for an answer to Quit is taken
    // from the time left for the name to come free.
    const auto deadline = Clock::now() + options.patience;
    // The owner last asked, so that one copy is not asked at every turn, while a different one
    // that takes the name meanwhile gets a request of its own.
    std::string asked;
    // With an older copy at ":1.42", the first turn finds the name taken and asks it to quit.
    // Later turns request the name again every 20 ms. Past the deadline the copy is ended, if it
    // qualifies, and the name is tried for up to one more second.
    while (!s.owned) {
        const auto result = s.requestName();
        if (!result) break;
        if (*result == kPrimaryOwner || *result == kAlreadyOwner) {
            s.owned = true;
            break;
        }
        const std::string owner = ownerOf(s.bus, s.name);
        if (!owner.empty() && owner != asked) {
            s.askToQuit(owner, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
            asked = owner;
            continue;
        }
        if (Clock::now() < deadline) {
            std::this_thread::sleep_for(kRetry);
            continue;
        }
        // A name that has no known owner at the deadline leaves nothing to end, so the attempt
        // stops there.
        if (owner.empty() || !s.endUnanswering(owner)) break;
        // The bus frees the name once it has seen the connection close.
        const auto settle = Clock::now() + std::chrono::seconds(1);
        do {
            const auto retry = s.requestName();
            if (!retry) break;
            s.owned = *retry == kPrimaryOwner;
            if (!s.owned) std::this_thread::sleep_for(kRetry);
        } while (!s.owned && Clock::now() < settle);
        break;
    }
    // Not fatal: this copy goes on running, but calls sent to the name do not reach it.
    if (!s.owned) logger.log("Orlo could not own " + s.name + "; a later copy will not find it");
}

SessionInstance::~SessionInstance() {
    State& s = *state_;
    if (!s.bus) return;
    // Unregistered first, so that no new call is directed at a state about to be destroyed.
    if (s.registration) g_dbus_connection_unregister_object(s.bus, s.registration);
    if (s.owned) {
        // The name is released explicitly because g_bus_get_sync shares one connection within the
        // process: dropping this reference need not close it, and the name would then stay taken.
        GVariant* reply = askBus(s.bus, "ReleaseName", g_variant_new("(s)", s.name.c_str()), "(u)");
        if (reply) g_variant_unref(reply);
    }
    g_object_unref(s.bus);
}

// Settled in the constructor and not updated later; false also when there was no session bus.
bool SessionInstance::ownsName() const {
    return state_->owned;
}

}  // namespace orlo::linux_backend
