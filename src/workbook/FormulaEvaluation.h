#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/Worksheet.h"

namespace fyllark::workbook {

// A formula's result, or a cell's value as a formula reads it.
struct FormulaValue {
    enum class Kind : std::uint8_t {
        Empty,
        Number,
        Text,
        Boolean,
        Error
    };
    Kind kind = Kind::Empty;
    double number = 0;  // the number; 1 or 0 for a Boolean
    std::string text;   // the text; the error's name ("#REF!") for an Error

    static FormulaValue Number(double value) { return {Kind::Number, value, {}}; }
    static FormulaValue Text(std::string value) { return {Kind::Text, 0, std::move(value)}; }
    static FormulaValue Boolean(bool value) { return {Kind::Boolean, value ? 1.0 : 0.0, {}}; }
    static FormulaValue Error(std::string_view name) { return {Kind::Error, 0, std::string(name)}; }
};

// What the evaluator reads of a workbook.
class FormulaSource {
public:
    virtual ~FormulaSource() = default;
    // The position of the sheet with this name (compared without regard to case); nullopt when there is none.
    virtual std::optional<int> SheetIndex(std::string_view name) const = 0;
    // The worksheet at the position; null for a chart or dialog sheet, and for one held as its part (no result
    // is computed from it then).
    virtual const Worksheet* SheetAt(int index) const = 0;
    virtual std::string_view SharedString(int index) const = 0;
};

// A number as a text result shows it: the spreadsheet's General form, 15 significant digits, exponent
// notation from 1E+15 up and below 1E-04 (1.5 -> "1.5", 0.1+0.2 -> "0.3", 2^50 -> "1.12589990684262E+15").
std::string GeneralNumberText(double value);

// Computes the results of the formulas of a workbook whose values are final, for storing beside the formulas
// so that readers which do not calculate show them. Only what it can compute exactly as a spreadsheet
// program would gets a result: references (to this or other sheets, ranges in SUM), literals, & + - * /,
// unary minus, %, comparisons, and IF, CONCATENATE, TRIM, UPPER, LOWER, LEFT, RIGHT, MID, LEN, TEXT (formats
// 0, 0.00 and the like, @, General) and SUM. A formula with anything else (another function, a defined
// name, a structured or external reference, an array formula), or depending on one, gets none; so does a
// formula in a circular reference, which Excel shows as 0 with a warning and LibreOffice as an error.
// Errors follow the spreadsheet's: #REF! for a sheet that is not there, #VALUE! for text in arithmetic,
// #DIV/0!. Where programs or languages differ, there is no result either: a truth value joined to a text
// (TRUE, SANT), a text read as a number unless it is a plain decimal number (dates, "50%", "1,5"), text
// ordered beyond ASCII letters and digits, case beyond Latin-1, a sum that cancels to almost nothing
// (rounded to 0 by rules of the program's own), a chain of more than a hundred formula cells. A written
// text stays a text ("0012"); an empty cell is "" to text and 0 to numbers. Each distinct formula text is parsed once
// and each cell evaluated once, so the many pages of a generated workbook that share their title-block formulas cost
// little. The sheets may be asked one at a time, in any order; cells must not change while the evaluator is in use.
class FormulaEvaluator;

// Formulas as they were parsed, by their text and by the content of their cells, kept from one evaluator to
// the next: a parse depends on the text alone, and the pages of a generated workbook, each evaluated on its
// own, share their formulas. For one evaluator at a time.
class ParsedFormulas {
public:
    ParsedFormulas();
    ~ParsedFormulas();
    ParsedFormulas(const ParsedFormulas&) = delete;
    ParsedFormulas& operator=(const ParsedFormulas&) = delete;

private:
    friend class FormulaEvaluator;
    // More cells' contents than this are forgotten when the next evaluator begins.
    static constexpr std::size_t kMaxCells = 4096;
    struct Table;
    std::unique_ptr<Table> m_table;
};

class FormulaEvaluator {
public:
    // kept: parses kept from earlier evaluators, used and added to by this one; none: its own.
    explicit FormulaEvaluator(const FormulaSource& source, ParsedFormulas* kept = nullptr);
    ~FormulaEvaluator();
    FormulaEvaluator(const FormulaEvaluator&) = delete;
    FormulaEvaluator& operator=(const FormulaEvaluator&) = delete;

    struct Outcome {
        std::optional<FormulaValue> value;  // nullopt: no result that can be computed exactly, or no formula
        // Every cell with the same content (formula and cached value as serialized) has the same result:
        // its formula names the sheet of each cell it reads.
        bool sameForContent = false;
    };
    // The result of the formula in the cell (1-based).
    Outcome Result(int sheet, int row, int column);
    // Forgets every value and sheet position it has read, keeping only the formulas it has parsed (which
    // depend on their text alone): for going on after cells or sheets have changed.
    void ForgetValues();

private:
    struct State;
    std::unique_ptr<ParsedFormulas> m_own;
    std::unique_ptr<State> m_state;
};

// Stores in the sheet at position `index` the results of its formulas that the evaluator computes and
// drops the cached ones it does not; cells alike in several sheets share one text through `done`. Called
// for each sheet before it is serialized; the cells it reads must hold their final values by then.
void StoreFormulaResults(Worksheet& sheet, int index, FormulaEvaluator& evaluator,
                         std::unordered_map<std::string, Worksheet::StoredCell>& done);

}  // namespace fyllark::workbook
