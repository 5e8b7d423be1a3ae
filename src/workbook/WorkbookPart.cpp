/*
 * Turns a workbook part into a document tree plus two plain lists, the sheets and the defined
 * names, and turns them back into text. Parse fills the lists, and from then on they are what gets
 * written; the tree supplies the rest of the part, which the setters for the active tab and the
 * calculation request edit in place. Segments cuts the tree's text where the lists belong and
 * WriteList fills the gaps from the lists, so a save need not build a node for each entry in the
 * lasting tree. Serialize takes the same route. Segments edits the tree while it runs, and what it
 * returns reads this object later, so the part must outlive the segments and keep its lists
 * unchanged until they are made.
 */
#include "workbook/WorkbookPart.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The format fixes the sequence of the root's children, so a missing element is inserted by this
// list and not simply appended.
const std::vector<std::string_view> kWorkbookOrder = {"fileVersion",    "fileSharing",
                                                      "workbookPr",     "workbookProtection",
                                                      "bookViews",      "sheets",
                                                      "functionGroups", "externalReferences",
                                                      "definedNames",   "calcPr",
                                                      "oleSize",        "customWorkbookViews",
                                                      "pivotCaches",    "smartTagPr",
                                                      "smartTagTypes",  "webPublishing",
                                                      "fileRecoveryPr", "webPublishObjects",
                                                      "extLst"};

// Reuses an attribute that is already there, since the same name twice on one element is not
// well-formed XML. The node is a handle, so the change lands in the document although it is passed
// by value.
void SetAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        attribute = node.append_attribute(name);
    }
    attribute.set_value(value.c_str());
}

// Asks for the first child anew each round because removing a node invalidates the handle to it. A
// null node has no children, so nothing happens then.
void RemoveChildren(pugi::xml_node node)
{
    while (node.first_child()) {
        node.remove_child(node.first_child());
    }
}

}  // namespace

// Errors come back as Corrupt for a root other than workbook and for a sheet list that is absent
// or empty; XML errors are passed on from ParseXml. Sheets and names keep the order they have in
// the file, which localSheetId relies on as it counts sheets from 0.
Result<std::unique_ptr<WorkbookPart>> WorkbookPart::Parse(std::string_view bytes, std::string_view partName)
{
    std::unique_ptr<WorkbookPart> part(new WorkbookPart());
    part->m_doc = std::make_unique<pugi::xml_document>();
    if (auto status = ParseXml(*part->m_doc, bytes, partName); !status) {
        return status.GetError();
    }
    pugi::xml_node root = part->Root();
    if (LocalName(root) != "workbook") {
        return Error{ErrorKind::Corrupt, "Delen " + std::string(partName) + " är ingen arbetsbok."};
    }
    std::string relPrefix;
    // The prefix for relationship ids is the file's own choice: with xmlns:rel bound to this
    // namespace, the attribute to look for is rel:id.
    for (const pugi::xml_attribute attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        if (name.substr(0, 6) == "xmlns:" && attribute.value() == kRelationshipsNamespace) {
            relPrefix = std::string(name.substr(6));
            break;
        }
    }
    // Without a declaration the sheets' ids could not be written with a bound prefix, so one is
    // added to the root.
    if (relPrefix.empty()) {
        relPrefix = "r";
        root.append_attribute("xmlns:r").set_value(std::string(kRelationshipsNamespace).c_str());
    }
    // Set before the sheets are read, because the loop below compares attribute names with it;
    // WriteList later writes the ids under the same name.
    part->m_relIdAttribute = relPrefix + ":id";

    const pugi::xml_node sheets = ChildByLocalName(root, "sheets");
    if (!sheets) {
        return Error{ErrorKind::Corrupt, "Delen " + std::string(partName) + " anger inga blad."};
    }
    for (pugi::xml_node node = sheets.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node) != "sheet") {
            continue;
        }
        SheetEntry entry;
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            if (name == "name") {
                entry.name = attribute.value();
            } else if (name == "sheetId") {
                entry.sheetId = attribute.as_llong(0);
            } else if (name == part->m_relIdAttribute) {
                entry.relId = attribute.value();
            } else {
                // Attributes not interpreted here, such as a sheet's state, are carried along as
                // written so that saving does not lose them.
                entry.attributes.emplace_back(std::string(name), attribute.value());
            }
        }
        // Stays above every id read, whatever their order: ids 1, 7 and 3 leave it at 8 or more,
        // so a sheet numbered from it cannot collide.
        part->m_nextSheetId = std::max(part->m_nextSheetId, entry.sheetId + 1);
        part->m_sheets.push_back(std::move(entry));
    }
    if (part->m_sheets.empty()) {
        return Error{ErrorKind::Corrupt, "Delen " + std::string(partName) + " anger inga blad."};
    }

    // A part without definedNames yields a null node whose first child is null too, so the loop
    // does not run and the list stays empty.
    for (pugi::xml_node node = ChildByLocalName(root, "definedNames").first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || LocalName(node) != "definedName") {
            continue;
        }
        DefinedName name;
        for (const pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view key = attribute.name();
            if (key == "name") {
                name.name = attribute.value();
            } else if (key == "localSheetId") {
                name.localSheetId = attribute.as_int(-1);
            } else {
                name.attributes.emplace_back(std::string(key), attribute.value());
            }
        }
        name.formula = node.text().get();
        part->m_names.push_back(std::move(name));
    }
    return part;
}

// Null nodes pass through the lookups, so a missing view or attribute gives 0, the first tab. The
// index is not checked against the sheet list.
int WorkbookPart::ActiveTab() const
{
    const pugi::xml_node view = ChildByLocalName(ChildByLocalName(Root(), "bookViews"), "workbookView");
    return view.attribute("activeTab").as_int(0);
}

void WorkbookPart::SetActiveTab(int index)
{
    pugi::xml_node views = ChildByLocalName(Root(), "bookViews");
    if (!views) {
        views = InsertChildInOrder(Root(), "bookViews", kWorkbookOrder);
    }
    pugi::xml_node view = ChildByLocalName(views, "workbookView");
    if (!view) {
        view = views.append_child((PrefixOf(views) + "workbookView").c_str());
    }
    SetAttribute(view, "activeTab", std::to_string(index));
    // firstSheet is the leftmost tab shown in the tab bar. Were it past the active tab, that tab
    // would be scrolled out of sight: with firstSheet 5 and index 2 it becomes 2, while with index
    // 8 it stays 5.
    if (view.attribute("firstSheet").as_int(0) > index) {
        SetAttribute(view, "firstSheet", std::to_string(index));
    }
}

void WorkbookPart::RequestFullCalculation()
{
    pugi::xml_node calc = ChildByLocalName(Root(), "calcPr");
    if (!calc) {
        calc = InsertChildInOrder(Root(), "calcPr", kWorkbookOrder);
    }
    // Only this attribute is touched; other calculation settings in the element stay as they were.
    SetAttribute(calc, "fullCalcOnLoad", "1");
}

std::string WorkbookPart::Serialize()
{
    return Segments().Whole();
}

PartSegments WorkbookPart::Segments()
{
    // The sheet list and the defined names are written a few hundred entries at a time from a scratch
    // document, in the place of a stand-in element each: a generated workbook lists thousands of sheets and
    // of their names, and a node each would be held by the document from then on. Markup cannot appear in
    // text, so a stand-in is found as written.
    pugi::xml_node sheets = ChildByLocalName(Root(), "sheets");
    // The first time, this drops the sheet nodes left from parsing; their content already lives in
    // m_sheets.
    RemoveChildren(sheets);
    const std::string sheetName = PrefixOf(sheets) + "sheet";
    const std::string sheetsStandIn = "<" + sheetName + " fyllarkSheetList=\"\"/>";
    sheets.append_child(sheetName.c_str()).append_attribute("fyllarkSheetList");

    pugi::xml_node names = ChildByLocalName(Root(), "definedNames");
    std::string nameElement;
    std::string namesStandIn;
    if (m_names.empty()) {
        // An emptied name list takes its element out as well, and namesStandIn stays empty, which
        // makes the search below pass over it.
        if (names) {
            Root().remove_child(names);
        }
    } else {
        if (!names) {
            names = InsertChildInOrder(Root(), "definedNames", kWorkbookOrder);
        }
        RemoveChildren(names);
        nameElement = PrefixOf(names) + "definedName";
        namesStandIn = "<" + nameElement + " fyllarkNameList=\"\"/>";
        names.append_child(nameElement.c_str()).append_attribute("fyllarkNameList");
    }
    // What the segments are made from, shared by them.
    struct Plan {
        // Borrowed, not owned: the plan is shared by copies of the make function, but the lists
        // are read through this pointer each time a segment is made.
        const WorkbookPart* part = nullptr;
        std::string whole;
        std::string sheetName;
        std::string nameElement;
        // Each segment is a stretch of the whole text, then a stretch of one of the lists.
        struct Segment {
            std::size_t textAt = 0;
            std::size_t textLength = 0;
            bool sheets = false;
            // Half-open range of list entries, first included and last not; equal values write no
            // entries.
            std::size_t first = 0;
            std::size_t last = 0;
        };
        std::vector<Segment> segments;
    };
    auto plan = std::make_shared<Plan>();
    plan->part = this;
    plan->whole = SaveXml(*m_doc);
    plan->sheetName = sheetName;
    plan->nameElement = nameElement;
    RemoveChildren(sheets);
    if (names) {
        RemoveChildren(names);
    }

    struct Place {
        std::size_t at;
        std::size_t length;
        bool sheets;
    };
    std::vector<Place> places;
    for (const auto& [standIn, isSheets] :
         {std::pair{std::string_view(sheetsStandIn), true}, std::pair{std::string_view(namesStandIn), false}}) {
        if (standIn.empty()) {
            continue;
        }
        const std::size_t at = plan->whole.find(standIn);
        if (at == std::string::npos) {
            throw std::logic_error("a list has no place in the workbook part");
        }
        places.push_back(Place{at, standIn.size(), isSheets});
    }
    // The text is cut from front to back, so places must follow their position in it; otherwise
    // place.at - from would wrap around below zero.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.at < b.at; });
    // Entries are reckoned at about 64 bytes a sheet and 128 a name, to bring a segment near
    // kSegmentBytes. These are estimates, not limits.
    constexpr std::size_t kSheetsPerSegment = kSegmentBytes / 64;
    constexpr std::size_t kNamesPerSegment = kSegmentBytes / 128;
    std::size_t from = 0;
    for (const Place& place : places) {
        const std::size_t entries = place.sheets ? m_sheets.size() : m_names.size();
        const std::size_t perSegment = place.sheets ? kSheetsPerSegment : kNamesPerSegment;
        // The first round runs even for an empty list, since it carries the text ahead of the
        // list. With 1000 entries a segment, 2500 entries give 0 to 1000, 1000 to 2000 and 2000 to
        // 2500, and only the first has text; the others keep a text length of 0.
        for (std::size_t first = 0; first == 0 || first < entries; first += perSegment) {
            Plan::Segment& segment = plan->segments.emplace_back();
            if (first == 0) {
                segment.textAt = from;
                segment.textLength = place.at - from;
            }
            segment.sheets = place.sheets;
            segment.first = first;
            segment.last = std::min(entries, first + perSegment);
        }
        from = place.at + place.length;
    }
    // The text after the last list, with an empty entry range so that WriteList adds nothing.
    plan->segments.push_back(Plan::Segment{from, plan->whole.size() - from, false, 0, 0});

    PartSegments segments;
    segments.count = plan->segments.size();
    segments.sizeGuess = plan->whole.size() + m_sheets.size() * 64 + m_names.size() * 96;
    // Each segment depends only on its index and the plan, not on segments made earlier; joined in
    // index order they give the whole part. Capturing the shared pointer keeps the plan alive
    // after Segments returns.
    segments.make = [plan](std::size_t index, std::string& out) {
        const Plan::Segment& segment = plan->segments[index];
        out.append(plan->whole, segment.textAt, segment.textLength);
        plan->part->WriteList(out, segment.sheets, segment.first, segment.last, plan->sheetName, plan->nameElement);
    };
    return segments;
}

// Appends the entries from first up to but not including last. The scratch document is new for
// each batch of 256, so its nodes are freed as the work proceeds: 600 entries go as 256, 256 and
// 88.
void WorkbookPart::WriteList(std::string& out, bool sheets, std::size_t first, std::size_t last,
                             const std::string& sheetName, const std::string& nameElement) const
{
    constexpr std::size_t kEntriesAtATime = 256;
    for (std::size_t from = first; from < last; from += kEntriesAtATime) {
        pugi::xml_document scratch;
        const std::size_t to = std::min(last, from + kEntriesAtATime);
        for (std::size_t i = from; i < to; ++i) {
            if (sheets) {
                const SheetEntry& entry = m_sheets[i];
                pugi::xml_node node = scratch.append_child(sheetName.c_str());
                node.append_attribute("name").set_value(entry.name.c_str());
                node.append_attribute("sheetId").set_value(static_cast<long long>(entry.sheetId));
                for (const auto& [key, value] : entry.attributes) {
                    node.append_attribute(key.c_str()).set_value(value.c_str());
                }
                // The carried attributes were collected without name, sheetId and this id, so none
                // is written twice. Their order may differ from the file read, which has no
                // meaning in XML.
                node.append_attribute(m_relIdAttribute.c_str()).set_value(entry.relId.c_str());
                AppendNode(out, node);
            } else {
                const DefinedName& name = m_names[i];
                pugi::xml_node node = scratch.append_child(nameElement.c_str());
                for (const auto& [key, value] : name.attributes) {
                    node.append_attribute(key.c_str()).set_value(value.c_str());
                }
                // Written only for a name local to a sheet; its absence is what gives a name
                // workbook scope.
                if (name.localSheetId) {
                    node.append_attribute("localSheetId").set_value(*name.localSheetId);
                }
                node.append_attribute("name").set_value(name.name.c_str());
                node.text().set(name.formula.c_str());
                AppendNode(out, node);
            }
        }
    }
}

}  // namespace fyllark::workbook
