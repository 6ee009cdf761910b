// Replacing a whole file, the one way every writer of the suite does it: the
// new content goes into a temporary file created exclusively (never an
// existing name, never through a link) under a random name beside the file it
// replaces, which is flushed to disk and renamed over that file, and the
// folder is flushed after. A reader never sees half a file and a failed write
// leaves the old file as it was.
//
// - A symbolic link at the path stays a link: the file it leads to is the one
//   replaced (kv::save_target). A link in a sticky folder that is neither the
//   user's nor the folder owner's (another user may have planted it), at the
//   path's last name or in its folders, is refused (EACCES), as a file that
//   cannot be written. The path is walked as the kernel walks it, one name at
//   a time, each folder opened from the one before without following a link
//   and each link judged where it is met, and the file is made in the folder
//   so reached: a folder swapped for a link meanwhile makes the save land
//   where the user asked or be refused, never elsewhere. A path that names a
//   folder (a '/' or "/." after its last name, in a link too) is answered as
//   the kernel answers a file created there (EISDIR, ENOTDIR, ENOENT).
// - The replaced file keeps its owner, its permission bits, its group and
//   its access ACL exactly (none where it had none: the folder's default
//   ACL is not given in its place); a new file gets 0666 less the umask (or
//   the folder's default ACL, as every new file does).
// - A file without write permission (read-only) is refused (EACCES), as a
//   file that cannot be written; one the system refuses to let be written
//   otherwise gives the system's reason (EROFS on a read-only file system).
// - The file is rewritten in place instead when the folder cannot be written
//   (EACCES), when it is sticky and the file another user's (EPERM), or when
//   the new file cannot be given the file's owner or group (EPERM: another
//   user's file saved by any but root) or its ACL (say ENOTSUP, or the error
//   of reading the old one): its content goes only once complete in
//   memory, the room for it is taken before a byte changes (a full disk
//   refuses the save, ENOSPC), and a write that fails after that puts the
//   old content back. That needs reading the file as well; a file the user
//   cannot read is refused with the error above.
//   Only such a rewrite can be seen half done by a reader, or left so by a
//   crash or a kill; so before the first byte of the file changes, its old
//   content is written whole to a copy and flushed, which goes only once the
//   file holds one whole content again (the new, or the old put back). The
//   copy is "<name>.old~" beside the file where the user may make a file
//   there that the file's owner can read: it has the file's group where the
//   user may give it, and no more access than the file gives (its ACL, or
//   its group and other bits; where the saver is another user, the file's
//   owner named in its ACL, and the file's group named there when the copy
//   cannot have it). Else, as where the saver is another user and the file
//   system keeps no ACLs, it is in the user's data folder (user_folders.h),
//   in "old-copies", named by the file's name and a key of its absolute
//   path, the user's alone. No place for the copy refuses the save with the
//   reason. The copy is written under a temporary's name (below) and takes
//   its own only once whole and flushed, its folder flushed after; it holds
//   the turn of saves (below) while its save runs. A copy that an
//   interrupted save left is never replaced: a rewrite that would make one at
//   its name is refused (EEXIST); old_copies() finds it. Only a regular
//   file is a copy; beside the file, anything else at the copy's name (a
//   fifo, a link, a folder), or a file whose owner could not have saved the
//   file (neither the file's owner nor a user the file lets write it), is
//   no copy: it is left as it is and never told, and the copy goes to the
//   data folder.
// - Saves of one file by the suite take turns: a rewrite in place holds the
//   turn of saves of the file from before its copy is made until the copy is
//   gone, and a save by renaming holds it on the file it renames over. The
//   turn is a write lock (fcntl, the open file's own) on the file's last
//   possible byte alone, which only a descriptor open for writing takes, and
//   no other lock is a save's: a reader's lock (flock, or fcntl over its part
//   of the file) never makes a save wait, and one that keeps the turn from
//   being taken (a read lock over the whole file, another program's write
//   lock over the whole file or to its end) lets the save go ahead without
//   it. A save that finds the turn held by another save waits for it, ten
//   seconds (platform clock) at most, then is refused (EBUSY) and writes
//   nothing; the turn is taken on the file that stands at the name once
//   taken. Another program's lease on the file (a file server's) is waited
//   out as a blocking open waits for it, until its holder lets it go or the
//   kernel's lease-break time runs out; nothing else at the name is waited
//   for. A rewrite that finds another file at the
//   name than the one it started with is refused (EAGAIN). Only a save whose
//   content stands whole says it is saved.
// - Temporary files of the same name that a save killed part-way left (the
//   user's, older than this save) are removed, and so are a copy's when its
//   save writes a copy at the same place. A temporary is known by its
//   name carrying its own inode number, which it bears from its creation
//   where the file system can make a file without a name first (else from
//   just after it is created and locked): a file a person named, or an old
//   copy, is never taken for one, whatever its name.
// - The folder is looked up once, at the start: every step after is made in
//   the folder then found, whatever is renamed to its name meanwhile. A file
//   in a folder the caller holds open (a descriptor) is replaced in that
//   folder alone; a link at its name there is not followed but refused
//   (ELOOP).
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::replace_file {

// Keep: the path must not exist yet (not even as a link, which is not
// followed); a file that appears meanwhile is left as it is (EEXIST).
enum class Existing { Replace, Keep };

// Gives candidate names (no folder) for the temporary file, which adds its
// inode number to the name. The default draws random ones; a name taken
// already is skipped for the next one.
using NameSource = std::function<std::string()>;

class Replacement {
 public:
  // Creates the temporary file for `path` (UTF-8). ok() is false when the
  // target is refused or nothing can be written; error() says why.
  explicit Replacement(const std::string& path, Existing existing = Existing::Replace, NameSource names = {});
  // The same for `name` (one name, no '/': EINVAL) in the open folder
  // `folder`, which the caller keeps: the replacement holds a descriptor of
  // its own.
  Replacement(int folder, const std::string& name, Existing existing = Existing::Replace, NameSource names = {});
  ~Replacement();  // discards unless committed
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool ok() const { return error_ == 0; }
  // The errno of the first failure, 0 while all went well.
  int error() const { return error_; }
  // The file being replaced (the path with its links followed; the name, in
  // a folder held open).
  const std::string& target() const { return target_; }

  // Appends to the new content; false once any write has failed.
  bool write(std::string_view bytes);
  // Puts the new content in place: true when it stands at the target (its
  // folder is flushed after where it can be; where not, that is left to the
  // file system). On false the temporary file is gone and the target holds
  // what it held.
  bool commit();
  // Drops the new content; the target stays as it was.
  void discard();

 private:
  void start(NameSource names);
  bool fail(int err);
  void write_in_place(int why);
  bool commit_in_place();
  void drop_temp();

  std::string target_;
  int dir_ = -1;          // the folder, looked up once
  std::string name_;      // the file's name in it
  std::string temp_;      // in it; empty when writing in place or when nothing was created; locked while it lives
  std::string pending_;   // the content of an in-place rewrite
  Existing existing_;
  int fd_ = -1;
  int error_ = 0;
  bool in_place_ = false;
  bool done_ = false;
  unsigned long long dev_ = 0, ino_ = 0;  // the file an in-place rewrite must still find
};

// The whole new content at once; on false *error (when given) gets the errno.
bool replace(const std::string& path, std::string_view bytes, int* error = nullptr);
// The same for `name` in the open folder `folder`.
bool replace_at(int folder, const std::string& name, std::string_view bytes, int* error = nullptr);

// Where the old content of the file at `path` (its links followed as a save
// follows them) is kept by a rewrite in place that was interrupted: the
// copy beside it and the one in this user's data folder, when there and not
// held by a save still running (whatever lock anyone else holds on it); one
// beside the file only where its owner could have saved the file. Empty when
// there is none.
std::vector<std::string> old_copies(const std::string& path);
// The same copies, with whose each is: `saver` is the user whose save left
// it (the copy's owner; `saver_name` the login name, else the number), and
// `in_data_folder` says it is in that user's data folder, which only that
// user can read (the file's folder took no copy its owner could read),
// rather than beside the file.
struct KeptCopy {
  std::string path;
  bool in_data_folder = false;
  uid_t saver = 0;
  std::string saver_name;
};
std::vector<KeptCopy> kept_copies(const std::string& path);
// When a program tells of such a copy.
enum class Told {
  // On opening the file, or when a save failed (the file holds what it held):
  // "A save of this file was interrupted, and the file may hold part of it.
  // Its whole old content is kept in <copy>."
  Open,
  // After a save that landed: "The file is saved. An earlier save of it was
  // interrupted; the content the file had before that save is still kept in
  // <copy>."
  Saved,
};
// What the programs tell the user of the copies old_copies(path) finds (a
// copy in the saver's data folder says whose folder it is); "" when there
// is none.
std::string old_copy_note(const std::string& path, Told when = Told::Open);
// The lines a program adds under its message for a save of `path` that
// failed with `error`: what only this routine refuses, in plain words
// (EBUSY, EAGAIN above), old_copy_note(path), and for EEXIST with a copy
// standing "Move that copy elsewhere to save again." "" when there is
// nothing beyond the system's reason.
std::string failure_note(const std::string& path, int error);

}  // namespace kv::replace_file
