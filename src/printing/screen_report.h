// A line report shown on the screen record by record (the screen run of the destination dialog), with a choice
// bar for paging, searching by the index key and grouping by the first field. The window comes from the private
// variables of the screen run: AILL lines per record, AILR records per screen, APOCZ the first row, DL the last;
// LW the records shown.
#pragma once

namespace vk::printing {

void PRZEGLADAJ();
void PRZEPGDN();
void PRZEPGUP();
void PRZEDOL();
void PRZEGORA();
void PRZEPOCZ();
void PRZEKON();
void STRONA();
void SPR_GR();
void SPR_DL();

void register_screen_report_functions();

}  // namespace vk::printing
