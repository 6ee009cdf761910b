// Writing and reading script packages for the packager. The window side
// reaches the user, the temporary folder and encrypt only through three
// small interfaces, so tests put their own in place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptpkg/script_list.h"

namespace kv {

// Error boxes carry the packager's caption and an error icon; the questions
// are warning boxes.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void error(const std::string& text) = 0;
  // OK and Cancel; true for OK.
  virtual bool ask_ok_cancel(const std::string& text) = 0;
  // Yes and No; true for Yes.
  virtual bool ask_yes_no(const std::string& text) = 0;
};

// A folder of the builder's own for the first stage, packet.cfg and PK.scp;
// removed with everything in it when the object goes.
class TempFolder {
 public:
  virtual ~TempFolder() = default;
  virtual const std::string& path() const = 0;  // UTF-8, no trailing '/'
};

class TempSpace {
 public:
  virtual ~TempSpace() = default;
  // Null when no folder can be made.
  virtual std::unique_ptr<TempFolder> make() = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts argv[0] with `argv` and waits for it: 0 when it ended, -1 when it
  // could not start or was killed at the time-out. The exit status is not
  // looked at.
  virtual int RunAndWait(const std::vector<std::string>& argv) = 0;
};

struct PackagerServices {
  MessageSink* messages = nullptr;
  TempSpace* temp = nullptr;
  ProcessRunner* runner = nullptr;
};

// The packager's process-wide state that the builder and reader touch.
struct PackagerState {
  ScriptList list{};
  uint8_t platform = kPlatform1D;  // current platform
  std::string own_folder;          // UTF-8 folder holding encrypt, no trailing '/'
};

constexpr uint32_t kPackFlagPlatform2D = 1;
constexpr uint32_t kPackFlagV2 = 2;
constexpr size_t kMaxScripts1D = 8;
constexpr size_t kMaxScripts2D = 16;
constexpr uint32_t kSizeLimit1D = 10240;
constexpr uint32_t kSizeLimit2D = 0x20000;

// The label encrypt gets as its third argument.
constexpr char kEncryptLabel[] = "KT Marlo Visten";
constexpr char kEncryptProgram[] = "encrypt";
constexpr char kPacketConfigName[] = "packet.cfg";
constexpr char kEncryptOutputName[] = "PK.scp";
// encrypt's input: the first stage, written beside packet.cfg.
constexpr char kFirstStageName[] = "first_stage.scp";

// The text of packet.cfg; the KEY value comes from KESTRAVON_PACKET_KEY
// (default B3E5) when that holds exactly four visible ASCII characters.
std::string PacketConfig();

// encrypt's argument vector: {<own folder>/encrypt, <tmp>/first_stage.scp,
// <tmp>/PK.scp, label, <tmp>/packet.cfg}.
std::vector<std::string> EncryptArguments(const std::string& own_folder, const std::string& temp_folder);

// Builds the package at `path` (UTF-16, must end in ".scp"; its extension is
// lower-cased in place) from the list and the security slot (may be null or
// unnamed). Flags: bit 0 the platform, the value 2 the v2 flag. 0 or -1;
// every failure is reported to the sink first, where the system refused a
// file with the system's reason on a second line ("\r\n" between them). The
// path changes only when the whole package is made: after a failure a file
// that was there is as it was, and none appears where there was none. When
// the extension was not lower case and a file has the lower-cased name, the
// sink is asked whether to replace it before anything is written; No gives
// -1 with nothing reported.
int WritePackage(PackagerState* state, const PackagerServices& services, std::u16string* path,
                 ScriptListNode* security_slot, uint32_t flags);

// Replaces the list and the security slot with the entries of the package
// at `path`, for viewing; may change the current platform after asking.
// 0 or -1.
int ReadPackage(PackagerState* state, MessageSink* messages, const std::u16string* path,
                ScriptListNode* security_slot);

// The part of ReadPackage after the user agreed: fills the list and the slot
// from `count` entries and their descriptions (300 x count bytes). 0, or -1
// after reporting; the list and slot are then empty.
int LoadPackageEntries(PackagerState* state, MessageSink* messages, const uint8_t* index,
                       uint32_t count, ScriptListNode* security_slot);

}  // namespace kv
