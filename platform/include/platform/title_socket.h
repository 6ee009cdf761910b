// Messages posted to a program's top-level window by its title, in place of
// FindWindow and PostMessage: the program that owns the window binds a Unix
// datagram socket named by the title, and a sender posts one 8-byte datagram
// {id, value} (two little-endian int32) to it.
//
// The sockets live in the user's private folder (platform/private_folder.h).
// A socket whose path is too long for a socket address (a long home folder)
// is reached through a descriptor of its folder, by listener and sender
// alike. A listener takes only datagrams of exactly 8 bytes whose sender runs
// as the same user. When its socket file goes (the folder removed or moved
// away by a cache cleaner or the user), the listener makes the folder again
// and binds the title again as it next receives; a caller that watches fd()
// is woken for that too.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event.h"  // kInfinite

namespace kv::title_socket {

struct Datagram {
  int32_t id = 0;
  int32_t value = 0;
  bool operator==(const Datagram&) const = default;
};

// The socket folder with a trailing '/', created when missing; nullopt when
// no private folder is usable.
std::optional<std::string> folder();
// The socket path of a title in that folder ('/', '%' and a leading '.' are
// written as %XX); nullopt when the folder is unusable or the title too long
// to be addressed there.
std::optional<std::string> path_for(std::string_view title);

// Folder: no private folder; Name: the title is too long for a socket
// address; InUse: a live listener has the title.
enum class BindError { None, Folder, InUse, System, Name };

class Listener {
 public:
  // Binds the socket of `title`. A socket file left by a program that has
  // ended is replaced; a live listener of the same title gives InUse.
  static std::unique_ptr<Listener> bind(std::string_view title, BindError* error = nullptr);
  ~Listener();  // closes and removes the socket file
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The descriptor to watch for readability (close-on-exec): readable when a
  // datagram is queued or the socket file went; receive(0) then takes it.
  int fd() const;
  // The socket file's path (a new one once bound again elsewhere).
  const std::string& path() const;

  // The next acceptable datagram, waiting up to timeout_ms on the platform
  // clock (0: only what is queued; kInfinite: until one comes). Datagrams of
  // another size or from another user are dropped. nullopt on time-out or
  // when the calling kv::Thread is asked to stop.
  std::optional<Datagram> receive(uint32_t timeout_ms = 0);
  // Datagrams dropped so far (wrong size or foreign sender).
  uint64_t dropped() const;

  struct Impl;

 private:
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> p_;
};

enum class SendResult { Sent, NoListener, Failed };

// Posts one datagram to the listener of `title` without waiting for it to
// be read. NoListener when no program has that title bound: nothing is sent.
// Failed when it could not be sent, a title too long to be addressed
// included.
SendResult send(std::string_view title, Datagram d);

// Little-endian wire form.
void encode(const Datagram& d, uint8_t out[8]);
Datagram decode(const uint8_t in[8]);

}  // namespace kv::title_socket
