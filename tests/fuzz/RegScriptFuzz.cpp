// Registry scripts in any bytes. A script that parses is applied; the tree it gives is written
// out, and that text must parse again to the same tree (written again, the same text) - the
// settings hives are stored this way, so a tree that does not survive the trip loses settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/MemoryRegistry.h"
#include "platform/RegFile.h"

namespace {

using namespace fyllark::platform;
using fyllark::fuzz::Check;

std::string Excerpt(std::string_view text)
{
    constexpr std::size_t kShown = 2000;
    return std::string(text.substr(0, kShown)) + (text.size() > kShown ? "\n[...]" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RegParseResult parsed = ParseRegScript(fyllark::fuzz::AsText(data, size));
    if (parsed.error) {
        Check(!DescribeRegFileError(*parsed.error).empty(), "a refused script has no message");
        return 0;
    }
    MemoryRegistry first;
    ApplyRegScript(parsed.script, first);
    const std::string written = WriteRegScript(first);

    const RegParseResult again = ParseRegScript(written);
    if (again.error) {
        fyllark::fuzz::Fail("a written tree does not parse again",
                            DescribeRegFileError(*again.error) + "\n" + Excerpt(written));
    }
    MemoryRegistry second;
    ApplyRegScript(again.script, second);
    const std::string rewritten = WriteRegScript(second);
    Check(rewritten == written, "a written tree reads back different",
          "first:\n" + Excerpt(written) + "\nsecond:\n" + Excerpt(rewritten));
    return 0;
}
