// The container check against a plain reading of the format: a container is
// sound when it starts with "QZ", its encoded-size field counts the bytes
// after the header, and the reference decoder needs every one of them (it
// decodes the container, but not the container without its last byte). The
// updater's decoding agrees with the reference wherever the reference decodes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "payload/Container.h"
#include "tests/support/TestContainers.h"
#include "tools/qzpack/ContainerCheck.h"

namespace {

using payload::testing::Bytes;
using payload::testing::Header;
using payload::testing::ReferenceDecode;
using payload::testing::StreamBuilder;

Bytes Nine() {
  return {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};
}

// Sets the encoded-size field.
Bytes Counting(Bytes container, std::size_t encoded) {
  payload::WriteSizeField(&container[payload::kEncodedSizeOffset], static_cast<std::uint32_t>(encoded));
  return container;
}

Bytes Appended(Bytes container, std::uint8_t byte) {
  container.push_back(byte);
  return container;
}

bool SoundByTheReference(const Bytes& container) {
  if (container.size() < payload::kHeaderSize || container[0] != 'Q' || container[1] != 'Z') return false;
  if (payload::ReadSizeField(&container[payload::kEncodedSizeOffset]) !=
      container.size() - payload::kHeaderSize)
    return false;
  const std::span<const std::uint8_t> withoutLast(container.data(), container.size() - 1);
  return ReferenceDecode(container).has_value() && !ReferenceDecode(withoutLast).has_value();
}

TEST(ContainerCheck, NamesWhatIsWrong) {
  // Nine literals fill two groups; the padding makes 16 bytes and 18 of stream.
  const Bytes nine = StreamBuilder().Literals(Nine()).Finish(9);
  // A literal and a 128-byte match, padded: one group of 135 bytes.
  const Bytes match = StreamBuilder().Literal('X').Match(15, 1).Finish(135);
  const struct {
    const char* name;
    Bytes container;
    std::string mentioned;  // empty: sound
  } cases[] = {
      {"declared at the end of the data", nine, ""},
      {"declared at the end of the padding", StreamBuilder().Literals(Nine()).Finish(16), ""},
      {"nothing declared, one group", StreamBuilder().Finish(0), ""},
      {"declared at the end of a match", match, ""},
      {"declared inside the first group", StreamBuilder().Literals(Nine()).Finish(8),
       "decoding the 8 bytes it declares uses 9 bytes of the stream, but the encoded-size field says 18 "
       "bytes"},
      {"declared past the stream", StreamBuilder().Literals(Nine()).Finish(17),
       "the stream ends before the 17 bytes it declares are decoded"},
      {"declared past a match", StreamBuilder().Literal('X').Match(15, 1).Finish(136),
       "the stream ends before the 136 bytes"},
      {"no group", Header(0, 0), "the stream ends before the 0 bytes"},
      {"a counted byte after the stream", Counting(Appended(nine, 0), 19),
       "uses 18 bytes of the stream, but the encoded-size field says 19 bytes"},
      {"an uncounted byte after the stream", Appended(nine, 0),
       "the encoded-size field says 18 bytes, but 19 bytes follow the header"},
      {"a field short of the stream", Counting(nine, 17),
       "the encoded-size field says 17 bytes, but 18 bytes"},
      {"the last group cut", Counting(Bytes(nine.begin(), nine.end() - 1), 17),
       "the stream ends before the 9 bytes"},
      {"a short header", Bytes(nine.begin(), nine.begin() + 7),
       "the container is 7 bytes, shorter than its 8-byte header"},
      {"a wrong signature",
       [&] {
         Bytes b = nine;
         b[1] = 'X';
         return b;
       }(),
       "does not start with \"QZ\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = qzpack::ContainerProblem(c.container);
    EXPECT_EQ(problem.empty(), SoundByTheReference(c.container)) << problem;
    if (c.mentioned.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.mentioned), std::string::npos) << problem;
  }
}

// Random hand-made streams, declared sizes around the data, and encoded-size
// fields and lengths that are sometimes off: the check calls sound exactly
// what the reference calls sound, and the updater's decoding gives the
// reference's bytes or refuses where the reference does.
TEST(ContainerCheck, AgreesWithTheReferenceOnRandomContainers) {
  std::mt19937 random(4242);
  int sound = 0;
  for (int round = 0; round < 3000; ++round) {
    StreamBuilder builder;
    const std::size_t items = random() % 40;
    for (std::size_t i = 0; i < items; ++i) {
      if (random() % 3 == 0)
        builder.Match(random() % 16, random() % (payload::kMaxDistance + 1));
      else
        builder.Literal(std::uint8_t(random()));
    }
    // Half declare the data they carry; the others anything up to 300 past it.
    const auto declared =
        std::uint32_t(round % 2 ? builder.Produced() : random() % (builder.Produced() + 300));
    Bytes container = builder.Finish(declared);
    if (random() % 4 == 0)
      container.resize(container.size() - 1 - random() % std::min<std::size_t>(container.size() - 1, 20));
    if (random() % 4 == 0) container.insert(container.end(), 1 + random() % 20, std::uint8_t(random()));
    if (container.size() >= payload::kHeaderSize && random() % 3 == 0)
      container = Counting(container, container.size() - payload::kHeaderSize);

    SCOPED_TRACE("round " + std::to_string(round));
    const std::string problem = qzpack::ContainerProblem(container);
    ASSERT_EQ(problem.empty(), SoundByTheReference(container)) << problem;
    sound += problem.empty();
    const auto expected = ReferenceDecode(container);
    if (expected)
      ASSERT_EQ(qzpack::DecodeLikeTheUpdater(container), *expected);
    else
      ASSERT_THROW(qzpack::DecodeLikeTheUpdater(container), qzpack::ContainerDamaged);
  }
  // Both kinds come up often enough to mean something.
  EXPECT_GT(sound, 300);
  EXPECT_LT(sound, 2700);
}

}  // namespace
