// Whether a folder is the user's alone: the one check behind the user's
// private folder and data folder and the files read in the data folder, so
// that what the user's programs find there (sockets, the lock, remembered
// settings) no other local user put or can change.
#pragma once
#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace kv::own_folder {

enum class Link { Follow, Refuse };

// True when `dir` is a folder of this user's (the real uid) that no other
// user may write into: not writable by others, and writable by its group only
// when that is the user's primary group and no other user is in it. Under a
// POSIX ACL the same holds for its entries, through its mask: a named user
// other than the user, or a named group with another user in it, that may
// write makes the folder open to others; so does a default ACL that would
// let them write what is made in the folder. With Link::Refuse a link at
// `dir` is no folder. False with errno set otherwise: ENOTDIR for what is no
// folder (or a refused link), EACCES for a folder of another user's or open
// to others, or the error of looking at it.
bool users_alone(const std::string& dir, Link link);
// The same check on a folder already open (a descriptor of it): what it
// finds holds for the folder the descriptor reaches whatever is renamed or
// swapped at its name meanwhile.
bool users_alone(int dir);
// The same rule for a regular file already open (one read in a folder of the
// user's alone): the user's own, and no other user may write to it by its
// mode or its ACL. EINVAL for what is no regular file.
bool users_alone_file(int file);

// `what` on standard error after "kestravon: ", the first time for `said`
// only: a folder that is not used is told once, not at every look.
void say_once(std::atomic<bool>& said, const std::string& what);

// What was told already, each text once: for the messages about several
// things (the files of a folder), each told once however often it is looked
// at. Safe from any thread.
class Said {
 public:
  // True the first time for `what`.
  bool first(const std::string& what);

 private:
  std::mutex mutex_;
  std::set<std::string> told_;
};

// `what` on standard error after "kestravon: ", the first time for it in
// `said` only.
void say_once(Said& said, const std::string& what);

}  // namespace kv::own_folder
