// SHA-256 against the published test vectors, fed whole and in awkward pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/Sha256.h"
#include "support/LoaderFixture.h"

namespace sha256_test {

namespace {

// Digest is how the vector and padding tests reach the hash: it feeds one CSha256 the message in
// pieces of a chosen size and returns the hex of Finish, so the same bytes can be compared however
// they are cut. The last piece is shortened to what is left: 10 bytes in pieces of 7 go in as 7
// and 3. An empty message makes no Update call, so its vector checks Finish on a fresh object. The
// piece size must not be 0, or the loop would never advance. The file test goes through OfFile
// instead.
std::string Digest(const std::string& message, size_t piece) {
    CSha256 sha;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    for (size_t at = 0; at < message.size(); at += piece) {
        sha.Update(bytes + at, std::min(piece, message.size() - at));
    }
    return CSha256::Hex(sha.Finish());
}

TEST(Sha256Test, KnownVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20) + " (" + std::to_string(c.message.size()) + " bytes)");
        // SHA-256 works on 64-byte blocks: pieces of 7 straddle a block's end (the tenth covers
        // bytes 63 to 69), 1000 spans several blocks and leaves 40 bytes over, and 1 << 20 takes
        // even the million-byte message in one call.
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}, size_t{1} << 20}) {
            EXPECT_EQ(Digest(c.message, piece), c.digest) << "in pieces of " << piece;
        }
    }
}

// Lengths around the padding's edges (55, 56, 63, 64 bytes into a block) give
// the same digest fed at once as fed byte by byte, and all differ.
TEST(Sha256Test, PaddingEdgesAgreeWhateverThePieces) {
    std::vector<std::string> seen;
    // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 fills one block exactly,
    // while 56 spills into a second. 119 and 120 repeat that edge one block later.
    for (const size_t size : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        const std::string message(size, 'x');
        const std::string whole = Digest(message, 4096);
        EXPECT_EQ(Digest(message, 1), whole) << size;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), whole), seen.end()) << size;
        seen.push_back(whole);
    }
}

TEST(Sha256Test, OfFile) {
    TempDir tmp;
    const auto path = tmp.Path("abc.bin");
    WriteFile(path, std::vector<uint8_t>{'a', 'b', 'c'});
    std::string hex;
    ASSERT_TRUE(CSha256::OfFile(path.string(), hex));
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Only the return value counts here; hex still holds the digest from the call before when this
    // one starts.
    EXPECT_FALSE(CSha256::OfFile(tmp.Path("missing.bin").string(), hex));
}

}  // namespace

}  // namespace sha256_test
