/*
 * Edits the core properties part as a parsed tree, so whatever is not touched survives the save.
 * UpdateCoreProperties checks the root's local name, then finds or creates each element under the
 * prefix the root itself binds, since a writer may choose any prefix for a namespace. Missing
 * namespace declarations are added to the root before the elements that use them. W3cdtfUtc
 * formats the time stored there, while LoginName stands apart and only reads the environment.
 */
#include "workbook/CoreProperties.h"

#include <cstdio>
#include <ctime>

#include <pugixml.hpp>

#include "workbook/XmlPart.h"

namespace fyllark::workbook {

namespace {

constexpr std::string_view kCoreNamespace = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kTermsNamespace = "http://purl.org/dc/terms/";
constexpr std::string_view kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The prefix (with its colon) the root declares for a namespace; declared as `fallback` when it is not.
std::string PrefixFor(pugi::xml_node root, std::string_view uri, std::string_view fallback)
{
    for (const pugi::xml_attribute attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        // A default xmlns is passed over: it yields no prefix, and an attribute such as xsi:type
        // needs one to belong to a namespace. "xmlns:" is six characters, so "xmlns:dcterms" gives
        // "dcterms:".
        if (attribute.value() == uri && name.starts_with("xmlns:")) {
            return std::string(name.substr(6)) + ":";
        }
    }
    std::string declared = "xmlns:" + std::string(fallback);
    // A prefix already bound to another namespace is not taken over.
    for (int n = 2; root.attribute(declared.c_str()); ++n) {
        declared = "xmlns:" + std::string(fallback) + std::to_string(n);
    }
    root.append_attribute(declared.c_str()).set_value(std::string(uri).c_str());
    return declared.substr(6) + ":";
}

pugi::xml_node Element(pugi::xml_node root, const std::string& name)
{
    pugi::xml_node node = root.child(name.c_str());
    return node ? node : root.append_child(name.c_str());
}

}  // namespace

std::optional<std::string> UpdateCoreProperties(std::string_view coreXml, std::string_view user,
                                                std::chrono::system_clock::time_point modified)
{
    pugi::xml_document doc;
    if (!ParseXml(doc, coreXml, "docProps/core.xml")) {
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    if (LocalName(root) != "coreProperties") {
        return std::nullopt;
    }
    // The root is in the core namespace: its children of that namespace take the root's prefix.
    const bool coreByDefault = PrefixOf(root).empty() && root.attribute("xmlns").value() == kCoreNamespace;
    const std::string core = coreByDefault ? std::string() : PrefixOf(root);
    if (!user.empty()) {
        Element(root, core + "lastModifiedBy").text().set(std::string(user).c_str());
    }
    const std::string terms = PrefixFor(root, kTermsNamespace, "dcterms");
    const std::string instance = PrefixFor(root, kInstanceNamespace, "xsi");
    pugi::xml_node time = Element(root, terms + "modified");
    const std::string type = instance + "type";
    // An existing attribute is reused, because XML forbids the same attribute twice on one
    // element.
    if (!time.attribute(type.c_str())) {
        time.append_attribute(type.c_str());
    }
    // The value is itself a qualified name, so it must carry the prefix the root binds: with
    // dcterms2 it reads "dcterms2:W3CDTF".
    time.attribute(type.c_str()).set_value((terms + "W3CDTF").c_str());
    time.text().set(W3cdtfUtc(modified).c_str());
    return SaveXml(doc);
}

std::string W3cdtfUtc(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    // The longest case is six fields of 11 characters, six literal characters and the terminator,
    // 73 in all.
    char text[80];  // room for any int the fields may hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string LoginName(const platform::Environment& env)
{
    for (const char* variable : {"USER", "USERNAME"}) {
        // A variable that is set but empty counts as missing, so the search goes on to USERNAME.
        if (const auto value = env.Get(variable); value && !value->empty()) {
            return *value;
        }
    }
    return {};
}

}  // namespace fyllark::workbook
