// Writes the seed corpora of the fuzz targets into <folder>/<target>/ (the
// files kept in tests/fuzz/corpus/ were made by it):
//   cmake --build build --target fuzz_seeds && build/fuzz/fuzz_seeds tests/fuzz/corpus
// The seeds are the small files the tests make: frames as the scanner sends
// them, the shipped map, saved configurations, packages of the package
// writer, hand-built BMP files and libjpeg's JPEG files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "package_writer.h"
#include "platform/text.h"
#include "protocol/frame_codec.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/text_params.h"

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
    kv::scan::ResetImagesForTests();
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
  receive_parser();
  config_map();
  conf_file();
  firmware_package();
  terminal_image();
  upgrav_frames();
  fs::current_path("/");
  fs::remove_all(work);
  return 0;
}
