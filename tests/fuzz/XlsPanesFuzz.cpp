// The Excel 97-2003 reader and the pane editor on any bytes. A compound document that reads is written
// anew and reads back with the same streams; panes set in a workbook stream that takes them read back
// as set, and the edited document reads again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "generate/XlsPanes.h"

namespace {

using fyllark::fuzz::Check;
namespace gen = fyllark::generate;

const std::vector<std::optional<gen::SheetPane>>& Panes()
{
    static const std::vector<std::optional<gen::SheetPane>> panes = [] {
        gen::SheetPane rows;
        rows.y = 7;
        rows.paneTopRow = 7;
        gen::SheetPane split;
        split.frozen = false;
        split.x = 1200;
        split.y = 600;
        split.topRow = 3;
        return std::vector<std::optional<gen::SheetPane>>{rows, std::nullopt, split, rows};
    }();
    return panes;
}

void CheckWorkbookStream(const std::string& stream)
{
    const auto before = gen::ReadSheetPanes(stream);
    const auto edited = gen::SetSheetPanes(stream, Panes());
    if (!before) {
        Check(!edited, "a stream whose panes cannot be read takes new ones");
        return;
    }
    if (!edited) {
        return;  // a sheet past the globals is broken
    }
    const auto after = gen::ReadSheetPanes(*edited.value);
    Check(static_cast<bool>(after), "an edited workbook stream does not read again", after.error.message);
    Check(after.value->size() == before.value->size(), "the edit changed the number of sheets");
    for (std::size_t i = 0; i < after.value->size() && i < Panes().size(); ++i) {
        if (Panes()[i] && (*after.value)[i] && (*before.value)[i]) {
            Check(*(*after.value)[i] == *Panes()[i], "a pane set does not read back");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fyllark::fuzz::AsText(data, size);
    // The bytes as a workbook stream of their own, and as a whole file.
    CheckWorkbookStream(std::string(bytes));
    const auto document = gen::CompoundDocument::Read(bytes);
    if (!document) {
        return 0;
    }
    const std::string written = document.value->Write();
    const auto again = gen::CompoundDocument::Read(written);
    Check(static_cast<bool>(again), "a written compound document does not read", again.error.message);
    const std::string* stream = document.value->Stream("Workbook");
    const std::string* reread = again.value->Stream("Workbook");
    Check((stream == nullptr) == (reread == nullptr), "the workbook stream came or went on writing");
    if (stream != nullptr) {
        Check(*stream == *reread, "the workbook stream changed on writing");
        CheckWorkbookStream(*stream);
    }
    return 0;
}
