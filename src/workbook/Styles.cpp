/*
 * Edits a style sheet in place on its pugixml tree, so markup outside borders and cell formats is
 * written back from the nodes it was read into. Parse makes sure both lists exist and collects
 * their elements in document order, so a position in either vector is the index other markup
 * refers to. WithBottomBorder derives a format from an existing one: first the border is settled,
 * then the cell format that names it, both through find-or-add lookups keyed by serialized XML.
 * Entries are appended and not removed or reordered, so an index handed out earlier keeps its
 * meaning.
 */
#include "workbook/Styles.h"

#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

const char* WeightName(BorderWeight weight)
{
    switch (weight) {
    case BorderWeight::Hairline: return "hair";
    case BorderWeight::Thin: return "thin";
    case BorderWeight::Medium: return "medium";
    case BorderWeight::Thick: return "thick";
    }
    return "medium";
}

std::string NodeXml(const pugi::xml_node& node)
{
    std::string out;
    AppendNode(out, node);
    return out;
}

void SetCount(pugi::xml_node list, std::size_t count)
{
    pugi::xml_attribute attribute = list.attribute("count");
    if (!attribute) {
        attribute = list.append_attribute("count");
    }
    attribute.set_value(static_cast<unsigned long long>(count));
}

// Text and comment nodes are skipped because a position in the result serves as a style index;
// counting one of them would shift the indexes after it.
std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& parent, std::string_view localName)
{
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && LocalName(child) == localName) {
            nodes.push_back(child);
        }
    }
    return nodes;
}

}  // namespace

Result<Styles> Styles::Parse(std::string_view bytes, std::string_view partName)
{
    Styles styles;
    if (auto status = ParseXml(*styles.m_doc, bytes, partName); !status) {
        return status.GetError();
    }
    const pugi::xml_node root = styles.m_doc->document_element();
    const std::string prefix = PrefixOf(root);
    styles.m_bordersNode = ChildByLocalName(root, "borders");
    // A style sheet without borders gets a list of one empty border, so that index 0 exists. The
    // new elements take the root's prefix and thereby its namespace.
    if (!styles.m_bordersNode) {
        styles.m_bordersNode = InsertChildInOrder(root, "borders",
                                                  {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                                                   "cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
        styles.m_bordersNode.append_child((prefix + "border").c_str());
        SetCount(styles.m_bordersNode, 1);
    }
    styles.m_cellXfsNode = ChildByLocalName(root, "cellXfs");
    if (!styles.m_cellXfsNode) {
        styles.m_cellXfsNode = InsertChildInOrder(root, "cellXfs",
                                                  {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                                                   "cellStyles", "dxfs", "tableStyles", "colors", "extLst"});
        styles.m_cellXfsNode.append_child((prefix + "xf").c_str());
        SetCount(styles.m_cellXfsNode, 1);
    }
    styles.m_borders = ElementChildren(styles.m_bordersNode, "border");
    styles.m_cellXfs = ElementChildren(styles.m_cellXfsNode, "xf");
    return styles;
}

std::string Styles::MinimalPart(bool textFormat)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    // The text format must be the second xf: EmptyWorkbookParts writes style="1" on its text
    // columns, which is an index into this list.
    if (textFormat) {
        xml += "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
               "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
               "</cellXfs>";
    } else {
        xml +=
            "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>";
    }
    xml += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
    return xml;
}

int Styles::FindOrAddBorder(const pugi::xml_node& border)
{
    // The lookup is filled from the existing entries at the first call. emplace keeps the first of
    // two equal borders, so duplicates in the file resolve to the lower index.
    if (m_borderByXml.empty()) {
        for (std::size_t i = 0; i < m_borders.size(); ++i) {
            m_borderByXml.emplace(NodeXml(m_borders[i]), static_cast<int>(i));
        }
    }
    const std::string xml = NodeXml(border);
    if (const auto it = m_borderByXml.find(xml); it != m_borderByXml.end()) {
        return it->second;
    }
    // The border passed in belongs to a scratch document; what is kept in m_borders is the copy
    // inside m_doc, which outlives it.
    m_borders.push_back(m_bordersNode.append_copy(border));
    const int index = static_cast<int>(m_borders.size()) - 1;
    m_borderByXml.emplace(xml, index);
    SetCount(m_bordersNode, m_borders.size());
    return index;
}

// Works as FindOrAddBorder does, on the cell formats. The xf must already carry its final
// borderId, since its whole text is the key.
int Styles::FindOrAddCellFormat(const pugi::xml_node& xf)
{
    if (m_xfByXml.empty()) {
        for (std::size_t i = 0; i < m_cellXfs.size(); ++i) {
            m_xfByXml.emplace(NodeXml(m_cellXfs[i]), static_cast<int>(i));
        }
    }
    const std::string xml = NodeXml(xf);
    if (const auto it = m_xfByXml.find(xml); it != m_xfByXml.end()) {
        return it->second;
    }
    m_cellXfs.push_back(m_cellXfsNode.append_copy(xf));
    const int index = static_cast<int>(m_cellXfs.size()) - 1;
    m_xfByXml.emplace(xml, index);
    SetCount(m_cellXfsNode, m_cellXfs.size());
    return index;
}

int Styles::WithBottomBorder(int xfIndex, BorderWeight weight)
{
    if (xfIndex < 0 || xfIndex >= CellFormatCount()) {
        xfIndex = 0;
    }
    // Formatting a range asks for the same pair again and again: 1000 cells of style 3 with a thin
    // border build the scratch document once and then hit this cache.
    const auto key = std::make_pair(xfIndex, static_cast<int>(weight));
    if (const auto it = m_bottomBorderCache.find(key); it != m_bottomBorderCache.end()) {
        return it->second;
    }
    // Built in a scratch document so that nothing is added when an identical format exists.
    pugi::xml_document scratch;
    pugi::xml_node xf = scratch.append_copy(m_cellXfs[static_cast<std::size_t>(xfIndex)]);
    // A missing borderId counts as 0. One past the end, such as 7 in a list of 3, starts from an
    // empty border instead.
    const int borderId = xf.attribute("borderId").as_int(0);
    pugi::xml_node border;
    if (borderId >= 0 && static_cast<std::size_t>(borderId) < m_borders.size()) {
        border = scratch.append_copy(m_borders[static_cast<std::size_t>(borderId)]);
    } else {
        border = scratch.append_child((PrefixOf(m_bordersNode) + "border").c_str());
    }
    pugi::xml_node bottom = ChildByLocalName(border, "bottom");
    if (!bottom) {
        bottom = InsertChildInOrder(
            border, "bottom", {"start", "left", "end", "right", "top", "bottom", "diagonal", "vertical", "horizontal"});
    }
    if (!bottom.attribute("style")) {
        bottom.append_attribute("style");
    }
    bottom.attribute("style").set_value(WeightName(weight));
    if (!ChildByLocalName(bottom, "color")) {
        bottom.append_child((PrefixOf(border) + "color").c_str()).append_attribute("auto").set_value("1");
    }
    // The border comes first because its index becomes part of the format's text. If the list
    // holds 4 borders and this one is new, it gets index 4, and the format is looked up with
    // borderId="4".
    const int newBorder = FindOrAddBorder(border);
    if (!xf.attribute("borderId")) {
        xf.append_attribute("borderId");
    }
    xf.attribute("borderId").set_value(newBorder);
    if (!xf.attribute("applyBorder")) {
        xf.append_attribute("applyBorder");
    }
    xf.attribute("applyBorder").set_value("1");
    const int result = FindOrAddCellFormat(xf);
    m_bottomBorderCache.emplace(key, result);
    return result;
}

std::string Styles::Serialize() const
{
    return SaveXml(*m_doc);
}

}  // namespace fyllark::workbook
