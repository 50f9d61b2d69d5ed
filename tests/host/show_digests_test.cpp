// The digest lines of frames and ticks: the published FNV-1a values, the byte order of the
// samples and the exact text, which other builds of the show reproduce to compare with ours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/show_digests.h"

namespace {

uint64_t DigestOf(const char* text) { return digests::Fnv1a(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

TEST(ShowDigests, Fnv1aGivesThePublishedValues) {
  EXPECT_EQ(DigestOf(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(DigestOf("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(DigestOf("foobar"), 0x85944171f73967e8ull);
  // Continuing a digest is digesting the joined bytes.
  EXPECT_EQ(digests::Fnv1a(reinterpret_cast<const uint8_t*>("bar"), 3, DigestOf("foo")), DigestOf("foobar"));
}

TEST(ShowDigests, SamplesAreDigestedLowByteFirst) {
  const int16_t samples[] = {0x0102, -2};
  const uint8_t bytes[] = {0x02, 0x01, 0xFE, 0xFF};
  EXPECT_EQ(digests::Fnv1aSamples(samples, 2), digests::Fnv1a(bytes, 4));
}

template <size_t Bytes>
void ExpectEachBuffersOwnDigest() {
  // A whole group of buffers and every smaller number, of different bytes each.
  std::vector<uint8_t> buffers(digests::kFnvLanes * Bytes);
  for (size_t i = 0; i < buffers.size(); ++i) buffers[i] = uint8_t(i * i * 11 + (i >> 3));
  for (size_t lanes = 0; lanes <= digests::kFnvLanes; ++lanes) {
    uint64_t got[digests::kFnvLanes] = {};
    digests::Fnv1aLanes<Bytes>(buffers.data(), lanes, got);
    for (size_t b = 0; b < lanes; ++b) {
      EXPECT_EQ(got[b], digests::Fnv1a(buffers.data() + b * Bytes, Bytes))
          << lanes << " lanes of " << Bytes << " bytes, buffer " << b;
    }
  }
}

TEST(ShowDigests, LanesGiveEachBuffersOwnDigest) {
  ExpectEachBuffersOwnDigest<1>();
  ExpectEachBuffersOwnDigest<77>();
}

TEST(ShowDigests, LinesReadAsDocumented) {
  const std::vector<uint8_t> screen(64000, 0), dac(768, 0);
  const std::string frame = digests::FrameLine(7, -20, screen.data(), dac.data());
  char expected[128];
  std::snprintf(expected, sizeof expected, "frame 7 time -20 screen %016llx dac %016llx",
                static_cast<unsigned long long>(digests::Fnv1a(screen.data(), screen.size())),
                static_cast<unsigned long long>(digests::Fnv1a(dac.data(), dac.size())));
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(digests::FrameLineOf(7, -20, digests::Fnv1a(screen.data(), screen.size()),
                                 digests::Fnv1a(dac.data(), dac.size())),
            expected);
  EXPECT_EQ(digests::TickLine(3, nullptr, 0, 12), "tick 3 samples 0 sound cbf29ce484222325 writes 12");
}

}  // namespace
