// The document list of a period ("Zestawienie dokumentów"), by dates, inventory numbers or classes, book, tax
// or both, with the sums of values and depreciation.
#pragma once

#include <memory>
#include <string>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::reports {

struct DocumentListRange {
    std::string scope;  // the class of the document register the list was called from; empty from the menu
    Date from, to;      // empty: no limit
    std::string klass = "  ";  // blank: every class
    std::string number_from = std::string(11, ' '), number_to = std::string(11, ' ');
    int kind = 1;   // 1 book, 2 tax, 3 both
    int order = 1;  // 1 by dates, 2 by inventory numbers, 3 by classes
    std::string filter_field = " ";
    Value filter_value;
    std::shared_ptr<void> filter_keeper;  // the extra filter's field, kept to the end of the report
};

// The label of a document class ("PR" "Przyjęcie" ...); empty for an unknown one.
std::string document_class_label(const std::string& klass);

bool ZAKRES_DOK(DocumentListRange& range);
// The next document of the range in DOKRUCH (in the order of the range).
bool SKIPERDOK(bool first, const DocumentListRange& range);
// Prints the range; the number of documents printed (0: none).
int print_document_list(const DocumentListRange& range, bool preview);
// The report; a scope (the document register's class) fixes the class and leaves out the order by classes.
void PRINT_DOK(bool preview, const Value& scope = {});

void register_document_report_functions();

}  // namespace vk::reports
