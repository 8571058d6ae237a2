// Descriptor functions of the other suite modules: each gives a new descriptor for a number of its module, or
// none. The eight tables this module opens (clients, cash desks and finance documents, the product table,
// employees, decree kinds) are written here by hand; every other table of theirs comes from the generated
// data (suite_generated.h).
#pragma once

#include <optional>

#include "tables/descriptor.h"

namespace vk::catalogue {

// Table 33 "KLIENCI.DBF" (alias KL).
std::optional<tables::TableDescriptor> KO_KLIENCI(int n);
// Tables 58 "KASY.DBF" (KA), 64 "IDOBROT.DBF" (IDOBR), 66 "DOKZAPLA.DBF" (DZAP), 67 "RKASOWY.DBF" (RKASOWY)
// and 245 "DEROD.DBF" (DEROD).
std::optional<tables::TableDescriptor> KO_ZAPLATY(int n);
// Table 71 "KC.DBF" (KC): OPAK takes the length and decimals of the existing table's SWW.
std::optional<tables::TableDescriptor> KO_MAGAZYN(int n);
// Table 150 "PERSONEL.DBF" (PRACOW).
std::optional<tables::TableDescriptor> KO_KADPLA(int n);

// Registers the descriptor functions of every suite module the catalogue asks.
void register_suite_tables();

}  // namespace vk::catalogue
