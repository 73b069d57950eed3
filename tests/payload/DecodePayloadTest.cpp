/*
 * Checks DecodePayload byte for byte against containers built in memory. Decode sends a container
 * through a recording source and sink, so a test sees the output together with the sizes of the
 * writes and of the reads asked for. Expected bytes come from AppendMatch, which replays a match
 * on the plain output, from ReferenceDecode, a second decoder, or from the data given to
 * PackForTest. StreamBuilder collects literals and matches, and Finish turns them into a container
 * with the declared size. Damaged containers go through ExpectDamaged, which wants the exception
 * and its exact text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "payload/DecodePayload.h"
#include "tests/support/RecordingStreams.h"
#include "tests/support/TestContainers.h"

namespace payload::testing {
namespace {

// The size of an output block and also how far back distance 0 reaches; the first read asks for
// twice as much, later ones for this much.
constexpr std::size_t kBlock = 16384;

struct Decoded {
  Bytes data;
  std::vector<std::size_t> blocks;
  // Byte counts asked for, which can exceed what the source still had to give.
  std::vector<std::size_t> reads;
};

Decoded Decode(const Bytes& container) {
  RecordingSource source(container);
  RecordingSink sink;
  DecodePayload(source, sink);
  return {sink.data, sink.blocks, source.requests};
}

// What a match appends, from the output itself: zeros before its first byte.
void AppendMatch(Bytes& out, std::size_t length, std::size_t distance) {
  for (std::size_t i = 0; i < length; ++i) {
    // The size is taken anew for each byte, so a match can copy bytes it has just written. After A
    // B, with length 4 and distance 5, sizes 2, 3 and 4 are below 5 and give zeros, then size 5
    // gives out[0], which is A.
    const std::size_t size = out.size();
    out.push_back(size >= distance ? out[size - distance] : 0);
  }
}

Bytes Counting(std::size_t size, unsigned step) {
  Bytes bytes(size);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: with step 3, index 0 holds
  // 0 and index 256 holds 769 mod 256 = 1. A copy from 256 bytes too far away therefore shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * step + i / 251);
  return bytes;
}

// The sink gets full blocks and at most one shorter final block.
std::vector<std::size_t> ExpectedBlocks(std::size_t declared) {
  // 50000 gives three blocks of 16384 and one of 848; 32768 gives two and no rest; 0 gives an
  // empty list.
  std::vector<std::size_t> blocks(declared / kBlock, kBlock);
  if (declared % kBlock) blocks.push_back(declared % kBlock);
  return blocks;
}

struct HandBuilt {
  std::string name;
  Bytes container;
  Bytes expected;
};

// Each case declares exactly as many bytes as it expects, so nothing is cut and no padding shows.
// Literals must get out before AppendMatch extends it.
std::vector<HandBuilt> HandBuiltCases() {
  std::vector<HandBuilt> cases;
  {
    Bytes text = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};
    cases.push_back({"literals", StreamBuilder().Literals(text).Finish(9), text});
  }
  cases.push_back({"distance 0 at the start reads zeros",
                   StreamBuilder().Literal('A').Match(0, 0).Finish(4),
                   {'A', 0, 0, 0}});
  cases.push_back({"reaching back before the first byte copies zeros",
                   StreamBuilder().Literal('A').Literal('B').Match(1, 5).Finish(6),
                   {'A', 'B', 0, 0, 0, 'A'}});
  cases.push_back({"distance 1 length 128 repeats the last byte",
                   StreamBuilder().Literal('X').Match(15, 1).Finish(129), Bytes(129, 'X')});
  {
    Bytes pairs;
    for (int i = 0; i < 13; ++i) pairs.insert(pairs.end(), {'a', 'b'});
    cases.push_back({"distance 2 repeats a pair",
                     StreamBuilder().Literal('a').Literal('b').Match(12, 2).Finish(26), pairs});
  }
  {
    // Distance 0x123: its low nibble sits in B1's high nibble, the rest in B2.
    Bytes out = Counting(300, 7);
    StreamBuilder builder;
    builder.Literals(out).Match(3, 0x123);
    AppendMatch(out, 6, 0x123);
    cases.push_back({"distance from B2 and the high nibble of B1", builder.Finish(306), out});
  }
  {
    // Distance 0 reaches the byte written 16,384 positions before.
    Bytes out = Counting(kBlock, 3);
    StreamBuilder builder;
    builder.Literals(out).Match(2, 0);
    AppendMatch(out, 5, kBlock);
    cases.push_back({"distance 0 reads 16384 back", builder.Finish(std::uint32_t(out.size())), out});
  }
  {
    // The write index passes 16,383 inside a match, then a source does.
    Bytes out = Counting(16380, 5);
    StreamBuilder builder;
    // The first match fills positions 16380 to 16507 and the second reads from 16308 on, so both
    // cross 16384. The last one, written at 16700, reads from position 316; the total is 16703
    // bytes.
    builder.Literals(out).Match(15, 100).Match(15, 200).Match(14, 4095).Match(0, 0);
    AppendMatch(out, 128, 100);
    AppendMatch(out, 128, 200);
    AppendMatch(out, 64, 4095);
    AppendMatch(out, 3, kBlock);
    cases.push_back({"matches wrap around the window edge", builder.Finish(std::uint32_t(out.size())), out});
  }
  {
    // Short overlapping distances of every size a wide copy could get wrong.
    Bytes out = Counting(40, 11);
    StreamBuilder builder;
    builder.Literals(out);
    for (unsigned distance = 1; distance <= 33; ++distance)
      for (unsigned index : {0u, 9u, 11u, 12u, 15u}) {
        // The indexes give lengths 3, 12, 16, 24 and 128. The 40 literals exceed the largest
        // distance, so no source lies before the first byte.
        builder.Match(index, distance);
        // The builder has already counted the match while out has not, so the difference is the
        // match's length.
        AppendMatch(out, builder.Produced() - out.size(), distance);
      }
    cases.push_back(
        {"overlapping matches of distances 1 to 33", builder.Finish(std::uint32_t(out.size())), out});
  }
  return cases;
}

TEST(DecodePayload, DecodesHandBuiltContainers) {
  for (const auto& c : HandBuiltCases()) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.container);
    EXPECT_EQ(decoded.data, c.expected);
    EXPECT_EQ(decoded.data, ReferenceDecode(c.container));
  }
}

TEST(DecodePayload, LengthIndexesGiveTheTableLengths) {
  const std::size_t lengths[16] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 24, 32, 64, 128};
  for (unsigned index = 0; index < 16; ++index) {
    SCOPED_TRACE(index);
    StreamBuilder builder;
    // Distance 3 after 1, 2, 3 continues that cycle, so a wrong length moves the zero that follows
    // it. For index 0 the 7 declared bytes are 1 2 3 1 2 3 0.
    builder.Literal(1).Literal(2).Literal(3).Match(index, 3);
    ASSERT_EQ(builder.Produced(), 3 + lengths[index]);
    // Declaring more than the match yields shows the padding zeros after it.
    const Decoded decoded = Decode(builder.Finish(std::uint32_t(4 + lengths[index])));
    Bytes expected;
    for (std::size_t i = 0; i < 3 + lengths[index]; ++i) expected.push_back(std::uint8_t(1 + i % 3));
    expected.push_back(0);
    EXPECT_EQ(decoded.data, expected);
  }
}

// A container of literals and long runs that yields at least `produced`
// bytes, declaring `declared` of them.
Bytes RunsContainer(std::size_t produced, std::uint32_t declared) {
  StreamBuilder builder;
  for (unsigned i = 0; builder.Produced() < produced; ++i) {
    builder.Literal(std::uint8_t(i));
    // A run goes in only if it fits, so the total ends at produced exactly. For 1000, seven rounds
    // of 129 make 903 and the last 97 bytes are literals.
    if (builder.Produced() + 128 <= produced) builder.Match(15, 1 + i % 7);
  }
  return builder.Finish(declared);
}

TEST(DecodePayload, YieldsExactlyTheDeclaredSizeInWholeBlocks) {
  for (std::uint32_t declared : {0u, 1u, 1000u, 16383u, 16384u, 16385u, 32768u, 50000u, 65536u}) {
    SCOPED_TRACE(declared);
    const Bytes container = RunsContainer(declared, declared);
    const Decoded decoded = Decode(container);
    EXPECT_EQ(decoded.data, ReferenceDecode(container));
    EXPECT_EQ(decoded.data.size(), declared);
    EXPECT_EQ(decoded.blocks, ExpectedBlocks(declared));
  }
}

TEST(DecodePayload, DropsTheSurplusOfTheLastGroup) {
  // The last group's items run past the declared size, some across a block
  // boundary; the block that reaches past it is cut.
  for (std::uint32_t declared : {0u, 5u, 16380u, 16383u, 16384u, 16385u, 32767u}) {
    SCOPED_TRACE(declared);
    StreamBuilder builder;
    Bytes out = Counting(declared, 13);
    // After these literals, fillers bring the item count to 7 modulo 8, so the match is the
    // group's eighth item. With 5 declared bytes that takes two fillers; with 16383 it takes none.
    builder.Literals(out);
    while (builder.Items() % 8 != 7) builder.Literal(0xEE);
    builder.Match(15, 1);  // ends the group at least 128 bytes past the declared size
    const Decoded decoded = Decode(builder.Finish(declared));
    EXPECT_EQ(decoded.data, out);
    EXPECT_EQ(decoded.blocks, ExpectedBlocks(declared));
  }
}

TEST(DecodePayload, DecodesOneGroupForDeclaredSizeZero) {
  // The group is decoded even though nothing is kept: a container that ends
  // before it is damaged.
  EXPECT_TRUE(Decode(StreamBuilder().Literal('x').Finish(0)).blocks.empty());
  EXPECT_THROW(Decode(Header(0, 0)), PayloadDamaged);
}

TEST(DecodePayload, ReadsTheSourceIn32768ThenFullHalfBlocks) {
  std::mt19937 random(5);
  // Random bytes hardly pack, so the container stays long enough for the read count checked below:
  // ten requests cover at most 32768 + 9 * 16384 = 180224 bytes.
  Bytes noise(300000);
  for (auto& byte : noise) byte = std::uint8_t(random());
  const Bytes container = PackForTest(noise);
  const Decoded decoded = Decode(container);
  ASSERT_EQ(decoded.data, noise);
  ASSERT_GE(decoded.reads.size(), 10u);
  EXPECT_EQ(decoded.reads.front(), 2 * kBlock);
  // The source records the requested count even when it returns less, so the last read must ask
  // for a full 16384 too.
  for (std::size_t i = 1; i < decoded.reads.size(); ++i) EXPECT_EQ(decoded.reads[i], kBlock) << "read " << i;
}

TEST(DecodePayload, RoundTripsPackedData) {
  std::mt19937 random(11);
  Bytes noise(50000);
  for (auto& byte : noise) byte = std::uint8_t(random());
  Bytes period3(40000);
  for (std::size_t i = 0; i < period3.size(); ++i) period3[i] = std::uint8_t("abc"[i % 3]);
  const std::pair<std::string, Bytes> inputs[] = {
      {"empty", {}},    {"one byte", {42}},    {"zeros", Bytes(100000, 0)},
      {"noise", noise}, {"period 3", period3}, {"program-like", ProgramLikeData(300000, 3)},
  };
  for (const auto& [name, data] : inputs) {
    SCOPED_TRACE(name);
    const Bytes container = PackForTest(data);
    const Decoded decoded = Decode(container);
    EXPECT_EQ(decoded.data, data);
    EXPECT_EQ(decoded.blocks, ExpectedBlocks(data.size()));
  }
}

TEST(DecodePayload, MatchesTheReferenceOnRandomContainers) {
  // Random items of every kind, with distances biased towards the short
  // overlapping ones and the window's far end.
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    StreamBuilder builder;
    const std::size_t target = random() % (round < 100 ? 3000 : 80000);
    while (builder.Produced() < target || builder.Items() == 0) {
      if (random() % 5 < 2) {
        builder.Literal(std::uint8_t(random()));
        continue;
      }
      const unsigned kind = random() % 4;
      // A quarter of the matches draw from 0 to 19 and a quarter from 4080 to 4095; the rest take
      // any distance up to 4095. One that reaches before the first byte copies zeros.
      const unsigned distance = kind == 0   ? random() % 20
                                : kind == 1 ? 4080 + random() % 16
                                            : random() % 4096;
      builder.Match(random() % 16, distance);
    }
    const auto declared = std::uint32_t(random() % (builder.Produced() + 1));
    const Bytes container = builder.Finish(declared);
    const Decoded decoded = Decode(container);
    ASSERT_EQ(decoded.data, ReferenceDecode(container)) << "round " << round;
    ASSERT_EQ(decoded.blocks, ExpectedBlocks(declared)) << "round " << round;
  }
}

TEST(DecodePayload, DecodingTwiceGivesTheSameBytes) {
  const Bytes container = PackForTest(ProgramLikeData(100000, 9));
  const Bytes first = Decode(container).data;
  EXPECT_EQ(Decode(container).data, first);
  EXPECT_EQ(first, ProgramLikeData(100000, 9));
}

TEST(DecodePayload, IgnoresBytesAfterTheStreamAndTheEncodedSize) {
  Bytes container = PackForTest(ProgramLikeData(20000, 4));
  // Bytes 5 to 7 hold the encoded size; clearing them leaves the declared size and the stream as
  // they were.
  container[5] = container[6] = container[7] = 0;
  container.insert(container.end(), 1000, 0xAB);
  EXPECT_EQ(Decode(container).data, ProgramLikeData(20000, 4));
}

void ExpectDamaged(const Bytes& container) {
  try {
    Decode(container);
    ADD_FAILURE() << "decoded a damaged container";
  } catch (const PayloadDamaged& error) {
    EXPECT_STREQ(error.what(), "アップデートデータが破損しています");
  }
}

TEST(DecodePayload, RejectsAWrongSignature) {
  const Bytes good = StreamBuilder().Literal('x').Finish(1);
  for (const Bytes& signature : {Bytes{}, Bytes{'Q'}, Bytes{'Q', 'X'}, Bytes{'q', 'z'}, Bytes{'Z', 'Q'}}) {
    SCOPED_TRACE(std::string(signature.begin(), signature.end()));
    Bytes container = good;
    // The first two cases leave a container of 0 and 1 bytes, the others a full one with both
    // signature bytes replaced.
    if (signature.size() < 2) container.resize(signature.size());
    std::copy(signature.begin(), signature.end(), container.begin());
    ExpectDamaged(container);
  }
}

TEST(DecodePayload, RejectsAStreamThatEndsEarly) {
  // Cuts in the first read, in later ones, and after the decoder has moved
  // its input buffer's contents down.
  const Bytes container = PackForTest(ProgramLikeData(400000, 8));
  // Keeps each fixed cut below inside the container. The cuts around 2 * kBlock lie at the edge of
  // the first read.
  ASSERT_GT(container.size(), 7 * kBlock);
  for (std::size_t cut : {std::size_t{2}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{100},
                          2 * kBlock - 1, 2 * kBlock, 2 * kBlock + 1, 3 * kBlock + 5, 5 * kBlock + 3,
                          7 * kBlock - 1, container.size() - 17, container.size() - 1}) {
    SCOPED_TRACE(cut);
    ExpectDamaged(Bytes(container.begin(), container.begin() + cut));
  }
  // The last group must be complete, padding included.
  const Bytes three = StreamBuilder().Literals(Bytes{'a', 'b', 'c'}).Finish(3);
  // Three literals fill three of the group's eight items and padding the other five; without it
  // the decode fails although all 3 declared bytes are present.
  ExpectDamaged(Bytes(three.begin(), three.end() - 5));
  EXPECT_EQ(Decode(three).data, (Bytes{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace payload::testing
