// Writes the demo payload: a stand-in for the game's program file, laid out
// like a small program (header, code, strings, an address table, zero
// padding between sections) so that packing it exercises literals, short and
// long matches, overlapping runs and the window's far distance alike. It is
// deterministic: the same bytes on every run and every machine.
//   usage: MakeDemoProgram OUTPUT
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds the whole payload in memory, then writes it to the given path in one go. The section
// writers append to one shared buffer in a fixed order: header, code, strings, address table, and
// last a copied stretch. Padding counts from the start of that buffer, not of a section. One
// generator runs through the code, the strings and the table, so a draw added, dropped or moved
// changes the bytes that come after it.
class Bytes {
 public:
  void Put(std::uint8_t byte) { bytes_.push_back(byte); }
  // Lowest byte first, whatever the machine's own order: 0x00030090 goes out as 90 00 03 00.
  void Put32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) Put(static_cast<std::uint8_t>(value >> shift));
  }
  void Put(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  // Adds nothing when the size is already a multiple; boundary must not be zero.
  void AlignTo(std::size_t boundary) {
    while (bytes_.size() % boundary != 0) Put(0);
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& All() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A fixed xorshift generator, so the file never depends on the library.
class Random {
 public:
  // A state of zero would stay zero for good, so the seed must be nonzero; these shifts never turn
  // a nonzero state into zero.
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

 private:
  std::uint32_t state_ = 0x2545F491u;
};

void PutHeader(Bytes& out) {
  out.Put("MZ");
  out.Put32(0x00030090);
  out.Put32(0x00000004);
  out.Put32(0x0000FFFF);
  out.AlignTo(64);
  out.Put("Demo payload of the updater: not a runnable program.\r\n");
  out.AlignTo(256);
  out.Put("PE");
  out.Put(0);
  out.Put(0);
  for (std::uint32_t field : {0x8664u, 3u, 0x5F3A2C10u, 0u, 0u, 0xF0u, 0x22u}) out.Put32(field);
  for (const char* name : {".text", ".rdata", ".data"}) {
    std::string section(name);
    // Zeros fill the name up to eight bytes, so a section entry takes 8 + 8 * 4 = 40 bytes.
    section.resize(8, '\0');
    out.Put(section);
    for (int field = 0; field < 8; ++field) out.Put32(0x1000u * (field + 1));
  }
  out.AlignTo(1024);
}

// Instruction-like byte patterns with random operands: frequent short
// repeats at varying distances, as in compiled code.
void PutCode(Bytes& out, Random& random, std::size_t size) {
  static const std::vector<std::vector<std::uint8_t>> kOpcodes = {{0x55},
                                                                  {0x48, 0x89, 0xE5},
                                                                  {0x48, 0x83, 0xEC},
                                                                  {0xE8},
                                                                  {0x8B, 0x45},
                                                                  {0x89, 0x45},
                                                                  {0x48, 0x8D, 0x0D},
                                                                  {0xC3},
                                                                  {0x0F, 0x1F, 0x44, 0x00, 0x00},
                                                                  {0x31, 0xC0},
                                                                  {0x74},
                                                                  {0x75},
                                                                  {0x48, 0x8B, 0x05},
                                                                  {0xFF, 0x15},
                                                                  {0x90},
                                                                  {0x5D}};
  // Drawing from just 40 values makes the same four operand bytes come back often.
  std::vector<std::uint32_t> targets;
  for (int i = 0; i < 40; ++i) targets.push_back(0x401000u + random.Below(0x8000));
  // size is an end position in the whole buffer, header included: with 24,576 and a header of
  // 1,024 the code gets about 23,552 bytes. The last pattern may run a little past it.
  while (out.Size() < size) {
    const auto& opcode = kOpcodes[random.Below(static_cast<std::uint32_t>(kOpcodes.size()))];
    for (std::uint8_t byte : opcode) out.Put(byte);
    // The pattern's last byte picks the operand: four bytes from targets, one byte, or none. A new
    // pattern that ends in one of these values gets that operand too.
    switch (opcode.back()) {
      case 0xE8:
      case 0x15:
      case 0x0D:
      case 0x05:
        out.Put32(targets[random.Below(static_cast<std::uint32_t>(targets.size()))]);
        break;
      case 0xEC:
      case 0x45:
      case 0x74:
      case 0x75:
        out.Put(static_cast<std::uint8_t>(random.Below(16) * 8));
        break;
      default:
        break;
    }
    if (random.Below(64) == 0) out.AlignTo(16);
  }
  out.AlignTo(512);
}

void PutStrings(Bytes& out, Random& random) {
  static const char* const kTexts[] = {"アップデートを開始します",
                                       "ゲームのフォルダが見つかりません",
                                       "セーブデータを読み込んでいます",
                                       "data\\map%03d.qxm",
                                       "data\\bgm\\track%02d.ogg",
                                       "Failed to open %s",
                                       "Out of memory",
                                       "QX_DATA.QXA",
                                       "SOFTWARE\\Morvane\\LVNRA",
                                       "GameDir",
                                       "luvanela2.exe",
                                       "Version 1.01"};
  for (int i = 0; i < 180; ++i) {
    out.Put(kTexts[random.Below(sizeof kTexts / sizeof kTexts[0])]);
    // Put adds no terminator to a text, so the zero is written here.
    out.Put(0);
  }
  out.AlignTo(512);
}

void PutAddressTable(Bytes& out, Random& random) {
  std::uint32_t address = 0x405000;
  for (int i = 0; i < 1200; ++i) {
    // Steps of 4 to 32 keep the table rising, with neighbours mostly alike in their high bytes.
    address += 4 + 4 * random.Below(8);
    out.Put32(address);
  }
  out.AlignTo(4096);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: MakeDemoProgram OUTPUT\n", stderr);
    return 2;
  }
  Random random;
  Bytes out;
  PutHeader(out);
  PutCode(out, random, 24 * 1024);
  PutStrings(out, random);
  PutAddressTable(out, random);
  // A repeat of 2,048 bytes from exactly 16,384 bytes back: the far distance.
  for (int i = 0; i < 2048; ++i) out.Put(out.All()[out.Size() - 16384]);
  // Adds nothing at the present sizes, as the table ends on a multiple of 4,096 and 2,048 is 4 *
  // 512; it matters once the repeat's length changes.
  out.AlignTo(512);

  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const bool written = std::fwrite(out.All().data(), 1, out.Size(), file) == out.Size();
  // fclose comes first, so the file is closed even after a short write, and a failure to flush the
  // last bytes still gives exit code 1.
  return std::fclose(file) == 0 && written ? 0 : 1;
}
