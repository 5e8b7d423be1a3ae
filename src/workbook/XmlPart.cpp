/*
 * Turns the bytes of an XML part into a pugixml tree and back into text, and finds or adds
 * elements in that tree. ParseXml refuses unsuitable bytes before pugixml sees them, then parses
 * and corrects the declared encoding. SaveXml and AppendNode both write through StringWriter.
 * Elements are matched by name without prefix, so "row" and "x:row" are handled alike. No state is
 * kept between calls.
 */
#include "workbook/XmlPart.h"

#include <algorithm>
#include <cstring>

namespace fyllark::workbook {

namespace {

// pugixml's defaults drop the declaration; without parse_declaration, ParseXml would find no
// encoding to correct. Comments and processing instructions are not asked for, so they do not
// survive a parse and save.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    // Held by reference: the string must outlive the writer, and text already in it stays in
    // front.
    std::string& m_out;
};

// Folds A to Z only, so the result does not depend on the locale.
bool ContainsIgnoreAsciiCase(std::string_view haystack, std::string_view needle)
{
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
        const auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
        return lower(a) == lower(b);
    });
    return it != haystack.end();
}

// "<!" followed by the keyword, tolerating the case games a hostile file might play. '!' is rare in XML,
// so it is what is searched for.
bool DeclaresMarkup(std::string_view bytes, std::string_view keyword)
{
    // Starts at 1 because the byte before each '!' is read. In "<!DOCTYPE" the '!' is at 1, byte 0
    // is '<', and the seven bytes from 2 are compared. A window cut short by the end of the input
    // cannot match. Context is ignored, so the same bytes inside a comment or CDATA section count
    // too.
    for (std::size_t pos = bytes.find('!', 1); pos != std::string_view::npos; pos = bytes.find('!', pos + 1)) {
        if (bytes[pos - 1] == '<' && ContainsIgnoreAsciiCase(bytes.substr(pos + 1, keyword.size()), keyword)) {
            return true;
        }
    }
    return false;
}

bool LooksUtf16(std::string_view bytes)
{
    // Either byte order mark, or a '<' paired with a zero byte when there is no mark. The size
    // test must come first, as two bytes are read.
    return bytes.size() >= 2 &&
           ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
            (bytes[0] == '<' && bytes[1] == '\0') || (bytes[0] == '\0' && bytes[1] == '<'));
}

}  // namespace

Status CheckXmlSafe(std::string_view bytes, std::string_view partName)
{
    // UTF-16 parts would hide the markup from a byte search; the engine reads UTF-8 parts only.
    if (LooksUtf16(bytes)) {
        return Error{ErrorKind::Unsupported,
                     "Delen " + std::string(partName) + " är inte XML i UTF-8, som det här programmet läser."};
    }
    if (DeclaresMarkup(bytes, "DOCTYPE") || DeclaresMarkup(bytes, "ENTITY")) {
        return Error{ErrorKind::UnsafeXml,
                     "Delen " + std::string(partName) +
                         " deklarerar en DOCTYPE eller entiteter, vilket en arbetsbok aldrig behöver; "
                         "filen tas inte emot eftersom den är osäker."};
    }
    return {};
}

Status ParseXml(pugi::xml_document& doc, std::string_view bytes, std::string_view partName)
{
    if (auto status = CheckXmlSafe(bytes, partName); !status) {
        return status;
    }
    if (bytes.size() > kMaxXmlPartSize) {
        return Error{ErrorKind::TooLarge, "Delen " + std::string(partName) + " är större än " +
                                              std::to_string(kMaxXmlPartSize >> 20) +
                                              " MB, mer än det här programmet läser in i minnet."};
    }
    // Naming the encoding turns off pugixml's own detection. load_buffer parses a copy, so the
    // tree does not depend on the caller's bytes afterwards.
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8);
    if (!result) {
        return Error{ErrorKind::Corrupt, "Delen " + std::string(partName) + " är inte välformad XML (" +
                                             result.description() + " vid byte " + std::to_string(result.offset) +
                                             ")."};
    }
    if (!doc.document_element()) {
        return Error{ErrorKind::Corrupt, "Delen " + std::string(partName) + " innehåller inget XML-element."};
    }
    // The text is now UTF-8 whatever the declaration said.
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_declaration) {
            // A declaration without an encoding is left alone, since UTF-8 is XML's default.
            if (pugi::xml_attribute encoding = node.attribute("encoding")) {
                encoding.set_value("UTF-8");
            }
        }
    }
    return {};
}

std::string SaveXml(const pugi::xml_document& doc)
{
    std::string out;
    StringWriter writer(out);
    // pugixml writes a declaration of its own here when the tree has none; print in AppendNode
    // does not, which lets fragments be joined.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return out;
}

void AppendNode(std::string& out, const pugi::xml_node& node)
{
    StringWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

std::string_view LocalName(const pugi::xml_node& node)
{
    // The returned view points into the node's own name, so it must not outlive the node or a
    // renaming.
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string PrefixOf(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view localName)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) {
            return child;
        }
    }
    return {};
}

bool IsTrue(const pugi::xml_attribute& attribute)
{
    // A missing attribute reads as "", hence false.
    const std::string_view value = attribute.value();
    return value == "1" || value == "true";
}

pugi::xml_node InsertChildInOrder(pugi::xml_node parent, std::string_view localName,
                                  const std::vector<std::string_view>& order)
{
    // Unlisted names rank -1, so they never stop the search for a place.
    const auto rank = [&](std::string_view name) -> std::ptrdiff_t {
        const auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? -1 : it - order.begin();
    };
    const std::ptrdiff_t own = rank(localName);
    // The parent's prefix puts the new element in the same namespace as its parent.
    const std::string name = PrefixOf(parent) + std::string(localName);
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::ptrdiff_t other = rank(LocalName(child));
        // With order a, b, c and children a, c, a new b has rank 1: a (0) is passed and b goes
        // before c (2). An equal rank is passed as well, so a repeated element lands after its
        // namesakes.
        if (other > own) {
            return parent.insert_child_before(name.c_str(), child);
        }
    }
    return parent.append_child(name.c_str());
}

}  // namespace fyllark::workbook
