/*
 * Compares Sha256Hex with known digests, then the piecewise Sha256 class with Sha256Hex. The
 * second test therefore relies on the first for the digests being right.
 */
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace fyllark::platform {
namespace {

TEST(Sha256, DigestsTheStandardsTestMessages)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(Sha256Hex(message), digest) << message.size() << " bytes";
    }
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    std::string message;
    for (int i = 0; i < 300; ++i) {
        // The cast keeps the low eight bits, so 37 * 7 = 259 becomes 3. As 7 is odd, the first 256
        // steps give every byte value once.
        message += static_cast<char>(i * 7);
    }
    // Sizes below, at and above the 64-byte block. substr shortens the last piece: 200 leaves 100.
    for (const std::size_t piece : {1, 3, 63, 64, 65, 200}) {
        Sha256 hash;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            hash.Add(std::string_view(message).substr(at, piece));
        }
        EXPECT_EQ(hash.HexDigest(), Sha256Hex(message)) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace fyllark::platform
