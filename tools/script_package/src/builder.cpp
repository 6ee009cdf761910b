#include "scriptpkg/builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_io.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "scriptpkg/payload.h"

namespace kv {

namespace {

constexpr char kDefaultPacketKey[] = "B3E5";
constexpr size_t kPacketKeyChars = 4;
constexpr size_t kReadNameChars = kEntryNameSize - 1;

// ANSI form of a node's name, cut to whole characters of at most 31 bytes.
void entry_name(const char16_t* name, std::array<char, kEntryNameSize>* out) {
  out->fill('\0');
  size_t n = 0;
  while (n < kScriptNameChars && name[n]) ++n;
  std::string ansi = text::to_ansi(std::u16string_view(name, n));
  while (ansi.size() > kEntryNameSize - 1 && n > 0) ansi = text::to_ansi(std::u16string_view(name, --n));
  std::memcpy(out->data(), ansi.data(), ansi.size());
}

// The stored description block: the text up to its NUL, zero behind it.
void description_block(const char* description, uint8_t* out) {
  std::memset(out, 0, kDescriptionSize);
  std::memcpy(out, description, strnlen(description, kDescriptionSize - 1));
}

// Fills the entries and bodies of the first stage behind its header.
// Null on success, else the message to show.
const char* build_first_stage(const PackageHeader& header, const std::vector<const ScriptListNode*>& scripts,
                              bool has_security, std::vector<uint8_t>* out) {
  const uint32_t count = header.count;
  const bool is2d = header.platform != 0;
  const uint64_t limit = is2d ? kSizeLimit2D : kSizeLimit1D;
  out->assign(kPackageHeaderSize + kPackageEntrySize * count, 0);
  EncodeHeader(header, out->data());

  // The end of each body, counted without the closing zero bytes, must stay
  // within the platform's limit.
  uint64_t running = kPackageHeaderSize + uint64_t{kPackageEntrySize} * count;
  for (size_t i = 0; i < scripts.size(); ++i) {
    const ScriptListNode* node = scripts[i];
    PackageEntry e;
    e.body_offset = static_cast<uint32_t>(running);
    e.body_size = node->size;
    e.type = (has_security && i + 1 == scripts.size()) ? kScriptTypeSecurity : kScriptTypeData;
    entry_name(node->name, &e.name);
    running += node->size;
    if (running > limit) return is2d ? "Package size limit (128k) reached." : "Package size limit (10k) reached.";
    EncodeEntry(e, out->data() + kPackageHeaderSize + kPackageEntrySize * i);
  }
  for (const ScriptListNode* node : scripts) {
    if (!node->data) return "Script buffer error !";
    out->insert(out->end(), node->data, node->data + node->size);
  }
  out->insert(out->end(), kFirstStageTail, 0);
  return nullptr;
}

// Writes a new file with nothing in front of it: no link followed, not
// readable by others. 0, or the errno of what failed.
int write_private_file(const std::string& path, std::string_view content) {
  fileio::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) return errno;
  errno = 0;  // a write that moves nothing sets none
  if (!fileio::write_all(fd.get(), content.data(), content.size())) return errno ? errno : EIO;
  return fd.close() ? 0 : errno;
}

// A message, with the system's reason on a second line when the system
// refused (`error` non-zero).
std::string with_reason(const char* message, int error) {
  return error ? std::string(message) + "\r\n" + text::system_reason(error) : std::string(message);
}

// encrypt's output, when it is a whole payload for a first stage of
// `first_stage_length` bytes.
enum class TempRead { kOk, kMissing, kWrong };
TempRead read_encrypt_output(const std::string& path, uint64_t first_stage_length, std::vector<uint8_t>* out) {
  fileio::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return TempRead::kMissing;
  const int64_t size = fileio::file_size(fd.get());
  if (size < 0 || static_cast<uint64_t>(size) != kPayloadHeaderSize + first_stage_length) return TempRead::kWrong;
  out->resize(static_cast<size_t>(size));
  if (!fileio::pread_all(fd.get(), out->data(), out->size(), 0)) return TempRead::kWrong;
  static constexpr uint8_t kBin[4] = {'B', 'I', 'N', 0};
  if (std::memcmp(out->data(), kBin, sizeof kBin) != 0) return TempRead::kWrong;
  return TempRead::kOk;
}

}  // namespace

std::string PacketConfig() {
  // Four visible characters, so the file keeps its seven lines and 97 bytes.
  std::string key = settings::get_or("KESTRAVON_PACKET_KEY", kDefaultPacketKey);
  bool usable = key.size() == kPacketKeyChars;
  for (char c : key) usable = usable && c > ' ' && c < 0x7F;
  if (!usable) key = kDefaultPacketKey;
  return "CustomID=C000\r\nModuleID=C030\r\nHW_ID=C050\r\nSW_ID=C060\r\nKEY=" + key +
         "\r\nFLASH_PSIZE=800\r\nPARAM_OFFSET=0\r\n";
}

std::vector<std::string> EncryptArguments(const std::string& own_folder, const std::string& temp_folder) {
  return {own_folder + "/" + kEncryptProgram, temp_folder + "/" + kFirstStageName,
          temp_folder + "/" + kEncryptOutputName, kEncryptLabel, temp_folder + "/" + kPacketConfigName};
}

int WritePackage(PackagerState* state, const PackagerServices& services, std::u16string* path,
                 ScriptListNode* security_slot, uint32_t flags) {
  MessageSink* sink = services.messages;
  if (!path) {
    sink->error("Pointer error !");
    return -1;
  }
  if (security_slot && security_slot->name[0] == u'\0') security_slot = nullptr;

  const std::string typed = text::to_utf8(*path);
  const size_t dot = path->rfind(u'.');
  if (dot == std::u16string::npos) {
    sink->error("Packet name error !");
    return -1;
  }
  for (size_t i = dot; i < path->size(); ++i)
    if ((*path)[i] >= u'A' && (*path)[i] <= u'Z') (*path)[i] = static_cast<char16_t>((*path)[i] + 32);
  if (path->compare(dot, std::u16string::npos, u".scp") != 0) {
    sink->error("Packet name error !");
    return -1;
  }

  PackageHeader header;
  header.platform = static_cast<uint8_t>(flags & kPackFlagPlatform2D);
  header.v2 = static_cast<uint8_t>(flags & kPackFlagV2);
  std::vector<const ScriptListNode*> scripts;
  for (const ScriptListNode* n = state->list.head; n; n = n->next) scripts.push_back(n);
  const size_t max = header.platform ? kMaxScripts2D : kMaxScripts1D;
  if (scripts.size() > max) {
    char text[96];
    std::snprintf(text, sizeof text, "Too many scripts !\r\nMax: %zu, Count: %zu", max, scripts.size());
    sink->error(text);
    return -1;
  }
  if (security_slot) scripts.push_back(security_slot);
  header.count = static_cast<uint16_t>(scripts.size());
  header.payload_offset = PayloadOffsetFor(header.count);

  const std::string package = text::to_utf8(*path);
  // The Save dialog asked about the name as typed; the lower-cased one may
  // be another file ("pk.SCP" and "pk.scp" are two), replaced only when the
  // user says so.
  const std::string question = named_file::replace_question(typed, package);
  if (!question.empty() && !sink->ask_yes_no(question)) return -1;
  // The package path changes only when the whole package is there: it is
  // built in this run's own folder and put in place at the end, so a failure
  // leaves whatever file the user had at the path as it was.
  replace_file::Replacement target(package);
  std::unique_ptr<TempFolder> temp;
  // Nothing of the run is left by the time the message shows.
  auto fail = [&](const char* message, int error = 0, const std::string& note = {}) {
    target.discard();
    temp.reset();
    sink->error(with_reason(message, error) + (note.empty() ? "" : "\r\n" + note));
    return -1;
  };
  // The package file itself could not be written: with what only a save
  // tells (another save under way, an interrupted save's old copy).
  auto not_saved = [&] {
    return fail("Can't create packet !", target.error(), replace_file::failure_note(package, target.error()));
  };
  if (!target.ok()) return not_saved();
  auto as_text = [](const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  std::vector<uint8_t> first_stage;
  if (const char* message = build_first_stage(header, scripts, security_slot != nullptr, &first_stage))
    return fail(message);

  // The first stage, packet.cfg and PK.scp live in a folder of this run's
  // own, gone with it whatever the outcome.
  temp = services.temp->make();
  if (!temp) return fail("Can't create config file.");
  const std::vector<std::string> argv = EncryptArguments(state->own_folder, temp->path());
  const std::string& first_stage_path = argv[1];
  const std::string& output_path = argv[2];
  const std::string& config_path = argv[4];
  if (const int error = write_private_file(first_stage_path, as_text(first_stage)))
    return fail("Can't create packet !", error);
  if (const int error = write_private_file(config_path, PacketConfig()))
    return fail("Can't create config file.", error);
  if (services.runner->RunAndWait(argv) != 0) return fail("Failed to Transition.");

  std::vector<uint8_t> payload;
  switch (read_encrypt_output(output_path, first_stage.size(), &payload)) {
    case TempRead::kMissing:
      return fail("Can't open temp file.");
    case TempRead::kWrong:
      return fail("Failed to Transition.");
    case TempRead::kOk:
      break;
  }
  temp.reset();

  // Descriptions over the first stage's bodies, then the payload; the
  // header and entries stay.
  std::vector<uint8_t> descriptions(kDescriptionSize * scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i)
    description_block(scripts[i]->description, descriptions.data() + kDescriptionSize * i);
  std::vector<uint8_t> final_package = first_stage;
  const size_t descriptions_at = kPackageHeaderSize + kPackageEntrySize * scripts.size();
  final_package.resize(std::max({final_package.size(), descriptions_at + descriptions.size(),
                                 static_cast<size_t>(header.payload_offset) + payload.size()}));
  std::copy(descriptions.begin(), descriptions.end(), final_package.begin() + descriptions_at);
  std::copy(payload.begin(), payload.end(), final_package.begin() + header.payload_offset);
  // A full disk or a size limit here keeps the old file too.
  if (!target.write(as_text(final_package)) || !target.commit()) return not_saved();
  return 0;
}

int LoadPackageEntries(PackagerState* state, MessageSink* messages, const uint8_t* index, uint32_t count,
                       ScriptListNode* security_slot) {
  ClearScriptList(security_slot, &state->list);
  const uint8_t* descriptions = index + kPackageEntrySize * count;
  for (uint32_t i = 0; i < count; ++i) {
    const PackageEntry e = DecodeEntry(index + kPackageEntrySize * i);
    ScriptListNode* node = nullptr;
    if (e.type == kScriptTypeData) {
      node = TakeFreeNode(&state->list);
      if (!node) {
        messages->error("Out of node memory !");
        ClearScriptList(security_slot, &state->list);
        return -1;
      }
      AppendNode(&state->list, node);
    } else if (e.type == kScriptTypeSecurity) {
      ClearScriptNode(security_slot);
      node = security_slot;
    } else {
      messages->error("Wrong script type !");
      ClearScriptList(security_slot, &state->list);
      return -1;
    }
    node->size = e.body_size;
    std::u16string name = text::from_ansi(std::string_view(e.name.data(), EntryNameLength(e)));
    if (name.size() > kReadNameChars) name.resize(kReadNameChars);
    SetScriptName(node, name.data(), name.size());
    std::memcpy(node->description, descriptions + kDescriptionSize * i, kDescriptionSize);
    node->description[kDescriptionSize - 1] = '\0';
  }
  return 0;
}

int ReadPackage(PackagerState* state, MessageSink* messages, const std::u16string* path,
                ScriptListNode* security_slot) {
  if (!path || !security_slot) {
    messages->error("Pointer error !");
    return -1;
  }
  fileio::Fd fd(named_file::open_read(text::to_utf8(*path).c_str(), kScriptPackageFileMax));
  if (!fd.ok()) {
    // A file longer than a package can be is none.
    messages->error(errno == EFBIG ? "Unkonw packet !" : "Can't open packet !");
    return -1;
  }
  // Every read stays within the file: the header, then the entries and
  // descriptions it announces, which must all be there.
  const int64_t size = fileio::file_size(fd.get());
  uint8_t head[kPackageHeaderSize];
  if (size < static_cast<int64_t>(kPackageHeaderSize) || !fileio::pread_all(fd.get(), head, sizeof head, 0)) {
    messages->error("Unkonw packet !");
    return -1;
  }
  const PackageHeader header = DecodeHeader(head);
  if (header.magic != kPackageMagic || header.count == 0 || size < PayloadOffsetFor(header.count)) {
    messages->error("Unkonw packet !");
    return -1;
  }

  // Any non-zero platform byte is the 2D platform.
  const uint8_t platform = header.platform ? kPlatform2D : kPlatform1D;
  if (platform != state->platform) {
    const std::string question = std::string(
                                     "The selected package does not match current platform, do you want to change "
                                     "to Ferroquill Premium ") +
                                 (platform ? "2.0" : "1.0") + " platform?";
    if (!messages->ask_ok_cancel(question)) return -1;
    state->platform = platform;
  }

  std::vector<uint8_t> index(kPackageIndexPerScript * header.count);
  if (!fileio::pread_all(fd.get(), index.data(), index.size(), kPackageHeaderSize)) {
    messages->error("Unkonw packet !");
    return -1;
  }
  return LoadPackageEntries(state, messages, index.data(), header.count, security_slot);
}

}  // namespace kv
