#include "workbook/ZipPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace fyllark::workbook {
namespace {

// A page's relationships part as a generated workbook has it: the same start for every page.
std::string RelationshipsTo(const std::string& target, const std::string& kind = "drawing")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           kind + "\" Target=\"" + target + "\"/></Relationships>";
}

// Parts of the sizes a generated workbook has: many small ones (more than one packing batch; sheets and their
// relationships, which start alike), some made on demand, an empty one, and one larger than a deflate slice.
struct Package {
    // Names and data run in parallel: entry i of one belongs to entry i of the other, so add to
    // both together.
    std::vector<std::string> names;
    std::vector<std::string> data;

    Package()
    {
        for (int i = 0; i < 1300; ++i) {
            if (i % 2 == 0) {
                names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
                data.push_back("<worksheet><c r=\"A1\"><v>" + std::to_string(i * 37) + "</v></c></worksheet>");
            } else {
                names.push_back("xl/worksheets/_rels/sheet" + std::to_string(i - 1) + ".xml.rels");
                data.push_back(RelationshipsTo("../drawings/drawing" + std::to_string(i) + ".xml"));
            }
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
    // On several cores the large part comes in slices; on one it is deflated whole, one piece of its own.
    if (UsableCores() > 1) {
        EXPECT_LT(largest, streamed.size() / 2) << "the archive is handed on as it is made, not joined first";
    } else {
        EXPECT_LT(largest, streamed.size()) << "the archive is handed on as it is made, not joined first";
        EXPECT_GT(pieces.size(), 2u) << "the parts before the large one, the large one, the rest";
    }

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
        // Calls 1 and 2 succeed and call 3 fails, so a fourth call would be counted above. The
        // archive must therefore come in at least three pieces, or the failure is never reached.
        return calls < 3;
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.GetError().kind, ErrorKind::Io);
    EXPECT_EQ(callsAfterFailure, 0) << "nothing is handed on once the sink has failed";
}

// Short of memory: threads that cannot start and allocations that fail, at chosen points, must end in the
// archive or an OutOfMemory error, never in the program's end.
TEST(WriteZip, ThreadsThatCannotStartLeaveTheirShareToTheOthers)
{
    const Package package;
    const std::vector<ZipOutput> outputs = package.Outputs();
    PackOptions normal;
    normal.threads = 4;
    auto expected = WriteZip(outputs, normal);
    ASSERT_TRUE(expected);
    for (const int startable : {0, 1, 2}) {
        PackOptions options = normal;
        std::atomic<int> started{0};
        options.threadStarts = [&]() { return started++ < startable; };
        auto written = WriteZip(outputs, options);
        ASSERT_TRUE(written) << written.GetError().message;
        EXPECT_TRUE(written.Value() == expected.Value()) << startable << " threads started";
        if (UsableCores() > 1) {  // on one core the packing asks for no thread at all
            EXPECT_GT(started.load(), 0) << "a thread was asked for";
        }
    }
}

TEST(WriteZip, MemoryRunningOutInAWorkerGoesOnOnOneThreadOrEndsWithOutOfMemory)
{
    const Package package;
    const std::vector<ZipOutput> outputs = package.Outputs();
    PackOptions oneThread;
    oneThread.threads = 1;
    auto expected = WriteZip(outputs, oneThread);
    ASSERT_TRUE(expected);
    for (const unsigned threads : {1u, 4u}) {
        // The first part, one of the second batch, and the last call: the large part, or one of its slices.
        for (const int failingCall : {1, 700, 1302}) {
            // Memory short once, or from then on.
            for (const bool lasting : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, call " + std::to_string(failingCall) +
                             (lasting ? ", lasting" : ", once"));
                PackOptions options;
                options.threads = threads;
                std::atomic<int> calls{0};
                options.allocating = [&]() {
                    const int call = ++calls;
                    if (call == failingCall || (lasting && call > failingCall)) {
                        throw std::bad_alloc();
                    }
                };
                auto written = WriteZip(outputs, options);
                // The packing starts no more threads than the process has cores: on one, there is no other thread
                // whose batch could be made again.
                if (std::min(threads, UsableCores()) > 1 && !lasting) {
                    ASSERT_TRUE(written) << written.GetError().message;
                    EXPECT_TRUE(written.Value() == expected.Value()) << "the batch made again on one thread";
                    continue;
                }
                ASSERT_FALSE(written);
                EXPECT_EQ(written.GetError().kind, ErrorKind::OutOfMemory);
                EXPECT_EQ(written.GetError().message, "Minnet räcker inte till den här arbetsboken.");
                EXPECT_GE(calls.load(), failingCall);
            }
        }
    }
    // Any other fault in a worker reaches the caller once every thread has ended.
    PackOptions options;
    options.threads = 4;
    options.allocating = []() { throw std::length_error("too long"); };
    EXPECT_THROW((void)WriteZip(outputs, options), std::length_error);
}

TEST(WriteZip, PartsHeldDeflatedAreWrittenAsTheyAre)
{
    const Package package;
    std::vector<ZipOutput> outputs = package.Outputs();
    Deflater deflater;
    std::vector<DeflatedPart> held;
    held.reserve(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); i += 2) {
        auto part = deflater.Deflate(package.data[i]);
        ASSERT_TRUE(part);
        auto back = Inflate(part.Value());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back.Value() == package.data[i]);
        held.push_back(std::move(part).Value());
        outputs[i] = ZipOutput{package.names[i], {}, {}, &held.back()};
    }
    PackOptions oneThread;
    oneThread.threads = 1;
    auto written = WriteZip(outputs, oneThread);
    ASSERT_TRUE(written) << written.GetError().message;
    auto unheld = WriteZip(package.Outputs(), oneThread);
    ASSERT_TRUE(unheld);
    EXPECT_TRUE(written.Value() == unheld.Value()) << "held parts are the bytes the packing would make";
    auto read = ReadZip(written.Value(), "held.xlsx");
    ASSERT_TRUE(read) << read.GetError().message;
    ASSERT_EQ(read->size(), package.names.size());
    for (std::size_t i = 0; i < package.names.size(); ++i) {
        EXPECT_TRUE(read.Value()[i].data == package.data[i]) << package.names[i];
    }

    DeflatedPart damaged = held.front();
    damaged.crc ^= 1;
    EXPECT_FALSE(Inflate(damaged));
}

// A part made in segments is the segments' texts joined, on one thread or several, whether it is large enough to
// be deflated a segment at a time or made whole; segments with no text (a stretch of removed entries, an
// end with nothing to add) change nothing.
TEST(WriteZip, APartMadeInSegmentsIsItsSegmentsJoined)
{
    std::vector<std::string> texts;
    for (int segment = 0; segment < 24; ++segment) {
        std::string text;
        if (segment % 7 != 3) {
            for (int entry = 0; entry < 2000 + segment; ++entry) {
                text +=
                    "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(segment * 10000 + entry) + ".xml\"/>";
            }
        }
        texts.push_back(std::move(text));
    }
    texts.emplace_back();
    std::string joined;
    for (const std::string& text : texts) {
        joined += text;
    }
    ASSERT_GT(joined.size(), std::size_t{1} << 20);
    const auto make = [&texts](std::size_t index, std::string& out) { out += texts[index]; };
    const PartSegments large{texts.size(), joined.size(), make};
    const PartSegments small{3, 1000, [](std::size_t index, std::string& out) { out += std::to_string(index); }};
    const PartSegments none{1, 0, [](std::size_t, std::string&) {}};
    const std::vector<ZipOutput> outputs = {
        ZipOutput{"a.bin", "before", {}, nullptr},
        ZipOutput{"[Content_Types].xml", {}, {}, nullptr, nullptr, &large},
        ZipOutput{"small.xml", {}, {}, nullptr, nullptr, &small},
        ZipOutput{"none.xml", {}, {}, nullptr, nullptr, &none},
        ZipOutput{"z.bin", "after", {}, nullptr},
    };
    for (const unsigned threads : {1u, 4u}) {
        PackOptions options;
        options.threads = threads;
        auto written = WriteZip(outputs, options);
        ASSERT_TRUE(written) << written.GetError().message;
        auto read = ReadZip(written.Value(), "segments.xlsx");
        ASSERT_TRUE(read) << read.GetError().message;
        ASSERT_EQ(read->size(), outputs.size());
        EXPECT_EQ(read.Value()[0].data, "before");
        EXPECT_TRUE(read.Value()[1].data == joined) << threads << " threads";
        EXPECT_EQ(read.Value()[2].data, "012");
        EXPECT_EQ(read.Value()[3].data, "");
        EXPECT_EQ(read.Value()[4].data, "after");
    }
}

// Parts deflated on other threads while the caller goes on: the same bytes, whether threads start or not,
// and memory running out on one of them makes the part again on the thread that waits for it.
TEST(BackgroundDeflater, PartsComeBackAsTheyWouldBeDeflatedHere)
{
    const Package package;
    Deflater here;
    struct Case {
        const char* what;
        bool threadsStart;
        int failingCalls;  // produce calls that run out of memory first
    };
    for (const Case& run : {Case{"on threads", true, 0}, Case{"no thread starts", false, 0},
                            Case{"short of memory once", true, 1}, Case{"short of memory twice", true, 2}}) {
        SCOPED_TRACE(run.what);
        std::atomic<int> failuresLeft{run.failingCalls};
        std::vector<std::shared_ptr<PendingPart>> pending;
        {
            BackgroundDeflater deflater(2, [&]() { return run.threadsStart; });
            for (std::size_t i = 0; i < 40; ++i) {
                pending.push_back(deflater.Deflate([&, i]() {
                    if (i == 7 && failuresLeft-- > 0) {
                        throw std::bad_alloc();
                    }
                    return package.data[i];
                }));
            }
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if (i == 7 && run.failingCalls > 1) {
                    EXPECT_THROW((void)pending[i]->Wait(), std::bad_alloc);
                    continue;
                }
                auto part = pending[i]->Wait();
                ASSERT_TRUE(part) << part.GetError().message;
                auto expected = here.Deflate(package.data[i]);
                ASSERT_TRUE(expected);
                EXPECT_TRUE(part.Value()->bytes == expected.Value().bytes) << i;
                EXPECT_EQ(part.Value()->crc, expected.Value().crc);
            }
        }
        EXPECT_TRUE(pending.back()->Finished()) << "every part handed in is finished when the deflater ends";
    }
}

// Parts that begin alike (pages copied from one sheet) have their common start deflated once: each part still
// inflates to itself, whichever of several starts it has, and a start too short to be worth it, or most of the
// part, is deflated with the rest.
TEST(Deflater, ARecurringStartIsDeflatedOnceAndEachPartInflatesToItself)
{
    std::string startA = "<worksheet>";
    std::string startB = "<worksheet kind=\"other\">";
    for (int i = 0; i < 120; ++i) {
        startA += "<col min=\"" + std::to_string(i) + "\" width=\"9.5\"/>";
        startB += "<col min=\"" + std::to_string(i) + "\" width=\"12\"/>";
    }
    startA += "<sheetData>";
    startB += "<sheetData>";
    const auto page = [](const std::string& start, int number) {
        std::string part = start;
        for (int row = 1; row <= 200; ++row) {
            part += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                    std::to_string(number * 1000 + row) + "</v></c></row>";
        }
        return part + "</sheetData></worksheet>";
    };
    Deflater deflater;
    Deflater whole;
    std::size_t split = 0;
    std::size_t unsplit = 0;
    for (int number = 0; number < 12; ++number) {
        const std::string& start = number % 3 == 2 ? startB : startA;
        const std::string part = page(start, number);
        SCOPED_TRACE(number);
        auto deflated = deflater.Deflate(part, start.size());
        ASSERT_TRUE(deflated) << deflated.GetError().message;
        auto back = Inflate(deflated.Value());
        ASSERT_TRUE(back) << back.GetError().message;
        EXPECT_TRUE(back.Value() == part);
        auto plain = whole.Deflate(part);
        ASSERT_TRUE(plain);
        EXPECT_EQ(deflated.Value().crc, plain.Value().crc);
        split += deflated.Value().bytes.size();
        unsplit += plain.Value().bytes.size();
    }
    EXPECT_LT(split, unsplit + unsplit / 10) << "the start deflated apart costs little in size";

    const std::string small = page("<sheetData>", 1);
    const std::string mostly = startA + "<v>1</v>";
    for (const auto& [part, head] : {std::pair{small, std::size_t{11}}, std::pair{mostly, startA.size()}}) {
        auto deflated = deflater.Deflate(part, head);
        ASSERT_TRUE(deflated);
        auto plain = whole.Deflate(part);
        ASSERT_TRUE(plain);
        EXPECT_TRUE(deflated.Value().bytes == plain.Value().bytes) << "deflated whole";
    }
}

// Parts that end alike as well (pages copied from one sheet, templates with different ends) have their end deflated
// once too, its block joined on the bit where the rows' block ends: every part inflates to itself, whatever the
// bytes between are (none to speak of, several blocks' worth, bytes that do not deflate), and its bytes depend on
// the part alone; the start and end found by their texts are those the offsets name.
TEST(Deflater, ARecurringEndIsDeflatedOnceAndJoinedOnTheBitTheRowsEndAt)
{
    std::string start = "<worksheet>";
    for (int i = 0; i < 60; ++i) {
        start += "<col min=\"" + std::to_string(i) + "\" width=\"9.5\"/>";
    }
    start += "<sheetData>";
    std::vector<std::string> ends;
    for (const char* setup : {"landscape", "portrait"}) {
        std::string end = "</sheetData><mergeCells count=\"40\">";
        for (int i = 1; i <= 40; ++i) {
            end += "<mergeCell ref=\"A" + std::to_string(i) + ":C" + std::to_string(i) + "\"/>";
        }
        ends.push_back(end + "</mergeCells><pageSetup orientation=\"" + setup + "\"/></worksheet>");
    }
    const auto rows = [](int number, int count) {
        std::string text;
        for (int row = 1; row <= count; ++row) {
            text += "<row r=\"" + std::to_string(row) + "\"><c r=\"B" + std::to_string(row) + "\" t=\"s\"><v>" +
                    std::to_string(number * 7919 % 100003 + row) + "</v></c></row>";
        }
        return text;
    };
    std::string noise(40000, '\0');
    std::uint32_t state = 99;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    struct Case {
        std::string between;
        std::size_t end;
    };
    std::vector<Case> cases;
    for (int number = 0; number < 10; ++number) {
        cases.push_back({rows(number, 10 + number * 30), static_cast<std::size_t>(number % 2)});
    }
    cases.push_back({"", 0});
    cases.push_back({"<row r=\"1\"/>", 1});
    cases.push_back({rows(3, 6000), 0});  // more than one block
    cases.push_back({noise, 1});          // stored, not coded
    cases.push_back({rows(4, 50) + "</sheetData><!-- not the end -->" + rows(5, 50), 0});

    Deflater seasoned;
    std::size_t joined = 0;
    std::size_t together = 0;
    for (const Case& each : cases) {
        const std::string part = start + each.between + ends[each.end];
        SCOPED_TRACE(part.size());
        const std::size_t tail = part.size() - ends[each.end].size();
        auto deflated = seasoned.Deflate(part, start.size(), tail);
        ASSERT_TRUE(deflated) << deflated.GetError().message;
        auto back = Inflate(deflated.Value());
        ASSERT_TRUE(back) << back.GetError().message;
        EXPECT_TRUE(back.Value() == part);
        Deflater fresh;
        auto alone = fresh.DeflateWithin(part, "<sheetData>", "</sheetData>");
        ASSERT_TRUE(alone);
        EXPECT_TRUE(alone.Value().bytes == deflated.Value().bytes) << "the same whatever came before";
        auto found = seasoned.DeflateWithin(part, "<sheetData>", "</sheetData>");
        ASSERT_TRUE(found);
        EXPECT_TRUE(found.Value().bytes == deflated.Value().bytes) << "found through the kept start and end";
        auto headOnly = fresh.Deflate(part, start.size());
        ASSERT_TRUE(headOnly);
        joined += deflated.Value().bytes.size();
        together += headOnly.Value().bytes.size();
    }
    EXPECT_LT(joined, together) << "the end deflated apart, and as tight as zlib can, makes the parts smaller";
}

TEST(BackgroundDeflater, APartsStartAndEndAreFoundByTheGivenTexts)
{
    std::string start = "<worksheet>";
    for (int i = 0; i < 100; ++i) {
        start += "<col min=\"" + std::to_string(i) + "\"/>";
    }
    start += "<sheetData>";
    std::string part = start;
    for (int row = 1; row <= 300; ++row) {
        part += "<row r=\"" + std::to_string(row) + "\"/>";
    }
    const std::size_t tail = part.size();
    part += "</sheetData><mergeCells>";
    for (int row = 1; row <= 30; ++row) {
        part += "<mergeCell ref=\"A" + std::to_string(row) + ":B" + std::to_string(row) + "\"/>";
    }
    part += "</mergeCells></worksheet>";
    Deflater here;
    auto expected = here.Deflate(part, start.size(), tail);
    ASSERT_TRUE(expected);
    for (const bool threadsStart : {true, false}) {
        BackgroundDeflater deflater(2, [&]() { return threadsStart; });
        auto pending = deflater.Deflate([&]() { return part; }, "<sheetData>", "</sheetData>");
        auto done = pending->Wait();
        ASSERT_TRUE(done) << done.GetError().message;
        EXPECT_TRUE(done.Value()->bytes == expected.Value().bytes) << threadsStart;
        auto back = Inflate(*done.Value());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back.Value() == part);
    }
}

// Small parts whose start recurs (a page's relationships) have that start deflated once and the rest coded with the
// fixed codes: each part inflates to itself whatever its rest holds (bytes of 0x90 and above, which take longer
// codes; runs; text repeated from the start), takes about the room zlib would give it, and comes out the same
// from a deflater that has met other parts, and more starts than it keeps, as from a new one.
TEST(Deflater, SmallPartsInflateToThemselvesAndComeOutTheSameWhateverCameBefore)
{
    std::vector<std::string> parts;
    const std::vector<std::string> kinds = {"drawing", "comments", "vmlDrawing", "table",    "pivotTable",
                                            "image",   "chart",    "hyperlink",  "ctrlProp", "slicer"};
    for (int n = 1; n <= 40; ++n) {
        parts.push_back(RelationshipsTo("../drawings/drawing" + std::to_string(n) + ".xml",
                                        kinds[static_cast<std::size_t>(n) % kinds.size()]));
    }
    const std::string start = RelationshipsTo("");
    const std::string opening = start.substr(0, start.rfind('"'));  // through the quote of the last value
    parts.push_back(opening);                                       // nothing after it
    parts.push_back(opening + "\xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC \xF0\x9F\x98\x80\"/>");
    parts.push_back(opening + std::string(120, 'a') + "\"/>");
    parts.push_back(opening + start.substr(40, 100) + "\"/>");
    parts.push_back(opening + std::string(100, 'x') + "y" + std::string(40, 'x') + "\"/>");  // a rest too long
    std::string wide = "<r a=\"";
    while (wide.size() < 2100) {
        wide += "<c r=\"A" + std::to_string(wide.size()) + "\"/>";
    }
    parts.push_back(wide.substr(0, 2000) + "\"/>");
    parts.push_back(wide + "\"/>");   // a part too large
    parts.push_back("<a b=\"1\"/>");  // a start too short

    Deflater seasoned;
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        auto deflated = seasoned.Deflate(part);
        ASSERT_TRUE(deflated) << deflated.GetError().message;
        auto back = Inflate(deflated.Value());
        ASSERT_TRUE(back) << back.GetError().message;
        EXPECT_TRUE(back.Value() == part);
        Deflater fresh;
        auto alone = fresh.Deflate(part);
        ASSERT_TRUE(alone);
        EXPECT_TRUE(alone.Value().bytes == deflated.Value().bytes) << "the bytes depend on the part alone";

        z_stream stream{};
        ASSERT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string best(deflateBound(&stream, static_cast<uLong>(part.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = static_cast<uInt>(part.size());
        stream.next_out = reinterpret_cast<Bytef*>(best.data());
        stream.avail_out = static_cast<uInt>(best.size());
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        const std::size_t zlibBest = stream.total_out;
        deflateEnd(&stream);
        EXPECT_LE(deflated.Value().bytes.size(), zlibBest + 16);
    }
}

}  // namespace
}  // namespace fyllark::workbook
