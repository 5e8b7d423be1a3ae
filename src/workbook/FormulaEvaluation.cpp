/*
 * Computes the results of formula cells, and leaves a cell without a result where a spreadsheet's
 * answer cannot be matched with certainty. A recursive-descent parser turns formula text into a
 * flat list of nodes, which the evaluator's state walks, following references into further cells
 * by the same path. Unknown results travel upwards as they are, while error names such as #REF!
 * are results like numbers and texts. Parsed formulas depend on text alone and may outlive an
 * evaluator; cell values are remembered until ForgetValues, which is needed once cells or sheets
 * change. The last function writes results back into a sheet.
 */
#include "workbook/FormulaEvaluation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "platform/TextCase.h"
#include "workbook/CellAddress.h"
#include "workbook/FormulaText.h"
#include "workbook/OoxmlText.h"
#include "workbook/Worksheet.h"
#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::size_t kMaxTextLength = 32767;  // in UTF-16 units, as the spreadsheet counts
// Formula cells followed through references, deeper than this the cell is left without a result (and
// not remembered as such: reached on a shorter path it may still get one).
constexpr int kMaxDepth = 100;
// Cells evaluated one inside another share this counter, so it can be reached before kMaxDepth: a
// chain of cells whose formulas are five parts deep stops after 80 cells.
constexpr int kMaxEvalDepth = 400;  // the same for the parts of formulas, counted over all of them
// Cells of ranges in sums looked at, over all formulas.
constexpr std::size_t kRangeBudget = 50'000'000;

constexpr std::string_view kRef = "#REF!";
constexpr std::string_view kValue = "#VALUE!";
constexpr std::string_view kDivZero = "#DIV/0!";
constexpr std::string_view kNum = "#NUM!";
// Accepted both as literals in a formula and as the stored value of an error cell, in exactly this
// spelling. No name is the start of another, so the parser can take the first that matches.
constexpr std::array<std::string_view, 7> kErrorNames = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                         "#NAME?", "#NUM!",   "#N/A"};

// ----- Values while evaluating: a FormulaValue, or "cannot be computed exactly" -----

struct Value {
    // False means that no result is offered, which is not the same as an error: #DIV/0! is a known
    // value.
    bool known = true;
    // Code that receives an unknown operand returns that operand itself rather than a fresh
    // Unknown(), so that this flag reaches CellValue, which then does not remember the result.
    bool tooDeep = false;  // unknown only because the chain of references was too long
    FormulaValue value;

    // An unknown value carries a default FormulaValue whose kind means nothing, hence the test of
    // known first.
    bool IsError() const { return known && value.kind == FormulaValue::Kind::Error; }
};

Value Known(FormulaValue value)
{
    return Value{true, false, std::move(value)};
}

Value Unknown()
{
    return Value{false, false, {}};
}

Value ErrorValue(std::string_view name)
{
    return Known(FormulaValue::Error(name));
}

// ----- Texts -----

// Characters whose case the spreadsheet and platform::ToUpper/ToLower map alike: ASCII and the Latin-1
// letters (without ß, µ and ÿ, whose partners lie outside Latin-1). False for anything else.
bool CaseMappable(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x80) {
            continue;
        }
        // In UTF-8 the lead bytes C2 and C3 cover U+0080 to U+00FF; a character with another lead
        // byte lies outside Latin-1.
        if (ch != 0xC2 && ch != 0xC3) {
            return false;
        }
        // A lead byte at the very end has lost its second byte, so the text is not valid UTF-8.
        if (i + 1 >= text.size()) {
            return false;
        }
        // The increment also consumes the second byte, so the loop goes on at the next character.
        const auto next = static_cast<unsigned char>(text[++i]);
        if (ch == 0xC2 && next == 0xB5) {
            return false;  // µ
        }
        if (ch == 0xC3 && (next == 0x9F || next == 0xBF)) {
            return false;  // ß, ÿ
        }
    }
    return true;
}

// The text as UTF-16 units' positions: the byte offset of each character; nullopt when a character
// needs two units (or the text is not UTF-8), where the spreadsheet's counting would split it.
std::optional<std::vector<std::size_t>> CharacterOffsets(std::string_view text)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // Lead bytes from F0 start four-byte characters, which lie above U+FFFF and take a
        // surrogate pair in UTF-16.
        if (ch >= 0xF0) {
            return std::nullopt;
        }
        if (ch >= 0xE0) {
            length = 3;
        } else if (ch >= 0xC0) {
            length = 2;
        } else if (ch >= 0x80) {
            // A continuation byte where a character should start: the text is not UTF-8.
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return std::nullopt;
        }
        // The text "aéb" gives the offsets 0, 1 and 3, as é takes two bytes. The number of offsets
        // is therefore the length in characters.
        offsets.push_back(i);
        i += length;
    }
    return offsets;
}

// Counts lead bytes and skips continuation bytes (10xxxxxx), with two units for a four-byte
// character: "é" counts 1, an emoji such as U+1F600 counts 2.
std::size_t Utf16Length(std::string_view text)
{
    std::size_t length = 0;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) != 0x80) {
            length += byte >= 0xF0 ? 2 : 1;
        }
    }
    return length;
}

// The number a text stands for when it is written as a plain decimal number (spaces around allowed);
// #VALUE! when it holds no digit at all (no reading of it is a number); unknown otherwise (dates, times,
// percentages, currencies and thousands separators read differently from locale to locale).
Value TextToNumber(std::string_view text)
{
    const std::string_view trimmed = platform::TrimSpaces(text);
    // This holds for an empty text as well, so ""+1 is #VALUE!, not 1.
    if (std::none_of(trimmed.begin(), trimmed.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return ErrorValue(kValue);
    }
    std::size_t i = 0;
    // The sign is read here because std::from_chars does not accept a leading plus.
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
        ++i;
    }
    const std::size_t start = i;
    // Steps over the characters a plain decimal number can have, with a sign allowed only right
    // after the e. "1,000" stops at the comma and "12%" at the percent sign, so both end up
    // unknown.
    while (
        i < trimmed.size() &&
        ((trimmed[i] >= '0' && trimmed[i] <= '9') || trimmed[i] == '.' || trimmed[i] == 'e' || trimmed[i] == 'E' ||
         ((trimmed[i] == '+' || trimmed[i] == '-') && i > start && (trimmed[i - 1] == 'e' || trimmed[i - 1] == 'E')))) {
        ++i;
    }
    if (i != trimmed.size() || start == i) {
        return Unknown();
    }
    double number = 0;
    const std::string_view body = trimmed.substr(start);
    const auto parsed = std::from_chars(body.data(), body.data() + body.size(), number);
    // The loop lets "1.2.3" through, but from_chars stops after "1.2" and the end pointer shows
    // it. A number too large for a double comes back as an error code.
    if (parsed.ec != std::errc() || parsed.ptr != body.data() + body.size() || !std::isfinite(number)) {
        return Unknown();
    }
    return Known(FormulaValue::Number(trimmed.front() == '-' ? -number : number));
}

// 15 significant digits of a finite non-zero number: the digits and the power of ten of the first.
struct Digits {
    // The first digit is not 0, as the number is not zero; the decimal point is implied after it.
    std::string digits;  // 15 of them, trailing zeros kept
    int exponent = 0;
};

Digits SignificantDigits(double value)
{
    std::array<char, 40> buffer{};
    // One digit before the point and 14 after it make 15: 1234.5 is written as
    // 1.23450000000000e+03, giving the digits 123450000000000 and the exponent 3. The sign is
    // dropped here and put back by the callers.
    std::snprintf(buffer.data(), buffer.size(), "%.14e", std::fabs(value));
    const std::string_view text(buffer.data());
    Digits out;
    out.digits.reserve(15);
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            out.digits += text[i];
        }
    }
    // A plus after the e has to be skipped, since from_chars would refuse it; a minus is left for
    // it to read. The e is there because the value is finite.
    std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(), out.exponent);
    return out;
}

// The number in fixed notation with `decimals` decimals and at least `integers` integer digits, rounded
// half away from zero on its 15 significant digits, as the spreadsheet's number formats round; nullopt
// for a negative number that rounds to zero (whether a minus sign shows then differs between programs).
std::optional<std::string> FixedNumberText(double value, int integers, int decimals)
{
    std::string digits;
    if (value != 0) {
        const Digits significant = SignificantDigits(value);
        // For 1.005 with two decimals the exponent is 0 and keep is 3: the digits 100 stay, the
        // next digit is 5, so they become 101 and the text 1.01. The double itself lies slightly
        // below 1.005, which rounding from the 15 digits hides.
        const int keep = significant.exponent + 1 + decimals;  // significant digits kept
        // Below 0 the number is less than a tenth of the last decimal place and rounds to zero. At
        // exactly 0 no digit is kept, yet the first may still round up: 0.006 with two decimals
        // becomes the single digit 1, later 0.01.
        if (keep >= 0) {
            std::string kept = significant.digits.substr(0, static_cast<std::size_t>(std::min(keep, 15)));
            const bool roundUp = keep < 15 && significant.digits[static_cast<std::size_t>(keep)] >= '5';
            // Places beyond the 15 known digits are filled with zeros, so a number of 16 integer
            // digits ends in 0.
            kept.append(static_cast<std::size_t>(std::max(0, keep - 15)), '0');
            if (roundUp) {
                std::size_t at = kept.size();
                // The carry runs through trailing nines, turning them to zeros. For 9.99 with one
                // decimal, 99 becomes 00, at reaches 0 and a 1 goes in front: 100, read as 10.0.
                while (at > 0 && kept[at - 1] == '9') {
                    kept[--at] = '0';
                }
                if (at == 0) {
                    kept.insert(kept.begin(), '1');
                } else {
                    ++kept[at - 1];
                }
            }
            digits = kept;
        }
    }
    // digits hold the number times 10^decimals; left-pad so that there are at least `integers` integer
    // digits (and one).
    if (digits.empty()) {
        // Nothing was kept, so the number is zero at this precision. With no decimals digits stays
        // empty, and the padding below supplies the integer zeros.
        digits = std::string(static_cast<std::size_t>(decimals), '0');
    }
    // An empty string counts as zero too, so -0.4 without decimals is caught here.
    const bool zero = std::all_of(digits.begin(), digits.end(), [](char ch) { return ch == '0'; });
    if (zero && value < 0) {
        return std::nullopt;
    }
    const int integerDigits = static_cast<int>(digits.size()) - decimals;
    // Without these zeros the substr below would be asked for a negative length. The single digit
    // 1 with two decimals becomes 01, that is .01.
    if (integerDigits < 0) {
        digits.insert(0, static_cast<std::size_t>(-integerDigits), '0');
    }
    std::string integerPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = digits.substr(integerPart.size());
    while (integerPart.size() > 1 && integerPart.front() == '0') {
        integerPart.erase(integerPart.begin());
    }
    if (integerPart == "0" && integers == 0) {
        integerPart.clear();
    }
    // The pattern 000 turns 7 into 007, and 0.00 gives a number below one its leading 0.
    if (static_cast<int>(integerPart.size()) < integers) {
        integerPart.insert(0, static_cast<std::size_t>(integers) - integerPart.size(), '0');
    }
    std::string out = value < 0 ? "-" : "";
    out += integerPart;
    if (decimals > 0) {
        out += '.';
        out += fraction;
    }
    return out;
}

}  // namespace

// Writes the number with up to 15 significant digits, in fixed notation when the exponent is from
// -4 to 14 and in scientific notation otherwise: 0.0001 stays as it is, 0.00001 becomes 1E-05 and
// 10 to the 15th becomes 1E+15. Joining texts relies on it, and so does Compare, to see whether
// two numbers agree to 15 digits.
std::string GeneralNumberText(double value)
{
    if (value == 0) {
        return "0";
    }
    // Written out here rather than with %G, whose exponent some C libraries write with three digits.
    const Digits significant = SignificantDigits(value);
    std::string digits = significant.digits;
    // 0.1+0.2 has the digits 300000000000000 and so ends as 0.3. One digit stays in any case.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int exponent = significant.exponent;
    std::string out = value < 0 ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "E-" : "E+";
        const std::string power = std::to_string(std::abs(exponent));
        // The exponent gets at least two digits, so 5 is written as 05.
        if (power.size() < 2) {
            out += '0';
        }
        out += power;
    } else if (exponent < 0) {
        out += "0.";
        // The point is followed by one zero fewer than the size of the exponent: 0.05 has the
        // exponent -2 and takes one zero before its 5.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // The number of digits before the point. 1200 has the digits 12 and the exponent 3, so two
        // zeros are added; 12.5 has 125 and the exponent 1, so the point goes after the second
        // digit.
        const auto integers = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integers) {
            out += digits;
            out.append(integers - digits.size(), '0');
        } else {
            out.append(digits, 0, integers);
            out += '.';
            out.append(digits, integers);
        }
    }
    return out;
}

namespace {

// ----- Parsed formulas -----

enum class Op : std::uint8_t {
    Number,
    Text,
    Boolean,
    Error,
    Missing,  // an argument left out: IF(A1,,1)
    Reference,
    Range,
    Negate,
    Plus,  // unary
    Percent,
    Add,
    Subtract,
    Multiply,
    Divide,
    Concat,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    If,
    Concatenate,
    Trim,
    Upper,
    Lower,
    Left,
    Right,
    Mid,
    Len,
    // The function TEXT; Text above is a literal in quotes.
    TextFunction,
    Sum,
};

// Row and column count from 1. A part without $ moves along when a shared formula is used in
// another cell than its master; a part with $ stays.
struct CellRef {
    int row = 0;
    int column = 0;
    bool rowAbsolute = false;
    bool columnAbsolute = false;
};

// One operation or operand of a formula. Which fields count depends on op, and a Boolean keeps its
// truth value as 0 or 1 in number.
struct Node {
    Op op = Op::Number;
    double number = 0;
    std::string text;    // a text literal, an error's name, or the sheet a reference names ("" for its own)
    bool named = false;  // a reference that names its sheet
    CellRef first;
    CellRef last;  // for a range
    // Positions in Formula::nodes, in the order written. Operands are added before the node that
    // uses them, so these are smaller than the node's own position.
    std::vector<int> args;
};

// A parsed formula as a flat list joined by positions, not pointers, so it can be moved as a
// whole. It is not changed after parsing, which lets many cells share it.
struct Formula {
    std::vector<Node> nodes;
    int root = -1;
    bool namesItsSheets = false;  // every reference names its sheet: the result is the same in any cell
};

// Both argument limits are inclusive, and an argument left empty between commas counts.
struct KnownFunction {
    std::string_view name;
    Op op;
    std::size_t minArgs;
    std::size_t maxArgs;
};

// Names are in capitals because the parser converts the word it read before looking it up. A new
// entry also needs its Op and a case in EvalNode.
constexpr std::array<KnownFunction, 11> kFunctions = {{
    {"IF", Op::If, 2, 3},
    {"CONCATENATE", Op::Concatenate, 1, 255},
    {"TRIM", Op::Trim, 1, 1},
    {"UPPER", Op::Upper, 1, 1},
    {"LOWER", Op::Lower, 1, 1},
    {"LEFT", Op::Left, 1, 2},
    {"RIGHT", Op::Right, 1, 2},
    {"MID", Op::Mid, 3, 3},
    {"LEN", Op::Len, 1, 1},
    {"TEXT", Op::TextFunction, 2, 2},
    {"SUM", Op::Sum, 1, 255},
}};

// With $ in the set, $B$7 is read as one word, and bytes from 0x80 keep letters beyond ASCII whole
// in unquoted sheet names. Operators and brackets are not in it, so they end a word.
bool IsWordChar(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.' ||
           ch == '$' || ch == '\\' || (static_cast<unsigned char>(ch) >= 0x80);
}

// "A1", "$B$7": the cell, with which parts are absolute.
std::optional<CellRef> ParseCellRef(std::string_view word)
{
    CellRef ref;
    std::size_t i = 0;
    if (i < word.size() && word[i] == '$') {
        ref.columnAbsolute = true;
        ++i;
    }
    const std::size_t letters = i;
    while (i < word.size() && ((word[i] >= 'A' && word[i] <= 'Z') || (word[i] >= 'a' && word[i] <= 'z'))) {
        ++i;
    }
    // A column has one to three letters, so longer words such as Sheet1 are no cells.
    if (i == letters || i - letters > 3) {
        return std::nullopt;
    }
    // The name is put together again without the $ signs, as ParseCellName gets just letters and
    // digits: $B$7 becomes B7.
    std::string name(word.substr(letters, i - letters));
    if (i < word.size() && word[i] == '$') {
        ref.rowAbsolute = true;
        ++i;
    }
    const std::string_view digits = word.substr(i);
    // Refuses a word without a row, a row starting with 0 and anything after the digits, so A01
    // and A1x are no cells.
    if (digits.empty() || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return std::nullopt;
    }
    name += digits;
    const auto position = ParseCellName(name);
    if (!position) {
        return std::nullopt;
    }
    ref.row = position->row;
    ref.column = position->column;
    return ref;
}

// A recursive-descent reader of the formulas it can evaluate; anything else fails the whole formula.
class Parser {
public:
    // The text is viewed, not copied, so it must outlive the parser. Parse moves the formula out,
    // so a parser serves for one call.
    explicit Parser(std::string_view text) : m_text(text) {}

    // Each level of precedence is a method that calls the next tighter one: comparison, &, plus
    // and minus, times and divide, percent, sign, operand. Each returns the position of its node,
    // or -1, which the callers pass up until the whole formula fails. 1+2*3 yields the nodes 1, 2,
    // 3, Multiply, Add, the last being the root.
    std::optional<Formula> Parse()
    {
        const int root = Comparison();
        SkipSpaces();
        // Text left over means that something was not understood: for "A1 B1" reading ends after
        // A1, and the formula is refused rather than cut short.
        if (root < 0 || m_pos != m_text.size()) {
            return std::nullopt;
        }
        m_formula.root = root;
        // Also true of a formula without references, such as 1+2, whose result does not depend on
        // the cell either.
        m_formula.namesItsSheets = std::all_of(m_formula.nodes.begin(), m_formula.nodes.end(), [](const Node& node) {
            return (node.op != Op::Reference && node.op != Op::Range) || node.named;
        });
        return std::move(m_formula);
    }

private:
    // Bounds the parser's own recursion, so a long run of signs or brackets cannot exhaust the
    // stack.
    static constexpr int kMaxNesting = 100;

    void SkipSpaces()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }
    // Spaces before the token are skipped even when it does not match; that is harmless, since the
    // next attempt would skip them too.
    bool Take(std::string_view token)
    {
        SkipSpaces();
        if (m_text.substr(m_pos, token.size()) == token) {
            m_pos += token.size();
            return true;
        }
        return false;
    }
    // Hands out a position rather than a pointer, because adding further nodes may move the list
    // in memory.
    int Add(Node node)
    {
        m_formula.nodes.push_back(std::move(node));
        return static_cast<int>(m_formula.nodes.size()) - 1;
    }
    // Accepts a failed operand on either side, so callers can pass on what the next level returned
    // without testing it.
    int Binary(Op op, int left, int right)
    {
        if (left < 0 || right < 0) {
            return -1;
        }
        Node node;
        node.op = op;
        node.args = {left, right};
        return Add(std::move(node));
    }

    int Comparison()
    {
        int left = Concatenation();
        while (left >= 0) {
            Op op{};
            // The two-character operators come first: were < tried before <=, it would match and
            // leave a = that no operand can start with. The loop groups to the left, so 1<2<3 is
            // (1<2)<3.
            if (Take("<=")) {
                op = Op::LessEqual;
            } else if (Take(">=")) {
                op = Op::GreaterEqual;
            } else if (Take("<>")) {
                op = Op::NotEqual;
            } else if (Take("<")) {
                op = Op::Less;
            } else if (Take(">")) {
                op = Op::Greater;
            } else if (Take("=")) {
                op = Op::Equal;
            } else {
                break;
            }
            left = Binary(op, left, Concatenation());
        }
        return left;
    }
    // Binds more loosely than plus and minus, so "A"&1+2 reads as "A"&(1+2) and gives A3.
    int Concatenation()
    {
        int left = Additive();
        while (left >= 0 && Take("&")) {
            left = Binary(Op::Concat, left, Additive());
        }
        return left;
    }
    // Groups to the left by making the node so far the left operand of the next: 10-4-3 is
    // (10-4)-3, that is 3.
    int Additive()
    {
        int left = Multiplicative();
        while (left >= 0) {
            if (Take("+")) {
                left = Binary(Op::Add, left, Multiplicative());
            } else if (Take("-")) {
                left = Binary(Op::Subtract, left, Multiplicative());
            } else {
                break;
            }
        }
        return left;
    }
    int Multiplicative()
    {
        int left = Postfix();
        while (left >= 0) {
            if (Take("*")) {
                left = Binary(Op::Multiply, left, Postfix());
            } else if (Take("/")) {
                left = Binary(Op::Divide, left, Postfix());
            } else {
                break;
            }
        }
        SkipSpaces();
        if (m_pos < m_text.size() && m_text[m_pos] == '^') {
            return -1;  // powers are not evaluated
        }
        return left;
    }
    // A percent sign applies to the operand together with its sign, and may repeat: 50%% is 0.5
    // divided by 100 once more.
    int Postfix()
    {
        int operand = Prefix();
        while (operand >= 0 && Take("%")) {
            Node node;
            node.op = Op::Percent;
            node.args = {operand};
            operand = Add(std::move(node));
        }
        return operand;
    }
    int Prefix()
    {
        // Bracketed expressions come back here through Comparison, so signs and brackets share one
        // count. Leaving early without lowering it does no harm, as -1 fails the whole formula.
        if (++m_depth > kMaxNesting) {
            return -1;
        }
        int result = -1;
        if (Take("-") || Take("+")) {
            // Take has just moved past the sign, so it is the character before m_pos.
            const Op op = m_text[m_pos - 1] == '-' ? Op::Negate : Op::Plus;
            const int operand = Prefix();
            if (operand >= 0) {
                Node node;
                node.op = op;
                node.args = {operand};
                result = Add(std::move(node));
            }
        } else {
            result = Primary();
        }
        --m_depth;
        return result;
    }

    int Primary()
    {
        SkipSpaces();
        if (m_pos >= m_text.size()) {
            return -1;
        }
        const char ch = m_text[m_pos];
        if (ch == '(') {
            ++m_pos;
            const int inner = Comparison();
            // The brackets leave no node of their own; the shape of the tree already holds the
            // grouping.
            return inner >= 0 && Take(")") ? inner : -1;
        }
        if (ch == '"') {
            return StringLiteral();
        }
        if (ch == '#') {
            for (const std::string_view name : kErrorNames) {
                if (m_text.substr(m_pos, name.size()) == name) {
                    m_pos += name.size();
                    Node node;
                    node.op = Op::Error;
                    node.text = std::string(name);
                    return Add(std::move(node));
                }
            }
            return -1;
        }
        if ((ch >= '0' && ch <= '9') || ch == '.') {
            // A number, unless it is a reference like 1:1 (rows), which is not evaluated either.
            return NumberLiteral();
        }
        if (ch == '\'') {
            std::string sheet;
            const std::size_t end = ReadQuoted(m_text, m_pos, sheet);
            // The character at end is the closing quote, so the exclamation mark has to follow at
            // once: 'My Sheet'!B2 goes on reading at B2.
            if (end + 1 >= m_text.size() || m_text[end + 1] != '!' || sheet.empty() || sheet.front() == '[' ||
                sheet.find(':') != std::string::npos) {
                return -1;  // another workbook, several sheets, or not a reference
            }
            m_pos = end + 2;
            return ReferenceAfterSheet(sheet, true);
        }
        if (!IsWordChar(ch)) {
            return -1;  // [external], {array}, ...
        }
        std::size_t end = m_pos;
        while (end < m_text.size() && IsWordChar(m_text[end])) {
            ++end;
        }
        const std::string_view word = m_text.substr(m_pos, end - m_pos);
        if (end < m_text.size() && m_text[end] == '!') {
            m_pos = end + 1;
            return ReferenceAfterSheet(std::string(word), true);
        }
        // Tested before TRUE and FALSE, so TRUE() is looked up as a function, is not in the table
        // and fails the formula.
        if (end < m_text.size() && m_text[end] == '(') {
            m_pos = end + 1;
            return Function(platform::ToUpper(word));
        }
        const std::string upper = platform::ToUpper(word);
        if (upper == "TRUE" || upper == "FALSE") {
            m_pos = end;
            Node node;
            node.op = Op::Boolean;
            node.number = upper == "TRUE" ? 1 : 0;
            return Add(std::move(node));
        }
        // m_pos still stands at the start of the word, which is read again there as a cell.
        return ReferenceAfterSheet({}, false);
    }

    int StringLiteral()
    {
        std::string text;
        const std::size_t end = ReadQuoted(m_text, m_pos, text);
        // The closing quote was not found.
        if (end >= m_text.size()) {
            return -1;
        }
        m_pos = end + 1;
        Node node;
        node.op = Op::Text;
        node.text = std::move(text);
        return Add(std::move(node));
    }

    int NumberLiteral()
    {
        std::size_t end = m_pos;
        // Several points are let through here; from_chars then stops at the second one, and the
        // end pointer below no longer matches.
        while (end < m_text.size() && ((m_text[end] >= '0' && m_text[end] <= '9') || m_text[end] == '.')) {
            ++end;
        }
        if (end < m_text.size() && (m_text[end] == 'E' || m_text[end] == 'e')) {
            std::size_t exponent = end + 1;
            if (exponent < m_text.size() && (m_text[exponent] == '+' || m_text[exponent] == '-')) {
                ++exponent;
            }
            const std::size_t digits = exponent;
            while (exponent < m_text.size() && m_text[exponent] >= '0' && m_text[exponent] <= '9') {
                ++exponent;
            }
            // An e without digits after it, as in 1E+, is no number.
            if (exponent == digits) {
                return -1;
            }
            end = exponent;
        }
        // Refuses the 1 of the row range 1:1 and the start of a name such as 2nd, which would
        // otherwise pass as a number followed by something else.
        if (end < m_text.size() && (IsWordChar(m_text[end]) || m_text[end] == ':' || m_text[end] == '!')) {
            return -1;
        }
        double number = 0;
        const auto parsed = std::from_chars(m_text.data() + m_pos, m_text.data() + end, number);
        if (parsed.ec != std::errc() || parsed.ptr != m_text.data() + end || !std::isfinite(number)) {
            return -1;
        }
        m_pos = end;
        Node node;
        node.op = Op::Number;
        node.number = number;
        return Add(std::move(node));
    }

    // A cell or a range of cells, at m_pos, on `sheet` when named.
    int ReferenceAfterSheet(const std::string& sheet, bool named)
    {
        // Reads the run of word characters at m_pos and moves past it, so the second call gets the
        // word after the colon.
        const auto word = [&]() {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) {
                ++m_pos;
            }
            return m_text.substr(start, m_pos - start);
        };
        const auto first = ParseCellRef(word());
        if (!first) {
            return -1;  // a defined name, a structured reference, a whole row or column, ...
        }
        Node node;
        node.op = Op::Reference;
        node.text = sheet;
        node.named = named;
        node.first = *first;
        // The second corner carries no sheet name: in Sheet1!A1:B2 both corners lie on Sheet1,
        // which the node stores once.
        if (m_pos < m_text.size() && m_text[m_pos] == ':') {
            ++m_pos;
            const auto last = ParseCellRef(word());
            if (!last) {
                return -1;
            }
            node.op = Op::Range;
            node.last = *last;
        }
        // After a cell these characters mean that the word was something else, as in A1:B2!C3, so
        // the reference is refused.
        if (m_pos < m_text.size() && (m_text[m_pos] == '(' || m_text[m_pos] == '[' || m_text[m_pos] == '!')) {
            return -1;
        }
        return Add(std::move(node));
    }

    int Function(const std::string& name)
    {
        // m_pos already stands behind the opening bracket. A function that is not in the table
        // fails the formula.
        const auto known = std::find_if(kFunctions.begin(), kFunctions.end(),
                                        [&](const KnownFunction& candidate) { return candidate.name == name; });
        if (known == kFunctions.end()) {
            return -1;
        }
        Node node;
        node.op = known->op;
        // An immediately closed bracket gives no arguments at all, not one missing argument; the
        // count below then refuses it.
        if (!Take(")")) {
            while (true) {
                SkipSpaces();
                int arg = -1;
                // Neither the comma nor the closing bracket is consumed here; the Take calls below
                // do that. IF(A1,,1) thus gets three arguments, the middle one Missing.
                if (m_pos < m_text.size() && (m_text[m_pos] == ',' || m_text[m_pos] == ')')) {
                    Node missing;
                    missing.op = Op::Missing;
                    arg = Add(std::move(missing));
                } else {
                    ++m_depth;
                    // An argument counts towards the nesting here and again in Prefix, so about 50
                    // function calls can stand one inside another.
                    arg = m_depth > kMaxNesting ? -1 : Comparison();
                    --m_depth;
                }
                if (arg < 0) {
                    return -1;
                }
                node.args.push_back(arg);
                if (Take(")")) {
                    break;
                }
                if (!Take(",")) {
                    return -1;
                }
            }
        }
        // Checked once all arguments are read, which lets the evaluator index args up to minArgs
        // without testing.
        if (node.args.size() < known->minArgs || node.args.size() > known->maxArgs) {
            return -1;
        }
        return Add(std::move(node));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
    Formula m_formula;
};

// ----- What a formula cell holds -----

enum class FormulaKind : std::uint8_t {
    Normal,
    // Carries the formula text and the range of cells it is shared with.
    SharedMaster,
    // Carries just the index of the shared formula; the text is found through the master.
    SharedChild,
    // Any other formula type, and content that could not be read as XML. Such cells get no result.
    Other
};

struct CellFormula {
    FormulaKind kind = FormulaKind::Other;
    // Points into the table of formulas by text, which owns it, so the two tables have to be
    // emptied together.
    const Formula* formula = nullptr;  // null when it cannot be evaluated
    std::string sharedIndex;           // si of a shared formula
    std::optional<CellRange> sharedRange;
};

// Tells what a cell's content begins with, without parsing it, and ignores a namespace prefix:
// both <f> and <x:f t="shared"> begin with f. The name is compared whole, so a longer name
// starting with f does not match.
bool StartsWithElement(std::string_view content, std::string_view localName)
{
    if (content.size() < 2 || content.front() != '<') {
        return false;
    }
    std::size_t end = 1;
    while (end < content.size() && content[end] != ' ' && content[end] != '>' && content[end] != '/') {
        ++end;
    }
    std::string_view name = content.substr(1, end - 1);
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        name = name.substr(colon + 1);
    }
    return name == localName;
}

}  // namespace

// Formulas by their text, cells' formulas by the cell's content: pages share both.
struct ParsedFormulas::Table {
    // A null entry records a text that cannot be evaluated, so it is not parsed again. The
    // formulas sit behind pointers and keep their address while the map grows, which the
    // CellFormula entries and running evaluations rely on.
    std::unordered_map<std::string, std::unique_ptr<Formula>> formulas;
    // The transparent hash lets find take a string_view, so looking up a cell's content makes no
    // string.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, CellFormula, TextHash, std::equal_to<>> cellFormulas;
};

ParsedFormulas::ParsedFormulas() : m_table(std::make_unique<Table>())
{
}

// Defined here because destroying the unique_ptr needs the complete Table, which other files see
// only by name.
ParsedFormulas::~ParsedFormulas() = default;

// Everything an evaluator remembers. The two formula tables belong to a ParsedFormulas and are
// used by reference; the sheet numbers, shared masters and cell values are its own and depend on
// the workbook's present state.
struct FormulaEvaluator::State {
    State(const FormulaSource& from, ParsedFormulas::Table& kept)
        : source(from), formulas(kept.formulas), cellFormulas(kept.cellFormulas)
    {
    }

    // Held by reference, so the source has to outlive the evaluator.
    const FormulaSource& source;
    std::unordered_map<std::string, std::unique_ptr<Formula>>& formulas;
    std::unordered_map<std::string, CellFormula, ParsedFormulas::Table::TextHash, std::equal_to<>>& cellFormulas;
    // A name without a sheet is kept too, as nullopt, so it is asked for once.
    std::unordered_map<std::string, std::optional<int>> sheets;  // by the name as written
    // The row and column are those of the cell holding the shared formula's text; the other cells'
    // offsets are counted from there. The range says which cells may use it.
    struct SharedMaster {
        const Formula* formula = nullptr;
        int row = 0;
        int column = 0;
        CellRange range;
    };
    std::unordered_map<int, std::unordered_map<std::string, SharedMaster>> sharedMasters;  // by sheet, si
    // Running marks a cell whose evaluation has begun but not ended. Meeting it again means that
    // the references lead back to it.
    enum class Progress : std::uint8_t {
        Running,
        Done
    };
    struct Memo {
        Progress progress = Progress::Running;
        Value value;
    };
    std::unordered_map<std::uint64_t, Memo> cells;
    int depth = 0;      // formula cells being evaluated, one inside another
    int evalDepth = 0;  // formula parts being evaluated, one inside another
    // One allowance for all sums together. Once used up it stays at 0, and sums that reach a
    // stored row have no result until ForgetValues refills it.
    std::size_t rangeBudget = kRangeBudget;

    static std::uint64_t Key(int sheet, int row, int column)
    {
        return (static_cast<std::uint64_t>(sheet) << 34U) | (static_cast<std::uint64_t>(row) << 14U) |
               static_cast<std::uint64_t>(column - 1);
    }

    const Formula* ParsedFormula(const std::string& text)
    {
        // The entry is made before parsing and stays null if that fails or is skipped, as it is
        // for a text containing _x. The pointer returned is valid until the table is emptied.
        auto [found, fresh] = formulas.try_emplace(text);
        if (fresh && text.find("_x") == std::string::npos) {
            if (auto parsed = Parser(text).Parse()) {
                found->second = std::make_unique<Formula>(std::move(*parsed));
            }
        }
        return found->second.get();
    }

    const CellFormula& FormulaOf(std::string_view content)
    {
        // The key is the cell's whole inner XML, including a cached value, so equal formulas with
        // different cached values have separate entries here but share the parsed formula.
        if (const auto found = cellFormulas.find(content); found != cellFormulas.end()) {
            return found->second;
        }
        const std::string key(content);
        CellFormula cell;
        pugi::xml_document doc;
        // The content can be several elements side by side, such as a formula and its value, so
        // they are given one root. pugixml does not resolve namespaces, so an undeclared prefix is
        // no obstacle.
        const std::string wrapped = "<c>" + key + "</c>";
        if (doc.load_buffer(wrapped.data(), wrapped.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                            pugi::encoding_utf8)) {
            const pugi::xml_node f = ChildByLocalName(doc.first_child(), "f");
            const std::string_view type = f.attribute("t").value();
            if (type.empty() || type == "normal") {
                cell.kind = FormulaKind::Normal;
                cell.formula = ParsedFormula(f.text().get());
            } else if (type == "shared") {
                cell.sharedIndex = f.attribute("si").value();
                // Within a shared formula, the cell with a ref attribute is the master; the others
                // name just the index.
                if (f.attribute("ref")) {
                    cell.kind = FormulaKind::SharedMaster;
                    cell.sharedRange = ParseRangeName(f.attribute("ref").value());
                    cell.formula = ParsedFormula(f.text().get());
                } else {
                    cell.kind = FormulaKind::SharedChild;
                }
            }
        }
        // References to elements of an unordered_map survive its growth, so callers may keep this
        // one while evaluating other cells adds entries.
        return cellFormulas.emplace(key, std::move(cell)).first->second;
    }

    // The masters of the shared formulas of a sheet, found once.
    const std::unordered_map<std::string, SharedMaster>& SharedMasters(int sheet, const Worksheet& worksheet)
    {
        const auto found = sharedMasters.find(sheet);
        if (found != sharedMasters.end()) {
            return found->second;
        }
        std::unordered_map<std::string, SharedMaster> masters;
        for (const Row& row : worksheet.Rows()) {
            for (const Cell& cell : row.cells) {
                // A search in the raw text comes first, so that the many cells without a shared
                // formula are not parsed as XML.
                if (cell.Content().find("t=\"shared\"") == std::string_view::npos ||
                    !StartsWithElement(cell.Content(), "f")) {
                    continue;
                }
                const CellFormula& formula = FormulaOf(cell.Content());
                if (formula.kind == FormulaKind::SharedMaster && formula.sharedRange) {
                    // If an index appears twice, emplace keeps the first master met. A master
                    // whose formula cannot be evaluated is entered with a null pointer, which
                    // FormulaCellValue tests.
                    masters.emplace(formula.sharedIndex,
                                    SharedMaster{formula.formula, row.number, cell.column, *formula.sharedRange});
                }
            }
        }
        return sharedMasters.emplace(sheet, std::move(masters)).first->second;
    }

    std::optional<int> SheetNamed(const std::string& name)
    {
        auto [found, fresh] = sheets.try_emplace(name);
        if (fresh) {
            found->second = source.SheetIndex(name);
        }
        return found->second;
    }

    // ----- Cells -----

    Value CellValue(int sheet, int row, int column)
    {
        const std::uint64_t key = Key(sheet, row, column);
        if (const auto found = cells.find(key); found != cells.end()) {
            // With A1 holding =B1 and B1 holding =A1, A1 is marked, B1 asks for A1 and gets
            // unknown here, and both end without a result.
            if (found->second.progress == Progress::Running) {
                return Unknown();  // a circular reference
            }
            return found->second.value;
        }
        const Worksheet* worksheet = source.SheetAt(sheet);
        if (worksheet == nullptr) {
            return Unknown();
        }
        const Cell* cell = worksheet->FindCell(row, column);
        // A cell the sheet does not store is known to be empty, which is different from unknown.
        if (cell == nullptr) {
            return Known({});
        }
        // Plain cells are read directly: they are not remembered and do not count towards the
        // depth.
        if (!StartsWithElement(cell->Content(), "f")) {
            return StoredCellValue(*cell);
        }
        if (depth >= kMaxDepth) {
            Value deep = Unknown();
            deep.tooDeep = true;
            return deep;
        }
        // The mark has to be set before evaluating, or a circular reference would run on to the
        // depth limit instead of being recognized.
        cells[key] = Memo{};
        ++depth;
        Value value = FormulaCellValue(sheet, *worksheet, row, column, *cell);
        --depth;
        // Forgotten so that the cell can be tried again from a nearer starting point.
        if (value.tooDeep) {
            cells.erase(key);
        } else {
            // Looked up afresh by key, since evaluating other cells may have made the map grow and
            // spoiled an iterator.
            cells[key] = Memo{Progress::Done, value};
        }
        return value;
    }

    Value StoredCellValue(const Cell& cell)
    {
        // The cell may carry its shared string index itself, so this comes before the look at the
        // content.
        if (cell.sharedString >= 0) {
            return Known(FormulaValue::Text(std::string(source.SharedString(cell.sharedString))));
        }
        if (cell.Content().empty()) {
            return Known({});
        }
        const std::string stored = Worksheet::StoredValue(cell);
        switch (cell.type) {
        case CellType::SharedString: {
            // Stays -1 if nothing can be read, and the test below turns that into unknown.
            int index = -1;
            const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), index);
            if (parsed.ec != std::errc() || index < 0) {
                return Unknown();
            }
            return Known(FormulaValue::Text(std::string(source.SharedString(index))));
        }
        case CellType::String:
        case CellType::InlineString: return Known(FormulaValue::Text(stored));
        case CellType::Boolean: return Known(FormulaValue::Boolean(stored == "TRUE"));
        case CellType::Error:
            // An error name outside the list is left unknown, so the error values in use stay
            // limited to the listed names.
            if (std::find(kErrorNames.begin(), kErrorNames.end(), stored) == kErrorNames.end()) {
                return Unknown();
            }
            return ErrorValue(stored);
        case CellType::Date: return Unknown();
        case CellType::None:
        case CellType::Number: {
            // A cell without a value, for instance one that is merely formatted, counts as empty.
            if (stored.empty()) {
                return Known({});
            }
            double number = 0;
            const auto parsed = std::from_chars(stored.data(), stored.data() + stored.size(), number);
            // The whole text has to be a number; one with something after it is not cut short but
            // left unknown.
            if (parsed.ec != std::errc() || parsed.ptr != stored.data() + stored.size() || !std::isfinite(number)) {
                return Unknown();
            }
            return Known(FormulaValue::Number(number));
        }
        }
        return Unknown();
    }

    Value FormulaCellValue(int sheet, const Worksheet& worksheet, int row, int column, const Cell& cell)
    {
        const CellFormula& formula = FormulaOf(cell.Content());
        switch (formula.kind) {
        case FormulaKind::Normal:
            return formula.formula == nullptr ? Unknown() : Evaluate(*formula.formula, sheet, 0, 0);
        case FormulaKind::SharedMaster:
        case FormulaKind::SharedChild: {
            // The master takes the same way as the other cells and finds itself, with both offsets
            // 0.
            const auto& masters = SharedMasters(sheet, worksheet);
            const auto master = masters.find(formula.sharedIndex);
            // A cell outside the master's range gets no result even if it names the same index.
            if (master == masters.end() || master->second.formula == nullptr || row < master->second.range.firstRow ||
                row > master->second.range.lastRow || column < master->second.range.firstColumn ||
                column > master->second.range.lastColumn) {
                return Unknown();
            }
            // With A2*2 in the master C2, cell C5 has the row offset 3 and computes A5*2. Written
            // as $A$2, the reference would stay on A2.
            return Evaluate(*master->second.formula, sheet, row - master->second.row, column - master->second.column);
        }
        case FormulaKind::Other: return Unknown();
        }
        return Unknown();
    }

    // ----- Evaluation -----

    struct Context {
        // Stays the same for all parts of one formula; a reference into another formula cell
        // starts a new Context in Evaluate.
        const Formula& formula;
        // The sheet holding the formula, meant by references that name none.
        int sheet;
        int rowOffset;  // of a shared formula's cell from its master
        int columnOffset;
    };

    // The sheet a reference is on; nullopt (with #REF! in `error`) for a sheet that is not there.
    std::optional<int> ReferenceSheet(const Node& node, const Context& context, Value& error)
    {
        if (!node.named) {
            return context.sheet;
        }
        const auto sheet = SheetNamed(node.text);
        if (!sheet) {
            error = ErrorValue(kRef);
        }
        return sheet;
    }

    // The cell a reference points at, moved with a shared formula; nullopt when that falls off the sheet.
    static std::optional<std::pair<int, int>> Position(const CellRef& ref, const Context& context)
    {
        const int row = ref.row + (ref.rowAbsolute ? 0 : context.rowOffset);
        const int column = ref.column + (ref.columnAbsolute ? 0 : context.columnOffset);
        // Moving can push a reference past an edge: A1 with a row offset of -1 would be row 0. The
        // callers answer with #REF!.
        if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
            return std::nullopt;
        }
        return std::pair{row, column};
    }

    Value Evaluate(const Formula& formula, int sheet, int rowOffset, int columnOffset)
    {
        const Context context{formula, sheet, rowOffset, columnOffset};
        Value value = Eval(formula.root, context);
        // Done for the finished formula alone. Inside it an empty cell must stay empty, since
        // ""&A1 is then an empty text, and comparing it with "" gives TRUE.
        if (value.known && value.value.kind == FormulaValue::Kind::Empty) {
            value.value = FormulaValue::Number(0);  // a formula showing an empty cell shows 0
        }
        return value;
    }

    Value Eval(int index, const Context& context)
    {
        // The parts of a formula are evaluated through this method rather than through EvalNode
        // directly, so the count covers the whole recursion.
        if (evalDepth >= kMaxEvalDepth) {
            Value deep = Unknown();
            deep.tooDeep = true;
            return deep;
        }
        ++evalDepth;
        Value value = EvalNode(index, context);
        --evalDepth;
        return value;
    }

    Value EvalNode(int index, const Context& context)
    {
        // The reference stays good although evaluating may parse further formulas: the table holds
        // them behind pointers and a parsed formula is not altered.
        const Node& node = context.formula.nodes[static_cast<std::size_t>(index)];
        switch (node.op) {
        case Op::Number: return Known(FormulaValue::Number(node.number));
        case Op::Text: return Known(FormulaValue::Text(node.text));
        case Op::Boolean: return Known(FormulaValue::Boolean(node.number != 0));
        case Op::Error: return ErrorValue(node.text);
        case Op::Missing: return Known({});
        case Op::Reference: {
            Value error;
            const auto sheet = ReferenceSheet(node, context, error);
            if (!sheet) {
                return error;
            }
            const auto position = Position(node.first, context);
            if (!position) {
                return ErrorValue(kRef);
            }
            return CellValue(*sheet, position->first, position->second);
        }
        case Op::Range: return Unknown();                   // a range outside SUM is read by intersection
        case Op::Plus: return Eval(node.args[0], context);  // leaves its operand as it is, text too
        case Op::Negate:
        case Op::Percent: {
            // Number turns an empty operand into 0 and a text like "5" into 5, so -"5" is -5.
            Value operand = Number(Eval(node.args[0], context));
            if (!operand.known || operand.IsError()) {
                return operand;
            }
            if (node.op == Op::Negate) {
                return Known(FormulaValue::Number(-operand.value.number));
            }
            return Known(FormulaValue::Number(operand.value.number / 100));
        }
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide: return Arithmetic(node, context);
        case Op::Concat: {
            // The left side is settled first, so its error is the one shown when both sides fail.
            Value left = TextOf(Eval(node.args[0], context));
            if (!left.known || left.IsError()) {
                return left;
            }
            Value right = TextOf(Eval(node.args[1], context));
            if (!right.known || right.IsError()) {
                return right;
            }
            return Joined(left.value.text + right.value.text);
        }
        case Op::Equal:
        case Op::NotEqual:
        case Op::Less:
        case Op::LessEqual:
        case Op::Greater:
        case Op::GreaterEqual: return Compare(node, context);
        case Op::If: {
            // Just the chosen branch is evaluated, so an error, a circular reference or an unknown
            // part in the other does not spoil the result.
            Value condition = Eval(node.args[0], context);
            if (!condition.known || condition.IsError()) {
                return condition;
            }
            bool truth = false;
            switch (condition.value.kind) {
            case FormulaValue::Kind::Empty: truth = false; break;
            case FormulaValue::Kind::Number:
            case FormulaValue::Kind::Boolean: truth = condition.value.number != 0; break;
            default: return Unknown();  // text: "TRUE" and "FALSE" read as truth values, others not
            }
            if (truth) {
                return Branch(node.args[1], context);
            }
            // IF(A1,1) without a third argument gives FALSE, whereas IF(A1,1,) has an empty third
            // argument, which Branch turns into 0.
            if (node.args.size() < 3) {
                return Known(FormulaValue::Boolean(false));
            }
            return Branch(node.args[2], context);
        }
        case Op::Concatenate: {
            std::string joined;
            for (const int arg : node.args) {
                if (context.formula.nodes[static_cast<std::size_t>(arg)].op == Op::Range) {
                    return Unknown();
                }
                Value part = TextOf(Eval(arg, context));
                // The first argument that is an error or unknown decides the result, and the later
                // ones are not evaluated.
                if (!part.known || part.IsError()) {
                    return part;
                }
                joined += part.value.text;
            }
            return Joined(std::move(joined));
        }
        case Op::Trim: {
            Value text = TextOf(Eval(node.args[0], context));
            if (!text.known || text.IsError()) {
                return text;
            }
            std::string trimmed;
            for (const char ch : text.value.text) {
                // Drops a space at the start or after another one, so at most one is left at the
                // end, removed below: "  a   b " becomes "a b". Tabs and no-break spaces are kept.
                if (ch == ' ' && (trimmed.empty() || trimmed.back() == ' ')) {
                    continue;
                }
                trimmed += ch;
            }
            if (!trimmed.empty() && trimmed.back() == ' ') {
                trimmed.pop_back();
            }
            return Known(FormulaValue::Text(std::move(trimmed)));
        }
        case Op::Upper:
        case Op::Lower: {
            Value text = TextOf(Eval(node.args[0], context));
            if (!text.known || text.IsError()) {
                return text;
            }
            // Beyond ASCII and these Latin-1 letters the two case mappings might differ, so no
            // result is given.
            if (!CaseMappable(text.value.text)) {
                return Unknown();
            }
            return Known(FormulaValue::Text(node.op == Op::Upper ? platform::ToUpper(text.value.text)
                                                                 : platform::ToLower(text.value.text)));
        }
        case Op::Left:
        case Op::Right:
        case Op::Mid:
        case Op::Len: return Substring(node, context);
        case Op::TextFunction: return TextFunction(node, context);
        case Op::Sum: return Sum(node, context);
        }
        return Unknown();
    }

    // An IF's chosen branch; an argument left out is 0.
    Value Branch(int index, const Context& context)
    {
        // Eval would return an empty value here, and IF(TRUE,)&"x" would then be x instead of 0x.
        if (context.formula.nodes[static_cast<std::size_t>(index)].op == Op::Missing) {
            return Known(FormulaValue::Number(0));
        }
        return Eval(index, context);
    }

    static Value Joined(std::string text)
    {
        // A text has at least as many bytes as UTF-16 units, so a short one passes on its byte
        // count and the units are counted just for long ones.
        if (text.size() > kMaxTextLength && Utf16Length(text) > kMaxTextLength) {
            return ErrorValue(kValue);
        }
        return Known(FormulaValue::Text(std::move(text)));
    }

    // The value as a number, for arithmetic.
    static Value Number(Value value)
    {
        // Returned as it came, so that the tooDeep flag is not lost.
        if (!value.known) {
            return value;
        }
        switch (value.value.kind) {
        case FormulaValue::Kind::Empty: return Known(FormulaValue::Number(0));
        case FormulaValue::Kind::Number:
        case FormulaValue::Kind::Error: return value;
        case FormulaValue::Kind::Boolean: return Known(FormulaValue::Number(value.value.number));
        case FormulaValue::Kind::Text: return TextToNumber(value.value.text);
        }
        return Unknown();
    }

    // The value as a text, for joining. How a truth value reads differs with the program's language.
    static Value TextOf(Value value)
    {
        if (!value.known) {
            return value;
        }
        switch (value.value.kind) {
        case FormulaValue::Kind::Empty: return Known(FormulaValue::Text({}));
        // Joining uses the 15-digit text, not the full double: (0.1+0.2)&"" is 0.3.
        case FormulaValue::Kind::Number: return Known(FormulaValue::Text(GeneralNumberText(value.value.number)));
        case FormulaValue::Kind::Text:
        case FormulaValue::Kind::Error: return value;
        case FormulaValue::Kind::Boolean: return Unknown();
        }
        return Unknown();
    }

    Value Arithmetic(const Node& node, const Context& context)
    {
        // As with joining, the left operand's error wins, and the right operand is then not
        // evaluated.
        Value left = Number(Eval(node.args[0], context));
        if (!left.known || left.IsError()) {
            return left;
        }
        Value right = Number(Eval(node.args[1], context));
        if (!right.known || right.IsError()) {
            return right;
        }
        const double a = left.value.number;
        const double b = right.value.number;
        double result = 0;
        switch (node.op) {
        case Op::Add: result = a + b; break;
        case Op::Subtract: result = a - b; break;
        case Op::Multiply: result = a * b; break;
        default:
            // Division is the one operation left for default. The test also catches 0/0, which
            // would otherwise be no number and come out as #NUM!.
            if (b == 0) {
                return ErrorValue(kDivZero);
            }
            result = a / b;
            break;
        }
        return NumberResult(result, std::max(std::fabs(a), std::fabs(b)),
                            node.op == Op::Add || node.op == Op::Subtract);
    }

    // A computed number; a sum or difference that all but cancels is left unknown, as spreadsheet programs
    // round such a result to zero by rules of their own.
    static Value NumberResult(double result, double magnitude, bool additive)
    {
        // An overflow, such as 1E+300*1E+300, becomes infinite and is shown as #NUM!.
        if (!std::isfinite(result)) {
            return ErrorValue(kNum);
        }
        // 0.3-0.1-0.2 leaves about -2.8E-17 in doubles, while the larger operand of the last step
        // is 0.2 and the bound 2E-15, so the result is unknown. An exact 0 passes, and so does
        // 1-0.9, whose result is far above the bound.
        if (additive && result != 0 && std::fabs(result) < magnitude * 1e-14) {
            return Unknown();
        }
        return Known(FormulaValue::Number(result));
    }

    Value Compare(const Node& node, const Context& context)
    {
        Value left = Eval(node.args[0], context);
        if (!left.known || left.IsError()) {
            return left;
        }
        Value right = Eval(node.args[1], context);
        if (!right.known || right.IsError()) {
            return right;
        }
        using Kind = FormulaValue::Kind;
        // Copies, because filling in an empty side changes them.
        FormulaValue a = left.value;
        FormulaValue b = right.value;
        // An empty cell takes the other side's kind: 0, "" or FALSE.
        const auto fill = [](FormulaValue& empty, const FormulaValue& other) {
            if (empty.kind != Kind::Empty) {
                return;
            }
            // If both sides are empty, the first call makes a the number 0 and the second gives b
            // the same kind, so they are equal.
            empty.kind = other.kind == Kind::Empty ? Kind::Number : other.kind;
            empty.number = 0;
            empty.text.clear();
        };
        fill(a, b);
        fill(b, a);
        // Numbers come before texts, texts before truth values.
        const auto rank = [](Kind kind) { return kind == Kind::Number ? 0 : kind == Kind::Text ? 1 : 2; };
        int order = 0;
        // Different kinds are ordered by kind alone, without conversion: the number 5 is less than
        // the text "1".
        if (rank(a.kind) != rank(b.kind)) {
            order = rank(a.kind) < rank(b.kind) ? -1 : 1;
        } else if (a.kind == Kind::Text && a.text == b.text) {
            order = 0;
        } else if (a.kind == Kind::Text) {
            // Reached when the texts differ as written; identical ones were settled above,
            // whatever characters they hold.
            if (!CaseMappable(a.text) || !CaseMappable(b.text)) {
                return Unknown();
            }
            const std::string upperA = platform::ToUpper(a.text);
            const std::string upperB = platform::ToUpper(b.text);
            // Equality needs no collation, so = and <> are answered for punctuation too, while the
            // ordering operators go on just for letters, digits and spaces.
            if (upperA != upperB && node.op != Op::Equal && node.op != Op::NotEqual) {
                // Collation orders punctuation and letters beyond ASCII by rules of its own.
                const auto plain = [](const std::string& text) {
                    return std::all_of(text.begin(), text.end(), [](char ch) {
                        return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ';
                    });
                };
                if (!plain(upperA) || !plain(upperB)) {
                    return Unknown();
                }
            }
            order = upperA.compare(upperB) < 0 ? -1 : upperA == upperB ? 0 : 1;
        } else {
            // 0.1+0.2 and 0.3 differ as doubles, yet both are written 0.3, so comparing them has
            // no result.
            if (a.number != b.number && GeneralNumberText(a.number) == GeneralNumberText(b.number)) {
                return Unknown();  // equal to 15 digits: programs differ in whether they call them equal
            }
            // Truth values come this way as well, as 0 and 1, so FALSE is less than TRUE.
            order = a.number < b.number ? -1 : a.number == b.number ? 0 : 1;
        }
        bool result = false;
        switch (node.op) {
        case Op::Equal: result = order == 0; break;
        case Op::NotEqual: result = order != 0; break;
        case Op::Less: result = order < 0; break;
        case Op::LessEqual: result = order <= 0; break;
        case Op::Greater: result = order > 0; break;
        default: result = order >= 0; break;
        }
        return Known(FormulaValue::Boolean(result));
    }

    // A whole number argument (a count or a position), truncated as the text functions do.
    Value Count(int index, const Context& context)
    {
        Value value = Number(Eval(index, context));
        if (value.known && !value.IsError()) {
            // Cuts towards zero: 2.9 characters are 2, and -0.5 becomes a zero that passes the
            // callers' tests for negative numbers.
            value.value.number = std::trunc(value.value.number);
        }
        return value;
    }

    Value Substring(const Node& node, const Context& context)
    {
        Value text = TextOf(Eval(node.args[0], context));
        if (!text.known || text.IsError()) {
            return text;
        }
        // Byte positions of the characters, needed to cut UTF-8 text by character. A text with
        // characters of two UTF-16 units is left unknown, even for LEN.
        const auto offsets = CharacterOffsets(text.value.text);
        if (!offsets) {
            return Unknown();
        }
        const std::string& whole = text.value.text;
        const double length = static_cast<double>(offsets->size());
        const auto piece = [&](double from, double count) {  // 0-based character positions
            // Limited to the length while still doubles, so a count such as 1E+300 is not
            // converted to an integer that cannot hold it. MID("abcdef",2,3) calls this with 1 and
            // 3 and gets the characters from 1 up to, not including, 4: bcd.
            const auto first = static_cast<std::size_t>(std::min(from, length));
            const auto end = static_cast<std::size_t>(std::min(from + count, length));
            // A position at the end has no offset of its own and stands for the byte length, which
            // gives an empty or a full remainder.
            const std::size_t begin = first < offsets->size() ? (*offsets)[first] : whole.size();
            const std::size_t stop = end < offsets->size() ? (*offsets)[end] : whole.size();
            return Known(FormulaValue::Text(whole.substr(begin, stop - begin)));
        };
        if (node.op == Op::Len) {
            return Known(FormulaValue::Number(length));
        }
        // The default for LEFT and RIGHT without a second argument. An argument left empty after
        // the comma is a count of 0 instead.
        double count = 1;
        if (node.op == Op::Mid) {
            Value start = Count(node.args[1], context);
            if (!start.known || start.IsError()) {
                return start;
            }
            Value chars = Count(node.args[2], context);
            if (!chars.known || chars.IsError()) {
                return chars;
            }
            // MID counts from 1, so a start of 0 is an error, while a start past the end gives an
            // empty text.
            if (start.value.number < 1 || chars.value.number < 0) {
                return ErrorValue(kValue);
            }
            return piece(start.value.number - 1, chars.value.number);
        }
        if (node.args.size() > 1) {
            Value chars = Count(node.args[1], context);
            if (!chars.known || chars.IsError()) {
                return chars;
            }
            count = chars.value.number;
            if (count < 0) {
                return ErrorValue(kValue);
            }
        }
        if (node.op == Op::Left) {
            return piece(0, count);
        }
        // A count longer than the text would start before it, so the start is held at 0:
        // RIGHT("abc",5) is abc.
        return piece(std::max(0.0, length - count), count);
    }

    Value TextFunction(const Node& node, const Context& context)
    {
        Value value = Eval(node.args[0], context);
        if (!value.known || value.IsError()) {
            return value;
        }
        Value format = TextOf(Eval(node.args[1], context));
        if (!format.known || format.IsError()) {
            return format;
        }
        const std::string& pattern = format.value.text;
        const bool general = platform::EqualsIgnoreCase(pattern, "General");
        int integers = 0;
        int decimals = -1;
        // This pattern means the value as text, so it is handled before the number formats.
        if (pattern == "@") {
            return TextOf(value);
        }
        if (!general) {
            // 0, 00, 0.00, .0: zeros before and after one point.
            std::size_t i = 0;
            while (i < pattern.size() && pattern[i] == '0') {
                ++i;
            }
            integers = static_cast<int>(i);
            decimals = 0;
            if (i < pattern.size() && pattern[i] == '.') {
                ++i;
                while (i < pattern.size() && pattern[i] == '0') {
                    ++i;
                    ++decimals;
                }
            }
            // Just zeros with at most one point are understood; patterns like #,##0 or yyyy stop
            // the scan early and give no result. A lone point has no digits on either side and is
            // refused too.
            if (i != pattern.size() || pattern.empty() || (integers == 0 && decimals == 0)) {
                return Unknown();
            }
        }
        FormulaValue number = value.value;
        if (number.kind == FormulaValue::Kind::Text) {
            Value converted = TextToNumber(number.text);
            // TEXT("abc","0.00") gives abc, while the text "12" is converted and formatted as
            // 12.00. A text like "1,000" may or may not be a number and ends unknown.
            if (converted.IsError()) {
                return value;  // a text that is no number stays as it is
            }
            if (!converted.known) {
                return Unknown();
            }
            number = converted.value;
        } else if (number.kind == FormulaValue::Kind::Boolean) {
            return Unknown();
        }
        if (general) {
            return Known(FormulaValue::Text(GeneralNumberText(number.number)));
        }
        // Keeps the fixed notation to about a hundred integer digits.
        if (std::fabs(number.number) >= 1e100) {
            return Unknown();
        }
        auto text = FixedNumberText(number.number, integers, decimals);
        if (!text) {
            return Unknown();
        }
        return Known(FormulaValue::Text(std::move(*text)));
    }

    Value Sum(const Node& node, const Context& context)
    {
        double total = 0;
        double magnitude = 0;
        // Also keeps the largest amount added, which NumberResult needs at the end to see whether
        // the total all but cancelled.
        const auto add = [&](double number) {
            total += number;
            magnitude = std::max(magnitude, std::fabs(number));
        };
        for (const int arg : node.args) {
            const Node& argument = context.formula.nodes[static_cast<std::size_t>(arg)];
            // Looked at before evaluating, because a cell referred to is treated unlike a value
            // written in place: a "5" among the arguments adds 5, but a cell holding the text 5
            // adds nothing.
            if (argument.op == Op::Reference || argument.op == Op::Range) {
                // Cells referred to count only when they hold numbers.
                Value error;
                const auto sheet = ReferenceSheet(argument, context, error);
                if (!sheet) {
                    return error;
                }
                const auto first = Position(argument.first, context);
                // A single cell is handled as a range whose two corners are the same.
                const auto last = argument.op == Op::Range ? Position(argument.last, context) : first;
                if (!first || !last) {
                    return ErrorValue(kRef);
                }
                // The corners may be written in any order, as in B3:A1, and moving a shared
                // formula can swap them when one is absolute and the other not.
                const CellRange range{std::min(first->first, last->first), std::min(first->second, last->second),
                                      std::max(first->first, last->first), std::max(first->second, last->second)};
                const Worksheet* worksheet = source.SheetAt(*sheet);
                if (worksheet == nullptr) {
                    return Unknown();
                }
                // The cells are listed first and evaluated afterwards, so no place in the rows is
                // held while the recursion reads other cells.
                std::vector<std::pair<int, int>> positions;
                const std::vector<Row>& rows = worksheet->Rows();
                // Relies on the rows being sorted by number. Just stored rows are visited, so a
                // sum over a whole column costs no more than the rows in use.
                for (auto row = std::lower_bound(rows.begin(), rows.end(), range.firstRow,
                                                 [](const Row&a, int number) { return a.number < number; });
                     row != rows.end() && row->number <= range.lastRow; ++row) {
                    // A workbook of many large sums is not read through over and over: past a bound, no result.
                    rangeBudget -= std::min(rangeBudget, row->cells.size() + 1);
                    // Each row visited costs its full number of cells plus one, even for a narrow
                    // range. The subtraction above stops at 0, since an unsigned count would wrap
                    // round.
                    if (rangeBudget == 0) {
                        return Unknown();
                    }
                    for (const Cell& cell : row->cells) {
                        if (cell.column >= range.firstColumn && cell.column <= range.lastColumn) {
                            positions.emplace_back(row->number, cell.column);
                        }
                    }
                }
                for (const auto& [row, column] : positions) {
                    Value cell = CellValue(*sheet, row, column);
                    // An error in the range becomes the result, and the first in row order wins. A
                    // sum whose range includes its own cell finds it running and ends unknown.
                    if (!cell.known || cell.IsError()) {
                        return cell;
                    }
                    if (cell.value.kind == FormulaValue::Kind::Number) {
                        add(cell.value.number);
                    }
                }
                continue;
            }
            // Values written as arguments are converted like operands of plus: TRUE adds 1, an
            // argument left out adds 0 and a text that is no number gives #VALUE!.
            Value value = Number(Eval(arg, context));
            if (!value.known || value.IsError()) {
                return value;
            }
            add(value.value.number);
        }
        return NumberResult(total, magnitude, true);
    }
};

FormulaEvaluator::FormulaEvaluator(const FormulaSource& source, ParsedFormulas* kept)
{
    // Without a table from the caller the evaluator makes and owns one. A table passed in is used
    // by reference and has to outlive the evaluator.
    if (kept == nullptr) {
        m_own = std::make_unique<ParsedFormulas>();
        kept = m_own.get();
    } else if (kept->m_table->cellFormulas.size() > ParsedFormulas::kMaxCells) {
        // Cells whose cached values differ each have their own content: not kept without end.
        kept->m_table->cellFormulas.clear();
        // Both maps go together, as the cell entries point to these formulas. An evaluator made
        // earlier on the same table may still hold such pointers in its shared masters, so it
        // needs ForgetValues before further use.
        kept->m_table->formulas.clear();
    }
    m_state = std::make_unique<State>(source, *kept->m_table);
}

FormulaEvaluator::~FormulaEvaluator() = default;

// Drops what depends on the cells and sheets, and refills the allowance for sums. Parsed formulas
// stay, since they follow from their text alone. Without this call after a change, remembered
// values would go on being returned.
void FormulaEvaluator::ForgetValues()
{
    m_state->sheets.clear();
    m_state->sharedMasters.clear();
    m_state->cells.clear();
    m_state->depth = 0;
    m_state->evalDepth = 0;
    m_state->rangeBudget = kRangeBudget;
}

FormulaEvaluator::Outcome FormulaEvaluator::Result(int sheet, int row, int column)
{
    const Worksheet* worksheet = m_state->source.SheetAt(sheet);
    // A missing sheet, a missing cell and a cell without a formula give the default outcome.
    if (worksheet == nullptr) {
        return {};
    }
    const Cell* cell = worksheet->FindCell(row, column);
    if (cell == nullptr || !StartsWithElement(cell->Content(), "f")) {
        return {};
    }
    // This reference stays valid through the evaluation below, which may add entries to the same
    // map.
    const CellFormula& formula = m_state->FormulaOf(cell->Content());
    Value value = m_state->CellValue(sheet, row, column);
    // Sheet1!A1*2 gives the same result wherever it stands, but A1*2 depends on the sheet. Cells
    // of a shared formula can have equal content and different results, as their position counts,
    // so they are not marked the same.
    Outcome outcome;
    // Unknown for want of depth, another cell of the content may still get a result.
    outcome.sameForContent =
        !value.tooDeep &&
        (formula.kind == FormulaKind::Other ||
         (formula.kind == FormulaKind::Normal && (formula.formula == nullptr || formula.formula->namesItsSheets)));
    if (value.known) {
        outcome.value = std::move(value.value);
    }
    return outcome;
}

void StoreFormulaResults(Worksheet& sheet, int index, FormulaEvaluator& evaluator,
                         std::unordered_map<std::string, Worksheet::StoredCell>& done)
{
    // One buffer for all the calls below. The shortest form of a double takes at most 24
    // characters, so 32 suffice.
    std::array<char, 32> number{};
    sheet.StoreFormulaResults(
        [&](int row, int column) {
            const FormulaEvaluator::Outcome outcome = evaluator.Result(index, row, column);
            Worksheet::StoredResult stored;
            // Passed on even when there is no value, so that the sheet learns that equal content
            // would fare no better.
            stored.sameForContent = outcome.sameForContent;
            if (!outcome.value) {
                return stored;
            }
            const FormulaValue& result = *outcome.value;
            stored.stored = true;
            switch (result.kind) {
            case FormulaValue::Kind::Empty:
            case FormulaValue::Kind::Number: {
                // Writes the shortest text that reads back as the same double, whatever the
                // locale, so precision beyond the 15 digits shown is kept.
                const auto written = std::to_chars(number.data(), number.data() + number.size(), result.number);
                stored.value.assign(number.data(), written.ptr);
                break;
            }
            case FormulaValue::Kind::Text:
                stored.type = CellType::String;
                // The text is put into the cell's XML, so it is escaped for XML last, after the
                // encoding of the string itself.
                AppendXmlEscaped(stored.value, EncodeXstring(result.text));
                break;
            case FormulaValue::Kind::Boolean:
                stored.type = CellType::Boolean;
                stored.value = result.number != 0 ? "1" : "0";
                break;
            case FormulaValue::Kind::Error:
                stored.type = CellType::Error;
                // Written without escaping: the error names in use come from the fixed list, and
                // none holds a character special to XML.
                stored.value = result.text;
                break;
            }
            return stored;
        },
        done);
}

}  // namespace fyllark::workbook
