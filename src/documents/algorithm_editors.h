// The algorithm editors of the posting generator: a record form of the algorithms with their input tables
// (register tab -2) and one of the output-record definitions of an input table with their field algorithms and
// the output table's index list (tab -3). Below the administrator level both only show.
#pragma once

namespace vk::documents {

// The two register tabs of the editors.
void USTEWDALG();
// The forms; false when their tables could not be opened.
bool ALGDEFDSDT();
bool ALGDEFDRDA();

void register_algorithm_editor_functions();

}  // namespace vk::documents
