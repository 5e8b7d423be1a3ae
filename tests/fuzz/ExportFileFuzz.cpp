// Report exports in any bytes, loaded into a preview table. A loaded table holds well-formed
// UTF-8 split at tabs (a location name keeps its tabs) and line ends; a refused file leaves no report rows. The table's
// edits (texts that point into its own bytes, inserted, appended, moved and removed rows and columns) are then checked
// against a plain grid of strings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Progress.h"
#include "platform/TextCodec.h"
#include "preview/ExportFileLoader.h"
#include "preview/PreviewTable.h"

namespace {

using namespace fyllark::preview;
using fyllark::fuzz::Check;
using Grid = std::vector<std::vector<std::string>>;

// Keeps the grid model small; larger tables are only read.
constexpr std::size_t kMaxModelCells = 5'000;

Grid Snapshot(const PreviewTable& table)
{
    Grid grid(static_cast<std::size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        for (int col = 0; col < table.ColCount(); ++col) {
            grid[static_cast<std::size_t>(row)].emplace_back(table.Text(row, col));
        }
    }
    return grid;
}

void CheckSame(const PreviewTable& table, const Grid& model, std::string_view step)
{
    Check(table.RowCount() == static_cast<int>(model.size()), "the row count differs from the model after", step);
    Check(table.ColCount() == static_cast<int>(model.front().size()), "the column count differs from the model after",
          step);
    for (int row = 0; row < table.RowCount(); ++row) {
        for (int col = 0; col < table.ColCount(); ++col) {
            if (table.Text(row, col) != model[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]) {
                fyllark::fuzz::Fail("a text differs from the model after", std::string(step) + ", row " +
                                                                               std::to_string(row) + ", column " +
                                                                               std::to_string(col));
            }
        }
    }
}

// Reads the input's last bytes as the parameters of the edits.
class Dice {
public:
    explicit Dice(std::string_view bytes) : m_bytes(bytes) {}
    int Next(int bound)
    {
        if (bound <= 0) {
            return 0;
        }
        unsigned value = m_counter++;
        if (!m_bytes.empty()) {
            value = value * 131 + static_cast<unsigned char>(m_bytes[m_bytes.size() - 1 - m_counter % m_bytes.size()]);
        }
        return static_cast<int>(value % static_cast<unsigned>(bound));
    }

private:
    std::string_view m_bytes;
    unsigned m_counter = 0;
};

void CheckEdits(PreviewTable& table, Dice& dice)
{
    Grid model = Snapshot(table);
    const auto rows = [&] { return static_cast<int>(model.size()); };
    const auto cols = [&] { return static_cast<int>(model.front().size()); };

    {  // a text taken from another cell of the table, so that it points into the table's bytes
        const int fromRow = dice.Next(rows());
        const int fromCol = dice.Next(cols());
        const std::string_view source = table.Text(fromRow, fromCol);
        const std::string_view part =
            source.substr(static_cast<std::size_t>(dice.Next(static_cast<int>(source.size()) + 1)));
        const int row = dice.Next(rows());
        const int col = dice.Next(cols());
        model[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::string(part);
        table.SetText(row, col, part);
        CheckSame(table, model, "SetText with a text of the table");
    }
    {
        const int row = 1 + dice.Next(rows());
        Check(table.InsertRow(row), "InsertRow refused a row within the table");
        model.insert(model.begin() + row, std::vector<std::string>(static_cast<std::size_t>(cols())));
        const int col = dice.Next(cols());
        table.SetText(row, col, "edited \xC3\xA5");
        model[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = "edited \xC3\xA5";
        CheckSame(table, model, "InsertRow and SetText");
    }
    {  // a copy of a row, one column wider, appended from views into the table
        const int source = dice.Next(rows());
        std::vector<std::string_view> fields;
        fields.reserve(static_cast<std::size_t>(cols()) + 1);
        for (int col = 0; col < cols(); ++col) {
            fields.push_back(table.Text(source, col));
        }
        fields.push_back("new");
        std::vector<std::string> copied(fields.begin(), fields.end());
        for (auto& row : model) {
            row.resize(fields.size());
        }
        model.push_back(std::move(copied));
        table.AppendRow(fields, LocationRowColor);
        CheckSame(table, model, "AppendRow of the table's own texts");
    }
    {
        const int from = dice.Next(cols());
        const int to = dice.Next(cols());
        for (auto& row : model) {
            const auto begin = row.begin();
            if (from < to) {
                std::rotate(begin + from, begin + from + 1, begin + to + 1);
            } else if (to < from) {
                std::rotate(begin + to, begin + from, begin + from + 1);
            }
        }
        table.MoveColumn(from, to);
        CheckSame(table, model, "MoveColumn");
    }
    if (rows() > 1) {
        const int row = 1 + dice.Next(rows() - 1);
        Check(table.RemoveRow(row), "RemoveRow refused a report row");
        model.erase(model.begin() + row);
        CheckSame(table, model, "RemoveRow");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fyllark::fuzz::ScratchFile("export.txt");
    const std::string_view bytes = fyllark::fuzz::AsText(data, size);
    fyllark::fuzz::WriteScratchFile(path, bytes);

    // Limits well below the real ones, so that refusing a file is reached too.
    ExportLoadLimits limits;
    limits.maxLines = 2000;
    limits.maxCells = 200'000;
    PreviewTable table;
    fyllark::platform::NoProgress progress;
    const ExportLoadResult result = LoadExportFile(table, path.string(), progress, limits);

    if (result.status != ExportLoadStatus::Loaded) {
        Check(result.status == ExportLoadStatus::TooLarge,
              "a file that exists was not loaded nor refused as too large");
        Check(table.RowCount() == 1, "a refused file left report rows");
        return 0;
    }
    Check(result.readLines <= limits.maxLines, "more lines read than the limit allows");
    Check(table.ColCount() >= 1, "a loaded table has no column");
    for (int row = 0; row < table.RowCount(); ++row) {
        for (int col = 0; col < table.ColCount(); ++col) {
            const std::string_view text = table.Text(row, col);
            // A location line is not split at its tabs; its name keeps them.
            const bool location = col == 0 && table.Background(row, 0) == LocationRowColor;
            const char* broken = !fyllark::platform::IsValidUtf8(text)                    ? "a loaded text is not UTF-8"
                                 : text.find('\r') != std::string_view::npos              ? "a loaded text holds a CR"
                                 : !location && text.find('\t') != std::string_view::npos ? "a field holds a tab"
                                                                                          : nullptr;
            if (broken != nullptr) {
                fyllark::fuzz::Fail(broken, "row " + std::to_string(row) + ", column " + std::to_string(col) + ": " +
                                                std::string(text));
            }
        }
    }
    if (static_cast<std::size_t>(table.RowCount()) * static_cast<std::size_t>(table.ColCount()) <= kMaxModelCells) {
        Dice dice(bytes);
        CheckEdits(table, dice);
    }
    return 0;
}
