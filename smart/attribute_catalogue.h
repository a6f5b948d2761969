// SPDX-License-Identifier: MIT
// The attribute catalogue: a fixed English name (28 characters) and Japanese
// description (48 display columns) for every S.M.A.R.T. attribute ID.
#pragma once

#include <cstdint>
#include <string_view>

namespace smart {

inline constexpr std::size_t kNameLength = 28;
inline constexpr std::size_t kDescriptionColumns = 48;
inline constexpr std::size_t kCatalogueRows = 47;

// Both return the text of the first row holding the ID, or the default row
// ("Unknown Attribute" / "不明") for an ID the catalogue doesn't hold.
std::u16string_view AttributeName(std::uint8_t id);
std::u16string_view AttributeDescription(std::uint8_t id);

// The same for an NVMe drive: 192, 232, 233, 241 and 242 carry what the
// health log's counters are there; every other ID the catalogue's texts.
std::u16string_view NvmeAttributeName(std::uint8_t id);
std::u16string_view NvmeAttributeDescription(std::uint8_t id);

// The rows as stored, for checks: ID, padded name, padded description.
struct CatalogueRow {
    std::uint8_t id;
    std::u16string_view name;
    std::u16string_view description;
};
CatalogueRow CatalogueEntry(std::size_t row);

// The texts without their fill.
std::u16string_view TrimFill(std::u16string_view text);

}  // namespace smart
