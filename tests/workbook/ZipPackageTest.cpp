#include "workbook/ZipPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fyllark::workbook {
namespace {

// Parts of the sizes a generated workbook has: many small ones (more than one packing batch), some made on
// demand, an empty one, and one larger than a deflate slice.
struct Package {
    std::vector<std::string> names;
    std::vector<std::string> data;

    Package()
    {
        for (int i = 0; i < 1300; ++i) {
            names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
            data.push_back("<worksheet><c r=\"A1\"><v>" + std::to_string(i * 37) + "</v></c></worksheet>");
        }
        names.emplace_back("xl/empty.bin");
        data.emplace_back();
        names.emplace_back("xl/media/image1.png");
        // Bytes that do not deflate (an image, say), so that the archive is larger than any one write.
        std::string large(std::size_t{3} << 20, '\0');
        std::uint32_t state = 12345;
        for (char& byte : large) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        data.push_back(std::move(large));
    }

    std::vector<ZipOutput> Outputs() const
    {
        std::vector<ZipOutput> outputs;
        for (std::size_t i = 0; i < names.size(); ++i) {
            ZipOutput output{names[i], {}, {}, nullptr};
            if (i % 3 == 0) {
                output.produce = [text = data[i]]() { return text; };
            } else {
                output.data = data[i];
            }
            outputs.push_back(std::move(output));
        }
        return outputs;
    }
};

TEST(WriteZip, TheArchiveHandedOnInPiecesIsTheWholeArchiveAndReadsBack)
{
    const Package package;
    const std::vector<ZipOutput> outputs = package.Outputs();
    std::vector<std::string> pieces;
    ASSERT_TRUE(WriteZip(outputs, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    std::string streamed;
    std::size_t largest = 0;
    for (const std::string& piece : pieces) {
        streamed += piece;
        largest = std::max(largest, piece.size());
    }
    auto whole = WriteZip(outputs);
    ASSERT_TRUE(whole);
    EXPECT_EQ(streamed, whole.Value()) << "the same bytes whichever way the archive is written";
    EXPECT_LT(largest, streamed.size() / 2) << "the archive is handed on as it is made, not joined first";

    auto read = ReadZip(streamed, "streamed.xlsx");
    ASSERT_TRUE(read) << read.GetError().message;
    ASSERT_EQ(read->size(), package.names.size());
    for (std::size_t i = 0; i < package.names.size(); ++i) {
        EXPECT_EQ(read.Value()[i].name, package.names[i]);
        EXPECT_TRUE(read.Value()[i].data == package.data[i]) << package.names[i] << " comes back as it was";
    }
}

TEST(WriteZip, ASinkThatFailsEndsThePacking)
{
    const Package package;
    int calls = 0;
    int callsAfterFailure = 0;
    const auto status = WriteZip(package.Outputs(), [&](std::string_view) {
        ++calls;
        if (calls > 3) {
            ++callsAfterFailure;
        }
        return calls < 3;
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.GetError().kind, ErrorKind::Io);
    EXPECT_EQ(callsAfterFailure, 0) << "nothing is handed on once the sink has failed";
}

}  // namespace
}  // namespace fyllark::workbook
