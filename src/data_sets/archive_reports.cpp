// The reports of an archiving and of a restore: the groups and files of the catalogue, with their errors.
#include <algorithm>
#include <string>
#include <vector>

#include "data_sets/archive_dialogs.h"
#include "data_sets/internal/archive_parts.h"
#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/temp_report.h"
#include "tables/catalogue.h"

namespace vk::data_sets {

using text::fitted;

using tables::ArchiveControl;
namespace cat = tables::cat;

namespace {

// Right-aligns in width; longer text comes back whole, so a column may run over: "42" at width 10
// gets 8 leading blanks.
std::string lpad(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The report head TMPHEAD holds three lines: the first text with the archive name, the catalogue's
// description, and "Archiwum: name, description".
void titles(const std::string& first, const Value& catalogue, const ArchiveControl& c) {
    const std::string description = catalogue.at(cat::kDescription).text_or();
    vars().set("TMPHEAD", Value::make_array({Value(first + c.name), Value(description),
                                                Value("Archiwum: " + c.name + ", " + description)}));
}

// The archive name line is printed only in a restore report.
void head_lines(const Value& catalogue, const ArchiveControl& c, bool restore) {
    printing::TMPADDLINE("Z dnia: " + text::dtoc(catalogue.at(cat::kDate).date_or()));
    printing::TMPADDLINE("Z modułu: " + module_name(static_cast<int>(catalogue.at(cat::kModule).num_or(0))));
    printing::TMPADDLINE("Użytkownik: " + catalogue.at(cat::kUser).text_or());
    if (restore) printing::TMPADDLINE("Nazwa zbiorów: " + c.name);
    printing::TMPADDLINE("Ilość części: " + whole(catalogue.at(cat::kParts).num_or(0)));
}

// The date column: the date as the program writes it (10 characters with the century).
size_t date_width() { return std::max<size_t>(8, text::dtoc(Date::today()).size()); }

// Widths 12, the date width, 5, 10 and 10, one blank apart; callers add their own last columns so
// the heads stay over the rows of file_row.
std::string column_heads() {
    return fitted("Zbiór", 12) + " " + fitted("Data", date_width()) + " " + fitted("Czas", 5) + " " + lpad("Rozmiar", 10) +
           " " + lpad("Zachowane", 10);
}

// The time is cut to "HH:MM"; sizes are whole numbers, so 2048.4 bytes shows as 2048.
std::string file_row(const Value& file, bool restore) {
    std::string row = fitted(file.at(cat::kFName).text_or(), 12) + " " +
                      fitted(text::dtoc(file.at(cat::kFDate).date_or()), date_width()) +
                      " " + fitted(file.at(cat::kFTime).text_or().substr(0, 5), 5) + " " +
                      lpad(whole(file.at(cat::kFSize).num_or(0)), 10) + " " +
                      lpad(whole(file.at(cat::kFArchived).num_or(0)), 10);
    // A restore row ends with the bytes restored, the first element of the restore state, or 0 for
    // an unmarked file; an archive row ends with the file's part and offset.
    if (restore) {
        const Value& r = file.at(cat::kFRestore);
        return row + " " + lpad(whole(r.is_array() ? r.at(1).num_or(0) : 0), 10);
    }
    return row + " " + lpad(whole(file.at(cat::kFPart).num_or(0)), 10) + " " +
           lpad(whole(file.at(cat::kFOffset).num_or(0)), 10);
}

// The second element of the restore state; callers ask only about files that are marked.
int restore_error(const Value& file) { return static_cast<int>(file.at(cat::kFRestore).at(2).num_or(0)); }

// A group is restored whole or not at all: one file left out means none of them was restored. Why, naming the
// file that caused it; empty for a restored group.
std::string why_group_left(const Value& files) {
    // The first marked file with a reason of its own decides the message; files left only with
    // their group are passed over, so a group holding nothing else gives an empty text.
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (!marked(file)) continue;
        const std::string name = file.at(cat::kFName).text_or();
        switch (left_why(file)) {
            case Left::No:
            case Left::WithGroup:
                continue;
            case Left::RefusedDamaged:
                return "odmówiono odtworzenia uszkodzonego zbioru " + name;
            case Left::RefusedPart:
                return "odmówiono odtworzenia części zbioru " + name;
            case Left::Inaccessible:
                return "brak dostępu do zbioru " + name;
            case Left::Failed:
                return "błąd odtwarzania zbioru " + name;
            case Left::Directory:
                return "brak dostępu do katalogu grupy";
            case Left::Held:
                return "brak dostępu do grupy";
            case Left::SwapFailed:
                return "brak dostępu do zbiorów grupy";
            case Left::Stopped:
                return "odtwarzanie przerwane przez użytkownika";
            case Left::NotReached:
                return "odtwarzanie przerwano przed odtworzeniem grupy";
            case Left::Pending:
                return "nie wycofano przerwanej operacji na zbiorze " + name;
        }
    }
    return {};
}

// The file's own error is shown on its row; a file left with its group has none.
bool own_error(const Value& file) {
    const Left why = left_why(file);
    // An error code alone is not enough: a file left because of its directory, its group or a stop
    // has its reason on the group line instead.
    return restore_error(file) != 0 && (why == Left::Inaccessible || why == Left::Failed || why == Left::SwapFailed);
}

}  // namespace

// The whole report is the block handed to TMPREPORT, which writes its lines through TMPADDLINE.
void ARCREPORT(const Value& catalogue, const ArchiveControl& c) {
    printing::TMPREPORT(block_of([&](Args) {
        titles("Raport tworzenia archiwum: ", catalogue, c);
        head_lines(catalogue, c, false);
        printing::TMPADDLINE(std::string(78, '='));
        // Each branch in the tree is read as {name, _, sets} and each set as {name, _, classes},
        // with the class type first in each class.
        const Value& tree = catalogue.at(cat::kTree);
        int n = 0;
        for (size_t b = 1; b <= tree.size(); ++b) {
            printing::TMPADDLINE("Oddział: " + tree.at(b).at(1).text_or());
            const Value& sets = tree.at(b).at(3);
            for (size_t s = 1; s <= sets.size(); ++s) {
                const bool last_set = s == sets.size();
                // The last set gets the closing corner, and its classes are then indented with
                // blanks instead of a vertical line.
                printing::TMPADDLINE(std::string(last_set ? "└─ " : "├─ ") + "Zestaw danych: " + sets.at(s).at(1).text_or());
                const Value& classes = sets.at(s).at(3);
                for (size_t k = 1; k <= classes.size(); ++k) {
                    std::string group_name;
                    // The name is the one of the last group of that type; it stays empty when no
                    // group matches.
                    for (size_t g = 1; g <= group_count(catalogue); ++g)
                        if (group_at(catalogue, g).at(cat::kGType).text_or() == classes.at(k).at(1).text_or())
                            group_name = group_at(catalogue, g).at(cat::kGName).text_or();
                    // n numbers the groups straight through the whole tree, not per set.
                    printing::TMPADDLINE(std::string(last_set ? "   " : "│  ") + (k == classes.size() ? "└─ " : "├─ ") +
                                         std::to_string(++n) + ". Grupa danych: " + group_name + ", typu: " +
                                         class_description(classes.at(k).at(1).text_or()));
                }
            }
        }
        printing::TMPADDLINE(std::string(78, '='));
        std::vector<std::string> failed_groups;
        for (size_t g = 1; g <= group_count(catalogue); ++g) {
            const Value& group = group_at(catalogue, g);
            const Value& files = group.at(cat::kGFiles);
            // Groups without any file that has a numeric status were not archived and are left out
            // of the listing.
            if (std::none_of(files.array()->begin(), files.array()->end(),
                             [](const Value& f) { return f.at(cat::kFStatus).is_number(); }))
                continue;
            const std::string head = std::to_string(g) + ". Grupa danych: " + group.at(cat::kGName).text_or() +
                                     ", typu: " + class_description(group.at(cat::kGType).text_or());
            printing::TMPADDLINE(head);
            printing::TMPADDLINE("Katalog grupy: " + group.at(cat::kGDir).text_or());
            printing::TMPADDLINE(column_heads() + " " + lpad("Dysk", 10) + " " + lpad("Offset", 10));
            printing::TMPADDLINE(std::string(78, '-'));
            bool bad = false;
            for (size_t f = 1; f <= files.size(); ++f) {
                const Value& file = files.at(f);
                if (!file.at(cat::kFStatus).is_number()) continue;
                printing::TMPADDLINE(file_row(file, false));
                if (failed(file)) {
                    bad = true;
                    printing::TMPADDLINE(" UWAGA! - Błąd archiwacji: " + err(static_cast<int>(file.at(cat::kFStatus).num())));
                }
            }
            printing::TMPADDLINE("");
            // The heads of groups with a failed file are collected for the warning list at the
            // end.
            if (bad) failed_groups.push_back(head);
        }
        if (!failed_groups.empty()) {
            printing::TMPADDLINE(std::string(78, '='));
            printing::TMPADDLINE("UWAGA - błędy w czasie archiwacji!");
            for (const std::string& g : failed_groups) printing::TMPADDLINE(g);
        }
        return Value(true);  // an empty result prints nothing
    }));
}

void RESTREPORT(const Value& catalogue, const ArchiveControl& c) {
    printing::TMPREPORT(block_of([&](Args) {
        titles("Raport odtwarzania archiwum: ", catalogue, c);
        head_lines(catalogue, c, true);
        for (size_t g = 1; g <= group_count(catalogue); ++g) {
            const Value& group = group_at(catalogue, g);
            const Value& files = group.at(cat::kGFiles);
            // Only groups with at least one file marked for restore are reported.
            if (std::none_of(files.array()->begin(), files.array()->end(), [](const Value& f) { return marked(f); }))
                continue;
            printing::TMPADDLINE("Grupa: " + group.at(cat::kGName).text_or() + ", typu: " +
                                 class_description(group.at(cat::kGType).text_or()));
            printing::TMPADDLINE("Katalog grupy: " + group.at(cat::kGDir).text_or());
            // A group left out still lists its marked files, with the bytes each one had restored.
            if (group_left(group)) {
                const std::string why = why_group_left(files);
                printing::TMPADDLINE(why.empty() ? std::string("Grupa pominięta.") : "Grupa pominięta: " + why + ".");
                printing::TMPADDLINE("Żaden zbiór grupy nie został odtworzony.");
            }
            printing::TMPADDLINE(column_heads() + " " + lpad("Odtworzone", 10));
            for (size_t f = 1; f <= files.size(); ++f) {
                const Value& file = files.at(f);
                if (!marked(file)) continue;
                printing::TMPADDLINE(file_row(file, true));
                if (own_error(file)) printing::TMPADDLINE(" Błąd odtwarzania: " + err(restore_error(file)));
            }
            printing::TMPADDLINE("");
        }
        return Value(true);
    }));
}

}  // namespace vk::data_sets
