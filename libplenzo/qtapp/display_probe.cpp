// Finding the window system before Qt starts.
#include "libplenzo/qtapp/display_probe.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv::qtapp {

namespace {

// Unset and empty variables both give "", so callers cannot tell them apart.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The socket of the Wayland display WAYLAND_DISPLAY names ("wayland-0" by
// default), as libwayland finds it.
std::string wayland_socket() {
  std::string name = env("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  // An absolute WAYLAND_DISPLAY is used as the socket path unchanged.
  if (name.front() == '/') return name;
  const std::string run = env("XDG_RUNTIME_DIR");
  // Without XDG_RUNTIME_DIR the path is empty, which wayland_reachable rejects.
  return run.empty() ? "" : run + "/" + name;
}

bool wayland_reachable(const std::string& path) {
  sockaddr_un addr{};
  // sun_path must also hold the terminator, which the zeroed addr supplies after the memcpy.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The probe is only whether connect succeeds; the socket is closed straight away.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The user's own X displays, by their sockets, in number order.
std::vector<int> own_x_displays() {
  std::vector<int> out;
  DIR* dir = ::opendir("/tmp/.X11-unix");
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    // Takes only "X" followed by one or more digits, so "X0" and "X12" pass while "X" and "X1a"
    // are skipped.
    if (n[0] != 'X' || !n[1] || std::strspn(n + 1, "0123456789") != std::strlen(n + 1)) continue;
    struct stat st;
    // lstat does not follow a symlink; only sockets owned by the running user count.
    if (::lstat((std::string("/tmp/.X11-unix/") + n).c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == ::getuid())
      out.push_back(std::atoi(n + 1));
  }
  ::closedir(dir);
  // readdir gives no order, so sorting makes the lowest display number the first one tried.
  std::sort(out.begin(), out.end());
  return out;
}

// libxcb, loaded only for the probe.
struct XcbCookie {
  unsigned int sequence;
};
struct Xcb {
  void* (*connect)(const char*, int*) = nullptr;
  int (*has_error)(void*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  XcbCookie (*query_extension)(void*, uint16_t, const char*) = nullptr;
  uint8_t* (*query_extension_reply)(void*, XcbCookie, void**) = nullptr;
};

// A symbol that is not found stays null; connect_x checks all five before calling any of them.
Xcb bind_xcb(void* lib) {
  Xcb x;
  x.connect = reinterpret_cast<decltype(x.connect)>(dlsym(lib, "xcb_connect"));
  x.has_error = reinterpret_cast<decltype(x.has_error)>(dlsym(lib, "xcb_connection_has_error"));
  x.disconnect = reinterpret_cast<decltype(x.disconnect)>(dlsym(lib, "xcb_disconnect"));
  x.query_extension = reinterpret_cast<decltype(x.query_extension)>(dlsym(lib, "xcb_query_extension"));
  x.query_extension_reply =
      reinterpret_cast<decltype(x.query_extension_reply)>(dlsym(lib, "xcb_query_extension_reply"));
  return x;
}

// True when the server is XWayland (it announces the "XWAYLAND" extension).
bool is_xwayland(const Xcb& x, void* conn) {
  static const char kName[] = "XWAYLAND";
  // Passing a null error pointer means a failed request gives a null reply and no error object.
  uint8_t* reply = x.query_extension_reply(conn, x.query_extension(conn, sizeof kName - 1, kName), nullptr);
  if (!reply) return false;
  const bool present = reply[8] != 0;  // xcb_query_extension_reply_t::present
  // xcb allocates the reply with malloc, so the caller releases it with free.
  std::free(reply);
  return present;
}

}  // namespace

DisplayProbe::~DisplayProbe() {
  // conn_ is set only after connect_x found every symbol, so the rebound disconnect is non-null
  // here.
  if (conn_) bind_xcb(lib_).disconnect(conn_);
  if (lib_) dlclose(lib_);
}

bool DisplayProbe::connect_x(const char* display, bool need_xwayland) {
  const Xcb x = bind_xcb(lib_);
  if (!x.connect || !x.has_error || !x.disconnect || !x.query_extension || !x.query_extension_reply) return false;
  void* conn = x.connect(display, nullptr);
  // A non-null connection can still carry an error; it is then disconnected just like one that is
  // not XWayland.
  if (conn && x.has_error(conn) == 0 && (!need_xwayland || is_xwayland(x, conn))) {
    conn_ = conn;
    return true;
  }
  if (conn) x.disconnect(conn);
  return false;
}

bool DisplayProbe::open(std::string& why) {
  const std::string platform = env("QT_QPA_PLATFORM");
  // rfind(..., 0) == 0 is a prefix test, so "wayland" and "wayland-egl" both take this branch.
  if (platform.rfind("wayland", 0) == 0) {
    if (wayland_reachable(wayland_socket())) return true;
    why = "no Wayland server at \"" + wayland_socket() + "\"";
    return false;
  }
  // Any other non-empty plugin name that does not start with "xcb" passes without a check.
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return true;  // offscreen, vnc, ...

  // The library stays loaded in lib_ until the destructor, because conn_ is used through its
  // functions.
  lib_ = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    why = "libxcb is not installed";
    return false;
  }
  const std::string display = env("DISPLAY");
  if (!display.empty()) {
    // When DISPLAY is set it is the only display tried; there is no XWayland search if it fails.
    if (!connect_x(display.c_str(), false)) {
      why = "cannot open display " + display;
      return false;
    }
  } else if (!env("WAYLAND_DISPLAY").empty() && wayland_reachable(wayland_socket())) {
    // A Wayland session without DISPLAY: its XWayland, when it has one.
    bool found = false;
    // Each of the user's displays is tried from the lowest up; the first XWayland one is kept in
    // conn_ and exported, so Qt's xcb plugin connects to the same server.
    for (int n : own_x_displays()) {
      const std::string name = ":" + std::to_string(n);
      if ((found = connect_x(name.c_str(), true))) {
        ::setenv("DISPLAY", name.c_str(), 1);
        break;
      }
    }
    if (!found) {
      why = "the Wayland session has no XWayland";
      return false;
    }
  } else {
    why = "DISPLAY is not set";
    return false;
  }
  // Qt on a Wayland session would pick its Wayland plugin over the display found.
  if (platform.empty()) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

}  // namespace kv::qtapp
