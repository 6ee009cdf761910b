// Whether a folder is the user's alone: the one check behind the user's
// private folder and data folder, so that what the user's programs find
// there (sockets, the lock, remembered settings) no other local user put or
// can change.
#pragma once
#include <atomic>
#include <string>

namespace kv::own_folder {

enum class Link { Follow, Refuse };

// True when `dir` is a folder of this user's (the real uid) that no other
// user may write into: not writable by others, and writable by its group only
// when that is the user's primary group and no other user is in it. With
// Link::Refuse a link at `dir` is no folder. False with errno set otherwise:
// ENOTDIR for what is no folder (or a refused link), EACCES for a folder of
// another user's or open to others, or the error of looking at it.
bool users_alone(const std::string& dir, Link link);
// The same check on a folder already open (a descriptor of it): what it
// finds holds for the folder the descriptor reaches whatever is renamed or
// swapped at its name meanwhile.
bool users_alone(int dir);

// `what` on standard error after "kestravon: ", the first time for `said`
// only: a folder that is not used is told once, not at every look.
void say_once(std::atomic<bool>& said, const std::string& what);

}  // namespace kv::own_folder
