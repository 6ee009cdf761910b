// Writes the seed corpora of the fuzz targets into <folder>/<target>/ (the
// files kept in tests/fuzz/corpus/ were made by it):
//   cmake --build build --target fuzz_seeds && build/fuzz/fuzz_seeds tests/fuzz/corpus
// The seeds are the small files the tests make: frames as the scanner sends
// them, the shipped map, saved configurations, packages of the package
// writer, hand-built BMP files and libjpeg's JPEG files, first-generation
// dialogues built with the identity writers and firmware files of the
// firmware writer, second-generation answers recorded from scanner-sim
// (Get calls, identification, the engine's operations, batch uploads,
// Upgrav's upgrade runs), first-generation .conf files that Scanvira saved
// from scanner-sim's configurations, programming sheets of the sheet
// writers, the engine's and the tools' own small files, access-right
// databases made with SQLite, .conf files for plenzo's value pass (read from
// scanner-sim, new from the build's default images, and set through the
// engine's exports), and the script tools' inputs: packages, identity blocks
// read from scanner-sim and script files.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "connection.h"
#include "device_id_record.h"
#include "firmware_file.h"
#include "fuzz_support.h"
#include "gen2_calls.h"
#include "gen2_flows.h"
#include "image_fixtures.h"
#include "package_writer.h"
#include "platform/dynlib.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/api_decode.h"
#include "protocol/frame_codec.h"
#include "scan/comm_ini.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/text_params.h"
#include "scan/transfer.h"
#include "scanvira/boot_upgrade.h"
#include "sheets/dm_sheet.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_generator.h"
#include "sheets/sheet_options.h"
#include "sim_process.h"
#include "sysinf_block.h"
#include "upgrav/upgrav.h"
#include "upgrav_run_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

std::string g_root;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = fs::path(g_root) / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes frame(uint8_t cmd, uint8_t sub, uint8_t sub2, uint8_t pad, const Bytes& data) {
  return kv::proto::encode_frame(kv::proto::FrameHead{cmd, sub, sub2, pad}, data);
}

// A frame with a CRC-16 over header and data (pad 0x10).
Bytes crc_frame(uint8_t pad, const Bytes& data) {
  Bytes inner = {0x17, 0x00, 0x00, pad, 0x00, static_cast<uint8_t>(data.size())};
  inner.insert(inner.end(), data.begin(), data.end());
  const uint16_t crc = kv::proto::crc16(inner.data(), inner.size());
  inner.push_back(static_cast<uint8_t>(crc >> 8));
  inner.push_back(static_cast<uint8_t>(crc));
  Bytes w = {0x7E};
  uint8_t tmp[2];
  for (uint8_t b : inner) w.insert(w.end(), tmp, tmp + kv::proto::stuff_byte(b, tmp));
  w.push_back(0x7E);
  return w;
}

// The receive parser's input: the mode byte, then the stream cut into blocks.
Bytes blocks(uint8_t modes, const Bytes& stream, size_t cut) {
  Bytes out = {modes};
  for (size_t at = 0; at < stream.size(); at += cut) {
    const size_t n = std::min(cut, stream.size() - at);
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
  }
  return out;
}

void receive_parser() {
  const Bytes text = {'A', 'B', 'C', 0x0D, 0x0A};
  const Bytes mixed = cat({frame(0x17, 0x00, 0x00, 0x04, {0x01, 0x02}), text,
                           frame(0x14, 0x00, 0x00, 0x00, {'1', '2', '3', 0x0D, 0x0A}),
                           frame(0x0E, 0x00, 0x05, 0x00, {'E', 'R', 'R'}), frame(0x0F, 0x00, 0x00, 0x00, {}),
                           {0x5C, 0x00, 0x41}, crc_frame(0x14, {0x41, 0x42})});
  Bytes broken = frame(0x17, 0x00, 0x00, 0x04, {0x7E, 0x5C, 0x06});
  broken[broken.size() - 2] ^= 0x01;
  const Bytes batch = cat({{0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E},
                           {'R', '1', 0x0D, 'R', '2', 0x0D},
                           frame(0x0F, 0x00, 0x00, 0x00, {}),
                           {0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E}});
  // An image announced, then sent in two packets: 8 bytes the scanner keeps,
  // the 32-bit length, the picture bytes.
  Bytes first = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 20};
  for (int i = 0; i < 10; ++i) first.push_back(static_cast<uint8_t>(i));
  const Bytes rest = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const Bytes image = cat({frame(0x0F, 0x1A, 0x00, 0x00, {}), frame(0x0F, 0x1A, 0x02, 0x20, first),
                           frame(0x0F, 0x1A, 0x02, 0x00, rest)});
  for (const char* target : {"receive_parser_tool", "receive_parser_scan"}) {
    put(target, "frames_and_text", blocks(0x00, mixed, 64));
    put(target, "frames_split_small", blocks(0x00, mixed, 3));
    put(target, "bad_check", blocks(0x00, cat({broken, text}), 7));
    put(target, "batch", blocks(0x02, batch, 16));
    put(target, "tunnel", blocks(0x01, cat({text, mixed}), 64));
    put(target, "notify_and_get", blocks(0x0C, cat({text, text, mixed}), 5));
    put(target, "small_decode_buffer", blocks(0x10, cat({text, text, text, text, text}), 9));
    put(target, "image_capture", blocks(0x60, image, 11));
  }
}

void config_map() {
  put("config_map", "param.map", read(KV_PARAM_MAP));
  const std::string stored = (fs::temp_directory_path() / "kv_seed_param.mmap").string();
  if (!kv::scan::WriteStoredMap(KV_PARAM_MAP, stored)) std::exit(1);
  put("config_map", "param.mmap", read(stored));
  fs::remove(stored);
  const std::string small =
      "0,0,Reserved0\n0,8,TriggerMode\n0,2,eAimerAutoOn\n"
      "// [CELL]\n"
      "ID_OPRA_MODE,Trigger Mode,COMBOX,Trigger|Auto|Level,TriggerMode,0900|0901|0902\n"
      "ID_OPRA_AIMER,Aimer,COMBOX,Off|On|Auto,eAimerAutoOn\n"
      "#PAGECOPY#,ID_OPRA_MODE,ID_OPRA_AIMER,2\n"
      "// [TAB]\nTAB_OPRA,Trigger,ID_OPRA_MODE,ID_OPRA_AIMER,end\n"
      "// [TREE-2D]\nReading,none,1\nTrigger,TAB_OPRA,0\n"
      "// [OFFSET_2D]\n0,16,17\n"
      "// [HOST_AD]\nNone\nRS-232\n"
      "// [Version]\nV_A334,1.00.05,ZEVO_2D_A334.bin,TREE-2D,OFFSET_2D,HOST_AD,A3.05\n"
      "V_A334_ABOVE,1.0 above,ZEVO_2D_A334.bin,TREE-2D,OFFSET_2D,HOST_AD\n"
      "// [Moduel]\nKESTRAVON A334,A334,V_A334,V_A334_ABOVE,end\n"
      "// [CUSTOM]\nZEVO,KESTRAVON A334\nKestravon Dravelkit\nKestravon 2D Scanners\nConfiguration Utility\n"
      "// [FullList]\nKestravon,KESTRAVON A334,end\n"
      "// [BARCODE]\nCode 39,1\n"
      "// [WFDEFAULT]\n0,0,0\n";
  {
    std::ofstream("small.map", std::ios::binary) << small;
    kv::scan::ResetEngineState();
    if (kv::scan::LoadConfigMap(u"small.map") != 0 || !kv::scan::RefusedMapLines().empty()) {
      std::fprintf(stderr, "the small map does not load cleanly\n");
      std::exit(1);
    }
  }
  put("config_map", "small.map", Bytes(small.begin(), small.end()));
}

void conf_file() {
  kv::scan::ResetEngineState();
  // A copy: loading a plain map writes its stored form beside it.
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (kv::scan::LoadConfigMap(u"param.map") != 0) std::exit(1);
  struct Model {
    const char* module;
    const char* version;
  } models[] = {{"ZEVO KESTRAVON A334", "1.00.05"}, {"ZEVO KESTRAVON A334BT", "3.00"},
                {"ZEVO KESTRAVON A314", "2.00.01"}};
  const std::string path = (fs::temp_directory_path() / "kv_seed.conf").string();
  int k = 0;
  for (const Model& m : models) {
    kv::scan::ScopedLibraryState state;  // zero images, each model its own
    if (kv::scan::SelectConfiguration(m.module, nullptr, m.version, nullptr) != 0) std::exit(1);
    for (size_t i = 0; i < 64; ++i) kv::scan::parameter_image()[i] = static_cast<uint8_t>(i * 7);
    if (SaveConfigFileAs(kv::text::from_utf8(path).c_str()) != 0) std::exit(1);
    put("conf_file", "model" + std::to_string(++k) + ".conf", read(path));
  }
  fs::remove(path);
}

void firmware_package() {
  kv::test::PackageRecipe plain;
  plain.info_data_size = 1936;
  put("firmware_package", "info_only.pkg", kv::test::build_package(plain));
  kv::test::PackageRecipe with_config = plain;
  with_config.config.assign(1792, 0x5A);
  with_config.payload_size = 256;
  with_config.info_flag = 1;
  put("firmware_package", "config_and_payload.pkg", kv::test::build_package(with_config));
  kv::test::PackageRecipe no_info;
  no_info.info_section = false;
  no_info.config.assign(64, 0x11);
  put("firmware_package", "no_info.pkg", kv::test::build_package(no_info));
  kv::test::PackageRecipe short_info = plain;
  short_info.info_data_size = 100;  // too short for the version block
  put("firmware_package", "short_info.pkg", kv::test::build_package(short_info));
}

void terminal_image() {
  namespace img = kv::test::image;
  auto with_head = [](uint8_t how, int w, int h, const Bytes& file) {
    Bytes out = {how, static_cast<uint8_t>(w), static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  const auto gradient = [](int x, int y) {
    return img::Bgr{static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 30), static_cast<uint8_t>(x * y)};
  };
  const auto index = [](int x, int y) { return static_cast<uint8_t>(x + 3 * y); };
  put("terminal_image", "bmp24_scaled", with_head(0x00, 6, 4, img::make_bmp24(5, 3, gradient)));
  put("terminal_image", "bmp24_top_down_same", with_head(0x02, 0, 0, img::make_bmp24(4, 4, gradient, true)));
  put("terminal_image", "bmp8_same", with_head(0x02, 0, 0, img::make_bmp8(5, 3, index)));
  put("terminal_image", "bmp8_scaled", with_head(0x00, 9, 7, img::make_bmp8(4, 3, index)));
  put("terminal_image", "bmp8_short_palette", with_head(0x00, 3, 3, img::make_bmp8(4, 2, index, false, 16)));
  put("terminal_image", "jpeg_colour", with_head(0x01, 8, 8, img::make_jpeg(12, 9, gradient)));
  put("terminal_image", "jpeg_gray_small_out", with_head(0x05, 40, 40, img::make_jpeg(8, 8, gradient, true)));
  put("terminal_image", "jpeg_progressive", with_head(0x01, 5, 5, img::make_jpeg(9, 6, gradient, false, 75, true)));
  // Found with the fuzz target: a small file announcing 21000 x 65000 pixels.
  Bytes huge = img::make_jpeg(12, 9, gradient);
  for (size_t i = 0; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      const uint8_t size[4] = {65000 >> 8, 65000 & 0xFF, 21000 >> 8, 21000 & 0xFF};
      std::copy(size, size + 4, huge.begin() + static_cast<long>(i + 5));
      break;
    }
  put("terminal_image", "jpeg_announces_21000x65000", with_head(0x01, 8, 8, huge));
}

void upgrav_frames() {
  auto with_mode = [](uint8_t mode, const Bytes& wire) {
    Bytes out = {mode};
    out.insert(out.end(), wire.begin(), wire.end());
    return out;
  };
  // Get ID reply: items {0, id, 0, length} followed by the text.
  Bytes items;
  const char* texts[4] = {"ZEVO", "KESTRAVON A334", "", "1-2.07-2.01"};
  for (uint8_t id = 0; id < 4; ++id) {
    const std::string t = texts[id];
    items.insert(items.end(), {0, id, 0, static_cast<uint8_t>(t.size())});
    items.insert(items.end(), t.begin(), t.end());
  }
  put("upgrav_frames", "get_id", with_mode(0, cat({{0x00, 0x41}, frame(0x17, 0x00, 0x01, 0x00, items)})));
  put("upgrav_frames", "ack", with_mode(1, frame(0x0F, 0x00, 0x00, 0x00, {})));
  put("upgrav_frames", "nak", with_mode(1, cat({frame(0x17, 0x00, 0x02, 0x00, {1}), frame(0x0E, 0x00, 0x07, 0x00, {})})));
  put("upgrav_frames", "frames", with_mode(2, cat({frame(0x17, 0x05, 0x01, 0x00, {0x7E, 0x5C, 0x00, 0x10}),
                                                   frame(0x0F, 0x00, 0x00, 0x00, {}), {0x7E, 0x7E},
                                                   frame(0x17, 0x00, 0x00, 0x00, Bytes(300, 0x33))})));
}


// ---------------------------------------------------------------- first generation
// Scripts of the fake serial layer (fake_serial.h): chunks, an empty chunk
// echoing a write.
struct Script {
  Bytes bytes;
  explicit Script(std::initializer_list<uint8_t> head) : bytes(head) {}
  Script& chunk(const Bytes& b) {
    kv::fuzz::append_chunk(bytes, b);
    return *this;
  }
  Script& chunk(const std::string& t) { return chunk(Bytes(t.begin(), t.end())); }
  Script& echoes(size_t n) {
    for (size_t i = 0; i < n; ++i) bytes.push_back(0);
    return *this;
  }
  // A typed boot-loader command (each character echoed), then the output
  // that follows its "\r".
  Script& boot(const std::string& command, const std::string& output) { return echoes(command.size()).chunk(output); }
};

const std::string kPrompt = "\r\nBoot>";

// A named block's reply: length, data and the data's 16-bit sum, high bytes first.
Bytes block_reply(const Bytes& data) {
  uint16_t sum = 0;
  for (uint8_t b : data) sum = static_cast<uint16_t>(sum + b);
  Bytes out = {static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(static_cast<uint8_t>(sum >> 8));
  out.push_back(static_cast<uint8_t>(sum));
  return out;
}

// A block read: the eight header echoes, the reply after the last one.
Script& read_block(Script& s, const Bytes& data) { return s.echoes(7).chunk(cat({{0x00}, block_reply(data)})); }

Bytes sysinf(const char* hardware, const char* host, const char* firmware) {
  Bytes block(kv::kSysInfBlockSize);
  if (!kv::WriteSysInfBlock(block.data(), hardware, host, firmware, "ABEQ7MG")) std::exit(1);
  return block;
}

Bytes device_id(bool newer) {
  const Bytes r = kv::WriteDeviceIdRecord({"ZEVO", "KESTRAVON F384", "", "F384-TEST"}, "ABEQ7MG", newer);
  if (r.empty()) std::exit(1);
  return r;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

void scanvira_replies() {
  const char* t = "scanvira_replies";
  const Bytes id = sysinf("ZEVO", "KESTRAVON F384", "2.00");
  Script s0({0, 1});
  put(t, "read_sysinf", read_block(s0, id).bytes);
  put(t, "write_block", Script({1, 1}).echoes(8).chunk(block_reply(Bytes(16, 0x33))).bytes);
  put(t, "dftmas", Script({1, 0}).echoes(8).chunk(block_reply({})).bytes);
  put(t, "write_block_ack", Script({2, 4}).echoes(8).chunk(Bytes{0x06}).bytes);
  put(t, "write_block_ack_bytewise", Script({2, 0x84}).echoes(8).chunk(Bytes{0x06}).bytes);
  put(t, "simple_frame", Script({3, 2}).chunk(frame(0x17, 0x00, 0x00, 0x00, {'F', '3', 0x7E, 0x5C, 0x00})).bytes);
  put(t, "simple_ack", Script({4, 0}).chunk(frame(0x0F, 0x00, 0x00, 0x00, {})).bytes);
  put(t, "boot_ver", Script({5, 0}).boot("ver", "\r\nQUORVANEX Boot 2.0" + kPrompt).bytes);
  put(t, "boot_address", Script({5, 1}).boot("address", "08005000080050000000080008004000" + kPrompt).bytes);
  put(t, "boot_whoru_older", Script({5, 3}).boot("whoru", text_of(device_id(false)) + kPrompt).bytes);
  put(t, "boot_whoru_newer", Script({5, 0x83}).boot("whoru", text_of(device_id(true)) + kPrompt).bytes);
  put(t, "boot_erase", Script({5, 4}).boot("erase 8000 10", "....^_^" + kPrompt).bytes);
  put(t, "xmodem_crc", Script({6, 1}).chunk("C").chunk(Bytes{0x06}).chunk(Bytes{0x06}).bytes);
  put(t, "xmodem_sum", Script({6, 0}).chunk(Bytes{0x15}).chunk(Bytes{0x06}).bytes);
  Script xm({6, 2});
  xm.chunk(Bytes{0x15}).chunk(Bytes{0x15});
  for (int i = 0; i < 16; ++i) xm.chunk(Bytes{0x06});
  put(t, "xmodem_header_file_nak", xm.bytes);
  Script s7({7, 0});
  put(t, "read_sysinf_identity", read_block(s7, sysinf("F999", "USB", "1.00")).bytes);
}

void scanvira_flows() {
  const char* t = "scanvira_flows";
  Script search({0, 0});
  put(t, "search_identity", read_block(search, sysinf("ZEVO", "KESTRAVON F384", "2.00")).bytes);
  const Bytes model = {0, 1, 0, 0, 0, 14, 'K', 'E', 'S', 'T', 'R', 'A', 'V', 'O', 'N', ' ', 'F', '3', '8', '4'};
  put(t, "host_link",
      Script({4, 0}).chunk(frame(0x17, 0x00, 0x01, 0x00, model)).chunk(frame(0x0F, 0x00, 0x00, 0x00, {})).bytes);
  put(t, "search_boot_prompt", Script({0, 1}).chunk(kPrompt).bytes);
  Bytes image(2048);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 7);
  const Bytes id = sysinf("ZEVO", "KESTRAVON F384", "2.00");
  Script up({1, 0});
  read_block(up, id);
  read_block(up, image);
  read_block(up, Bytes(2048, 0xFF));
  read_block(up, image);
  put(t, "upload", up.bytes);
  Script down({2, 0});
  read_block(down, id);
  read_block(down, image);
  down.echoes(8).chunk(Bytes{0x06}).echoes(8).chunk(Bytes{0x06});
  put(t, "download", down.bytes);
  // The older loader (no "QUORVANEX" in "ver"): upload at 2000, erase units
  // of 1000, parameters at 70000; 22000 bytes of image in 128-byte blocks.
  // The getid code comes from the tick count: each character is echoed.
  Script boot({3, 0});
  boot.chunk(kPrompt).boot("ver", "\r\nBoot 1.0" + kPrompt).boot("whoru", text_of(device_id(false)) + kPrompt);
  boot.boot("C1234#567", kPrompt).boot("erase 2000 6", "......^_^" + kPrompt);
  boot.boot("erase 70000 1", "^_^" + kPrompt).echoes(std::string("upload 2000").size()).chunk(Bytes{0x15});
  for (int i = 0; i < 172; ++i) boot.chunk(Bytes{0x06});
  boot.chunk(Bytes{0x04}).chunk(kPrompt).echoes(std::string("go 5000").size());
  put(t, "boot_upgrade", boot.bytes);
}

// ---------------------------------------------------------------- second generation
// The steps of the scripted scanner (scripted_scanner.h) for what scanner-sim
// logged: every transmission of the host is a step, answered with the raw
// wire bytes the simulator sent until the next one.
Bytes steps_from_log(const std::vector<kv::test::LoggedFrame>& log) {
  Bytes steps, answer;
  bool asked = false;
  auto close_answer = [&] {
    if (!asked) return;
    steps.push_back(2);
    kv::fuzz::append_chunk(steps, answer);
    answer.clear();
  };
  for (const kv::test::LoggedFrame& f : log) {
    if (f.from_host) {
      close_answer();
      asked = true;
    } else {
      answer.insert(answer.end(), f.bytes.begin(), f.bytes.end());
    }
  }
  close_answer();
  return steps;
}

// scanner-sim playing the A334 of the transfer tests.
const std::vector<std::string> kSimA334 = {"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware",
                                           "KV2-1.00-1.00.05"};

// Each Get call of gen2_calls.h against scanner-sim: every frame the library
// sent is a step's request, and what the simulator sent until the next one
// is that step's raw answer.
void gen2_replies() {
  kv::clock::set_scale(10);
  kv::test::SimProcess sim;
  const std::string port = sim.port_name() + ":115200";
  const HConnect h = SearchCOMA(port.c_str());
  if (h == KV_INVALID_HCONNECT) std::exit(1);
  const kv::proto::ConnectionSlot* slot = kv::proto::slot_at_handle(h);
  const uint8_t model = static_cast<uint8_t>(slot ? slot->nModel.load() : 0);
  Bytes all = {model};
  for (size_t i = 0; i < kv::fuzz::kGen2CallCount; ++i) {
    // Internal blocks: block 1 from 0 (mask 0); symbologies: ids 2345 and 1.
    const uint8_t mask = i == 37 ? 0x80 : i == 15 ? 0xC1 : 0x00;
    sim.clear_log();
    kv::fuzz::kGen2Calls[i](h, kv::fuzz::gen2_mask(mask));
    const Bytes step = cat({{static_cast<uint8_t>(i), mask}, steps_from_log(sim.frames())});
    put("gen2_replies_scan", "get_" + std::to_string(i), cat({{model}, step}));
    all.insert(all.end(), step.begin(), step.end());
  }
  Disconnect(h);
  kv::clock::set_scale(1);
  put("gen2_replies_scan", "all_gets", all);
  for (const auto& e : fs::directory_iterator(fs::path(g_root) / "gen2_replies_scan"))
    put("gen2_replies_tool", e.path().filename().string(), read(e.path().string()));
}

// Identification as a new connection makes it after the wake-up byte (which
// the target does not send), against scanner-sim playing a wired, a
// Bluetooth and a presentation model.
void identify_device() {
  kv::clock::set_scale(10);
  const std::pair<const char*, const char*> models[] = {
      {"a334", "KESTRAVON A334"}, {"f814bt", "KESTRAVON F814BT"}, {"se914", "KESTRAVON SE914"}};
  for (const auto& [name, id] : models) {
    kv::test::SimProcess sim({"--vendor", "ZEVO", "--id", id});
    sim.clear_log();
    const HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
    if (h == KV_INVALID_HCONNECT) std::exit(1);
    std::vector<kv::test::LoggedFrame> log = sim.frames();
    std::erase_if(log, [](const kv::test::LoggedFrame& f) { return f.from_host && !f.framed; });
    const Bytes steps = steps_from_log(log);
    Disconnect(h);
    for (const char* build : {"identify_device_scan", "identify_device_tool"}) put(build, name, steps);
  }
  // Found with the fuzz target: a Get ID reply without data.
  for (const char* build : {"identify_device_scan", "identify_device_tool"}) put(build, "reply_without_text", {0, 0});
  kv::clock::set_scale(1);
}

// The engine's operations of gen2_flows.h against scanner-sim on the global
// connection, from a fresh library state each.
void gen2_flows() {
  kv::clock::set_scale(10);
  kv::scan::ResetEngineState();
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::exit(1);
  const std::pair<const char*, Bytes> ops[] = {
      {"check", {0, 0}}, {"upload", {1, 0}}, {"download_a334", {2, 0}}, {"download_a314", {2, 0x82}},
      {"write_and_beep", {3, 0}}};
  for (const auto& [name, head] : ops) {
    kv::scan::ScopedLibraryState state;
    kv::test::SimProcess sim(kSimA334);
    const HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
    if (h == KV_INVALID_HCONNECT) std::exit(1);
    kv::scan::g_plain.connection = h;
    kv::scan::g_plain.ready = 0;
    kv::scan::g_plain.worker_result = 0;
    sim.clear_log();
    kv::fuzz::run_gen2_flow(head[0], head[1]);
    if (kv::scan::g_plain.worker_result != 0) std::fprintf(stderr, "gen2_flows %s: result %d\n", name,
                                                           kv::scan::g_plain.worker_result.load());
    put("gen2_flows", name, cat({head, steps_from_log(sim.frames())}));
    if (kv::scan::g_plain.connection == h) Disconnect(h);
    kv::scan::g_plain.connection = 0;
  }
  kv::clock::set_scale(1);
}

// Batch uploads from scanner-sim: the head frame as the start's answer, then
// each run of bytes the simulator sent as a step of the stream.
void batch_upload() {
  kv::clock::set_scale(10);
  struct Upload {
    const char* name;
    std::vector<std::string> records;
    bool end_frame;
  } uploads[] = {{"three_records", {"30 31 32 0D 0A", "7E 5C 00 FF 41", "42 43 44 45 46 47 48 49"}, true},
                 {"no_end_frame", {"31 32 33", "34 35"}, false}};
  static std::atomic<bool> ended{false};
  for (const Upload& u : uploads) {
    kv::test::SimProcess sim;
    const HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
    if (h == KV_INVALID_HCONNECT) std::exit(1);
    for (const std::string& r : u.records) sim.command("batch add " + r);
    sim.command("batch gap 30");
    if (!u.end_frame) sim.command("batch end off");
    sim.clear_log();
    ended = false;
    const auto on_chunk = [](HConnect, uint8_t* data, uint32_t, uint32_t) {
      if (!data) ended = true;
    };
    if (BatchTransmitData(h, nullptr, 0, on_chunk) != 0) std::exit(1);
    while (!ended) kv::clock::sleep(20);
    Bytes seed = {3};
    bool asked = false, answered = false;
    for (const kv::test::LoggedFrame& f : sim.frames()) {
      if (f.from_host) {
        asked = true;
      } else if (asked && !answered) {
        seed.push_back(2);
        kv::fuzz::append_chunk(seed, f.bytes);
        answered = true;
      } else if (answered) {
        seed.push_back(10);  // 80 ms, past the notify's 50 ms gap
        kv::fuzz::append_chunk(seed, f.bytes);
      }
    }
    Disconnect(h);
    for (const char* build : {"batch_upload_scan", "batch_upload_tool"}) put(build, u.name, seed);
  }
  // The scanner refuses the start.
  for (const char* build : {"batch_upload_scan", "batch_upload_tool"}) put(build, "refused", {3, 1, 1, 5});
  kv::clock::set_scale(1);
}

// Upgrav's run (start_upgrade) against scanner-sim playing the A334 of the
// upgrade tests, for each file of upgrav_run_files.h and a few ways of the
// simulator: every write of Upgrav that the simulator answered is a step, and
// what it sent until Upgrav's next write is that step's chunk. Writes left
// unanswered join the next (a YMODEM packet reaches the simulator in several
// reads). The clock runs as the simulator's: the upgrade's waits are
// timed to its answers.
void upgrav_run() {
  struct Run {
    const char* name;
    uint8_t kind;
    std::vector<std::string> sim;
  } runs[] = {{"package", 0, {}},
              {"package_no_os_check", 1, {}},
              {"script_4k_blocks", 2, {"upgrade accept 4"}},
              {"other_1k_blocks", 3, {"upgrade accept none"}},
              {"firmware_step", 0, {"id firmware 1-2.07-1.90"}},
              {"other_model", 0, {"id model KESTRAVON A314"}},
              {"subcommand_refused", 2, {"upgrade subcmd nak 33"}},
              {"block_refused", 1, {"upgrade fault nak-block 1 times 2"}},
              {"final_refused", 3, {"upgrade final nak 49"}}};
  for (const Run& run : runs) {
    kv::test::SimProcess sim({}, 5);
    setcom(5);
    for (const std::string& line : {std::string("id vendor ZEVO"), std::string("id model KESTRAVON A334"),
                                    std::string("id firmware 1-2.07-2.01")})
      if (!sim.command(line)) std::exit(1);
    for (const std::string& line : run.sim)
      if (!sim.command(line)) std::exit(1);
    const kv::fuzz::UpgravFile file = kv::fuzz::upgrav_run_file(run.kind);
    std::ofstream(file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    sim.clear_log();
    const int r = start_upgrade(file.name.c_str());
    std::fprintf(stderr, "upgrav_run %s: result %d\n", run.name, r);
    Bytes script = {run.kind}, answer;
    bool asked = false;
    for (const kv::test::LoggedFrame& f : sim.frames()) {
      if (!f.from_host) {
        if (asked) answer.insert(answer.end(), f.bytes.begin(), f.bytes.end());
        continue;
      }
      if (!answer.empty()) kv::fuzz::append_chunk(script, answer);
      answer.clear();
      asked = true;
    }
    if (!answer.empty()) kv::fuzz::append_chunk(script, answer);
    put("upgrav_run", run.name, script);
    fs::remove(file.name);
  }
}

// First-generation .conf files as Scanvira (libscanvira.so, beside libscan's
// engine linked here) saves them after reading the configuration of
// scanner-sim playing first-generation scanners, and a second-generation file
// its model check refuses.
void scanvira_conf_file() {
  const char* t = "scanvira_conf_file";
  void* lib = kv::dynlib::load("scanvira.dll", kv::dynlib::program_dir());
  if (!lib) std::exit(1);
  const auto bound = [lib](const char* name) {
    void* f = kv::dynlib::symbol(lib, name);
    if (!f) std::exit(1);
    return f;
  };
  using Text = int32_t (*)(const char16_t*);
  using Call = int (*)();
  const auto init = reinterpret_cast<Text>(bound("InitDLLConfig"));
  const auto save = reinterpret_cast<Text>(bound("SaveConfigFileAs"));
  const auto search = reinterpret_cast<int (*)(const char16_t*, int)>(bound("SearchComPort"));
  const auto connected = reinterpret_cast<Call>(bound("IsConneted"));
  const auto error = reinterpret_cast<Call>(bound("GetError"));
  const auto upload = reinterpret_cast<Call>(bound("UploadConfig"));
  const auto progress = reinterpret_cast<Call>(bound("GetUploadProgress"));
  const auto leave = reinterpret_cast<Call>(bound("ExitHostLinkMode"));
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (init(u"param.map") != 0) std::exit(1);
  kv::clock::set_scale(4);
  const std::pair<const char*, std::vector<std::string>> scanners[] = {
      {"f384.conf", {"--first-gen"}},
      {"f314.conf", {"--first-gen", "--gen1-host", "KESTRAVON F314", "--gen1-firmware", "1.04"}},
      {"f344_old_board.conf", {"--first-gen", "--gen1-hardware", "ZEVO KESTRAVON F344", "--gen1-host", "F344"}}};
  // Waits until `done` or an error; false on the error or after two minutes.
  const auto wait = [&](const auto& done) {
    const uint64_t until = kv::clock::now_ms() + 120000;
    while (!done()) {
      if (error() != 0 || kv::clock::now_ms() > until) return false;
      kv::clock::sleep(20);
    }
    return true;
  };
  for (const auto& [name, args] : scanners) {
    kv::test::SimProcess sim(args, 4);
    if (search(kv::text::from_utf8(sim.port_name()).c_str(), 0) != 0 || !wait([&] { return connected() == 1; }) ||
        upload() != 0 || !wait([&] { return progress() == kv::scan::kProgressFinished; }) ||
        save(kv::text::from_utf8(name).c_str()) != 0) {
      std::fprintf(stderr, "scanvira_conf_file %s: error %d\n", name, error());
      std::exit(1);
    }
    leave();
    put(t, name, read(name));
    fs::remove(name);
  }
  kv::clock::set_scale(1);
  put(t, "second_generation.conf", read((fs::path(g_root) / "conf_file" / "model1.conf").string()));
}

// .conf files for plenzo's value pass over each library's engine. scan's:
// what Save writes after the configuration was read from scanner-sim, new
// configurations from the build's default images, and one carrying text
// records, the Bluetooth name and PIN, a user-defined suffix, a rule list and
// batch rules (the bytes of the rule codec's seeds), all set through the
// engine's exports. Scanvira's: the files it saved from scanner-sim's
// first-generation configurations (scanvira_conf_file) and its new
// configurations.
void setting_values() {
  const char* t = "setting_values_scan";
  kv::scan::ResetEngineState();
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (InitDLLConfig(u"param.map") != 0) std::exit(1);
  const std::string path = (fs::temp_directory_path() / "kv_seed_values.conf").string();
  const std::u16string wide = kv::text::from_utf8(path);
  const auto saved = [&](const char* target, const std::string& name, int32_t (*save_as)(const char16_t*)) {
    if (save_as(wide.c_str()) != 0) {
      std::fprintf(stderr, "%s %s: not saved\n", target, name.c_str());
      std::exit(1);
    }
    put(target, name, read(path));
  };
  {
    kv::scan::ScopedLibraryState state;
    kv::clock::set_scale(10);
    kv::test::SimProcess sim(kSimA334);
    const HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
    if (h == KV_INVALID_HCONNECT) std::exit(1);
    kv::scan::g_plain.connection = h;
    kv::scan::g_plain.ready = 0;
    kv::scan::g_plain.worker_result = 0;
    kv::fuzz::run_gen2_flow(1, 0);
    if (kv::scan::g_plain.worker_result != 0) std::exit(1);
    saved(t, "read_from_a334.conf", SaveConfigFileAs);
    if (kv::scan::g_plain.connection == h) Disconnect(h);
    kv::scan::g_plain.connection = 0;
    kv::clock::set_scale(1);
  }
  const std::u16string bin = kv::text::from_utf8(kv::dynlib::program_dir() + "/bin");
  const std::pair<const char16_t*, const char16_t*> models[] = {
      {u"KESTRAVON A334", u"1.00.05"}, {u"KESTRAVON A334BT", u"3.00"}, {u"KESTRAVON A314", u"2.00.01"}};
  for (const auto& [model, revision] : models) {
    kv::scan::ScopedLibraryState state;
    if (NewConfig(u"ZEVO", model, revision, bin.c_str()) != 0) std::exit(1);
    std::string name = "new_" + kv::text::to_utf8(model).substr(10) + ".conf";
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    saved(t, name, SaveConfigFileAs);
  }
  {
    kv::scan::ScopedLibraryState state;
    if (NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", bin.c_str()) != 0) std::exit(1);
    const auto record = [](const char16_t* key, const Bytes& bytes) {
      Bytes r = cat({{static_cast<uint8_t>(bytes.size())}, bytes});
      r.resize(16, 0xFF);
      put_chars(key, r.data(), 16);
    };
    record(u"Preamble", {'<', 0x02, 'A'});
    record(u"Postamble", {0x0D, 0x0A});
    record(u"SerialTriggerOn", {0x16, 'T', 0x0D});
    record(u"eFixNGMsg", {'N', 'G', 0x00});
    put_eBTDevName("Kestravon Scanner 1");
    put_eBTPINCode(reinterpret_cast<const uint8_t*>("12345678"));
    put_eKBRecordSuffix(5);
    put_eRecordSuffixUsrDefValue(0x1B);
    const std::string rules = KV_SOURCE_DIR "/tests/fuzz/corpus/plenzo_rules/";
    const Bytes rule_list = read(rules + "full_rule.bin"), batch = read(rules + "batch.bin");
    put_Ferroquill(rule_list.data(), static_cast<int32_t>(rule_list.size()));
    put_BatchRule(batch.data(), static_cast<int32_t>(batch.size()));
    saved(t, "texts_and_rules_a334.conf", SaveConfigFileAs);
  }

  t = "setting_values_scanvira";
  for (const char* name : {"f314.conf", "f344_old_board.conf", "f384.conf"})
    put(t, name, read((fs::path(g_root) / "scanvira_conf_file" / name).string()));
  void* lib = kv::dynlib::load("scanvira.dll", kv::dynlib::program_dir());
  using New = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*);
  using Save = int32_t (*)(const char16_t*);
  const auto new_config = reinterpret_cast<New>(kv::dynlib::symbol(lib, "NewConfig"));
  const auto save_as = reinterpret_cast<Save>(kv::dynlib::symbol(lib, "SaveConfigFileAs"));
  if (!new_config || !save_as) std::exit(1);
  for (const char* model : {"F314", "F344", "F384"}) {
    const std::u16string module = kv::text::from_utf8(std::string("KESTRAVON ") + model);
    if (new_config(u"ZEVO", module.c_str(), u"1.00", bin.c_str()) != 0) std::exit(1);
    std::string name = std::string("new_") + model + ".conf";
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    saved(t, name, save_as);
  }
  fs::remove(path);
}

// The downloader's inputs behind the byte that picks the reader: script
// packages (the package reader's seeds), and identity blocks as scanner-sim
// fills GetDeviceInfo's fields 1, 2, 4 and 8 for a scanner of each table.
void downloader_inputs() {
  const char* t = "downloader_inputs";
  for (const std::string name : {"demo_1d.scp", "two_and_security_2d.scp", "payload_beyond_end.scp"})
    put(t, "package_" + name, cat({{0}, read(KV_SOURCE_DIR "/tests/fuzz/corpus/scriptpkg_reader/" + name)}));
  kv::clock::set_scale(10);
  const std::pair<const char*, std::vector<std::string>> scanners[] = {
      {"zevo_f814bt", {"--vendor", "ZEVO", "--id", "KESTRAVON F814BT", "--firmware", "2.50"}},
      {"zevo_a334", {"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "2.05"}},
      {"vorn_orv727_3", {"--vendor", "VORN", "--id", "ORV727-3", "--firmware", "3.50"}},
      {"movra_osva6987", {"--vendor", "MOVRA", "--id", "OSVA6987", "--firmware", "2.05"}}};
  for (const auto& [name, args] : scanners) {
    kv::test::SimProcess sim(args);
    const HConnect h = SearchCOMA((sim.port_name() + ":115200").c_str());
    if (h == KV_INVALID_HCONNECT) std::exit(1);
    Bytes block(272, 0);
    if (GetDeviceInfo(h, block.data(), 0x0F) != KV_OK) std::exit(1);
    Disconnect(h);
    put(t, std::string("identity_") + name, cat({{1}, block}));
  }
  kv::clock::set_scale(1);
}

// Script files behind the byte of the packager's target (platform, kind and
// number of adds): the strip seeds and scripts of the interpreter's seeds,
// and one that is over 32 KB once stripped.
void packager_script() {
  const char* t = "packager_script";
  const std::string strip = KV_SOURCE_DIR "/tests/fuzz/corpus/scriptpkg_strip/";
  const std::string script = KV_SOURCE_DIR "/tests/fuzz/corpus/script/";
  put(t, "demo_1d", cat({{0x00}, read(strip + "demo.ds1")}));
  put(t, "open_string_2d_twice", cat({{0x09}, read(strip + "open_string.ds1")}));
  put(t, "v2_marker_2d_ds2", cat({{0x05}, read(strip + "v2_marker.ds2")}));
  put(t, "v2_marker_1d_ds2", cat({{0x04}, read(strip + "v2_marker.ds2")}));
  put(t, "security_1d_twice", cat({{0x0A}, read(script + "builtins")}));
  put(t, "many_jumps_1d_four_times", cat({{0x18}, read(script + "many_jumps")}));
  const Bytes strings = read(script + "long_strings");
  Bytes long_script = {0x01};
  while (long_script.size() < 40000) long_script.insert(long_script.end(), strings.begin(), strings.end());
  put(t, "long_2d", long_script);
}

// Whole firmware files of the product's own writer, each behind the byte
// that chooses the boot loader's way (boot_upgrade_file_fuzz.cpp).
void boot_upgrade_file() {
  const char* t = "boot_upgrade_file";
  kv::FirmwareFileRecipe r;
  r.vendor = "ZEVO";
  r.model = "KESTRAVON F384";
  r.identifier = "F384-TEST";
  r.version = "2.00";
  r.main_image.resize(kv::scanvira::kFirmwareMinBytes - 1024);
  for (size_t i = 0; i < r.main_image.size(); ++i) r.main_image[i] = static_cast<uint8_t>(i * 3);
  // Sections: an upper-case image, an erase alone, a packed one and a
  // lower-case erase (erases carry no data).
  kv::FirmwareFileRecipe sections = r;
  sections.sections = {{'A', 200, 0x08060000, 0}, {'C', 1, 0x08070000, 0x1000}, {'z', 150, 0x00010000, 0x2000},
                       {'c', 1, 0x00030000, 0x800}};
  sections.section_data.assign(350, 0x44);
  const Bytes with_sections = kv::BuildFirmwareFile(sections);
  kv::FirmwareFileRecipe whole = r;
  whole.staged_main = false;
  const Bytes unstaged = kv::BuildFirmwareFile(whole);
  if (with_sections.empty() || unstaged.empty()) std::exit(1);
  put(t, "newer_crc_sections", cat({{0x03}, with_sections}));
  put(t, "addressex_sum_sections", cat({{0x09}, with_sections}));
  put(t, "older_unstaged", cat({{0x00}, unstaged}));
  put(t, "old_board_direct", cat({{0xB1}, unstaged}));
  const std::string script = "; a script package's bytes go as they are\r\n";
  put(t, "script", cat({{0x43}, Bytes(script.begin(), script.end())}));
}

// Programming sheets of the product's own writer for the viewer's shown
// document, and the reader seeds that carry pictures.
const std::vector<std::pair<std::u16string, std::u16string>>* g_sheet_rows = nullptr;
int walk_sheet_rows(kv::sheet::SheetListSink& sink) {
  sink.tab_title(u"Serial Port");
  for (const auto& [caption, value] : *g_sheet_rows) sink.row(caption, value);
  return 0;
}

void docuvio_shown() {
  const char* t = "docuvio_shown";
  for (const char* name : {"pictures.rtf", "jpeg_side.rtf", "table.rtf", "png_chunks.rtf"})
    put(t, name, read(KV_SOURCE_DIR "/tests/fuzz/corpus/docuvio_rtf/" + std::string(name)));
  // Found with the fuzz target: a row indented to the end of the number range.
  const std::string far = "{\\rtf1\\ansi\\trowd\\trleft2147483647\\cellx100\\pard\\intbl a\\cell b\\cell\\row}";
  put(t, "row_edges_far_out.rtf", Bytes(far.begin(), far.end()));
  // And a line spacing at the end of the range, which the layout negates.
  const std::string spacing = "{\\rtf1\\ansi \\sl-2147483648 x\\par}";
  put(t, "line_spacing_far_out.rtf", Bytes(spacing.begin(), spacing.end()));
  const std::vector<std::pair<std::u16string, std::u16string>> rows = {
      {u"Baud Rate", u"9600"}, {u"Data Format", u"8-N-1"}, {u"Flow Control", u"None"}};
  g_sheet_rows = &rows;
  const kv::sheet::SheetListSource source{&walk_sheet_rows, nullptr};
  for (int format : {0, 2}) {
    kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
    kv::sheet::sheet_options().format = format;
    // The payload: one slot of a few bytes.
    Bytes payload(16384, 0);
    const std::string slot = "BAUD9600";
    payload[0] = 1;
    payload[1] = static_cast<uint8_t>(slot.size());
    std::copy(slot.begin(), slot.end(), payload.begin() + 256);
    const auto generator = std::make_unique<kv::sheet::SheetGenerator>();
    kv::sheet::SheetPictures pics{};
    const int got = kv::sheet::is_data_matrix_format(format)
                        ? kv::sheet::build_data_matrix_pictures(*generator, payload.data(), format, &pics)
                        : kv::sheet::build_pdf417_pictures(*generator, payload.data(), &pics);
    const std::string file = (fs::temp_directory_path() / "kv_seed_sheet.rtf").string();
    const int r = got == 1 ? (kv::sheet::is_data_matrix_format(format)
                                  ? kv::sheet::write_data_matrix_sheet(source, pics, file.c_str(),
                                                                       "ZEVO KESTRAVON A334", "1.00.05")
                                  : kv::sheet::write_pdf417_sheet(source, pics, file.c_str(), "ZEVO KESTRAVON A334",
                                                                  "1.00.05"))
                           : 0;
    if (r != kv::sheet::kSheetComplete) std::exit(1);
    put(t, format == 0 ? "sheet_data_matrix.rtf" : "sheet_pdf417.rtf", read(file));
    fs::remove(file);
  }
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
  g_sheet_rows = nullptr;
}

// ---------------------------------------------------------------- small files
void scan_files() {
  const char* t = "scan_files";
  auto with = [](uint8_t which, const Bytes& file) { return cat({{which}, file}); };
  // The serial-settings INI as the engine writes it back.
  const std::string ini = "# serial settings\r\nMODULE=KESTRAVON A334\r\nCOMPORT=3\r\nBPS=9600\r\nDATABIT=8\r\n"
                          "PARITY=0\r\nSTOPBIT=1\r\n// end\r\n";
  std::ofstream("comm.ini", std::ios::binary) << ini;
  char out[kCommParamChars];
  if (!SetEngineCommStateByINI(u"comm.ini", out)) std::exit(1);
  SyncEngineCommStateWithINI(u"comm.ini");
  put(t, "comm_ini", with(0, read("comm.ini")));
  put(t, "comm_ini_as_given", with(0, Bytes(ini.begin(), ini.end())));
  kv::scan::WriteConflictChoice(0x81);
  put(t, "config_ini", with(1, read("ZEVO/config.ini")));
  // A layout table as a selected configuration holds it.
  kv::scan::ResetEngineState();
  fs::copy_file(KV_PARAM_MAP, "param.map", fs::copy_options::overwrite_existing);
  if (kv::scan::LoadConfigMap(u"param.map") != 0) std::exit(1);
  {
    kv::scan::ScopedLibraryState state;  // zero images
    if (kv::scan::SelectConfiguration("ZEVO KESTRAVON A334", nullptr, "1.00.05", nullptr) != 0) std::exit(1);
    const uint8_t* table = kv::scan::parameter_image() + kv::scan::kLayoutOffset;
    put(t, "layout.KBL", with(2, Bytes(table, table + 128)));
  }
  Bytes layout(128);
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<uint8_t>(i < 19 ? i : i == 19 ? 99 : 17);
  put(t, "layout_all_indices.KBL", with(2, layout));
}

void editor_cfg() {
  const Bytes shipped = read(KV_SOURCE_DIR "/editor/app/cfg.ini");
  if (shipped.empty()) std::exit(1);
  put("editor_cfg", "cfg.ini", shipped);
  const std::string oem = "; the OEM build\r\n[global]\r\n  company = VORN  \r\n[Other]\r\nCompany=X\r\n";
  put("editor_cfg", "oem.ini", Bytes(oem.begin(), oem.end()));
}

void access_right() {
  auto db = [](const std::string& name, const std::string& sql) {
    const std::string path = (fs::temp_directory_path() / "kv_seed.db3").string();
    fs::remove(path);
    sqlite3* d = nullptr;
    if (sqlite3_open(path.c_str(), &d) != SQLITE_OK ||
        sqlite3_exec(d,
                     ("create table access_right (model_id text, enable_nulvo text, disable_nulvo_rev_list text);" +
                      sql)
                         .c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      std::exit(1);
    sqlite3_close(d);
    put("access_right", name, read(path));
    fs::remove(path);
  };
  db("rules.db3",
     "insert into access_right values ('A334', '1.00.05', NULL);"
     "insert into access_right values ('L814', 'all', '2.10');"
     "insert into access_right values ('PA20', NULL, 'all');");
  db("empty.db3", "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  g_root = argv[1];
  const fs::path work = fs::temp_directory_path() / "kv_fuzz_seeds";
  fs::create_directories(work);
  g_root = fs::absolute(g_root).string();
  fs::current_path(work);
  ::setenv("XDG_DATA_HOME", work.c_str(), 1);  // the user's data folder is its "ZEVO"
  receive_parser();
  config_map();
  conf_file();
  firmware_package();
  terminal_image();
  upgrav_frames();
  scanvira_replies();
  scanvira_flows();
  scan_files();
  editor_cfg();
  access_right();
  boot_upgrade_file();
  docuvio_shown();
  gen2_replies();
  identify_device();
  gen2_flows();
  batch_upload();
  upgrav_run();
  scanvira_conf_file();
  setting_values();
  downloader_inputs();
  packager_script();
  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
