#pragma once

#include <cstdint>
#include <string>

#include "template/TemplateDefinition.h"

namespace fyllark::templates {

// Column letters of a 1-based column ("A", "AB"); "!" for SkipColumn, the number otherwise.
std::string ColumnName(std::int16_t column);

// A plain-text account of a definition: one "name: value" line per field, for the command line.
std::string TemplateDefinitionText(const TemplateDefinition& definition);

}  // namespace fyllark::templates
