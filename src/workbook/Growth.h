#pragma once

#include <cstddef>

namespace fyllark::workbook {

// Room for one more element, made a quarter more at a time. The lists that grow by an entry a page (a generated
// workbook's sheets, their slots, their names and relationships) are then never more than a quarter larger than
// they need to be, where doubling leaves them up to twice as large, and hold less while they move to a larger
// block. Growing by a quarter still moves each element only a few times on the whole.
template <typename Vector>
void ReserveOneMore(Vector& items)
{
    if (items.size() == items.capacity()) {
        items.reserve(items.size() + items.size() / 4 + 8);
    }
}

}  // namespace fyllark::workbook
