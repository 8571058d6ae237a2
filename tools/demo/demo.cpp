// Prepares a demo installation in a directory, once: the installation tables, the administrator (user " 0",
// identifier ADMIN, no password), one branch with one data set that holds the fixed-asset data group and the
// posting algorithms' group, the tables of those groups, and the module's help table. A directory that already holds the users table is left
// as it is.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_init.h"
#include "depreciation/insurance.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "printing/printer_config.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/install_tables.h"
#include "tables/opener.h"
#include "../tool_args.h"

namespace {

using Fields = std::vector<std::pair<const char*, vk::Value>>;

// One help record of the demo: the identifier as the program asks for it, the bottom line and the text.
struct HelpRecord {
    // The identifier is written upper-cased into POLE when add_help stores the records, the bottom
    // line goes into LINIA and the text into TEKST. A record whose identifier starts with "w" and
    // whose text is empty gets its text filled later from its own line and the range-dialog keys.
    std::string id, line, text;
    // Written into SYSTEM. Fourteen is also the number the demo's data set lists in SYSTEMS and
    // the menu script's action line carries. The first "__KONIEC" record sets 0 instead, so that
    // identifier gets two records: one under 0 and one under 14.
    int module = 14;
};

// The identifier as the help table keys it (ten places), for a "#" reference to its record.
std::string help_reference(const std::string& id) {
    // Cuts the identifier to ten characters and pads it with spaces to exactly ten. For example,
    // "ST_PARPRZ" (nine characters) becomes "#ST_PARPRZ " with one trailing space, and
    // "KD_DOKUMENTY" becomes "#KD_DOKUMEN". Unlike the stored identifier, the reference is not
    // upper-cased here.
    std::string key = id.substr(0, 10);
    key.resize(10, ' ');
    return "#" + key;
}

// A register's ten actions in bar order (an empty identifier: the action has none). The first action's record
// holds the register's text followed by its generated key list; the others' texts refer to it.
void add_register_help(std::vector<HelpRecord>& records, const std::vector<std::string>& ids, const std::string& name,
                       const std::string& text) {
    // Action names in bar order. Each one is appended after the register's name to form the bottom
    // line, for example "Odpisy: wydruki z ewidencji".
    static const char* const kActions[] = {"wyszukanie pozycji",          "przejście do następnej pozycji",
                                           "przejście do poprzedniej pozycji", "dopisanie nowej pozycji",
                                           "zmiana bieżącej pozycji",     "usunięcie bieżącej pozycji",
                                           "funkcje różne ewidencji",     "wydruki z ewidencji",
                                           "funkcje specjalne ewidencji", "zakończenie pracy z ewidencją"};
    // Stops at the shorter of the identifier list and the ten action names. Identifiers beyond the
    // tenth are ignored, and a shorter list covers only the first actions.
    for (size_t i = 0; i < ids.size() && i < std::size(kActions); ++i) {
        // An empty identifier adds no record but still uses up its index, so the later identifiers
        // stay paired with their own action names.
        if (ids[i].empty()) continue;
        // Only the first action gets the register's text followed by the key-list marker. Every
        // other action gets a "#" reference to the first one. For the Kartoteka register,
        // "_L_NASTĘPN" gets the line "Kartoteka: przejście do następnej pozycji" and the text
        // "#_L_SZUKAJ " (padded to ten by help_reference).
        records.push_back({ids[i], name + ": " + kActions[i],
                           i == 0 ? text + "$KLAWISZEFUNKCYJNE" : help_reference(ids[0])});
    }
}

// The ten identifiers of a register named by a prefix, with the suffixes given ("" for an action without help).
std::vector<std::string> register_ids(const std::string& prefix, const std::vector<std::string>& suffixes) {
    // Keeps the ten positions of the suffix list, so the result lines up with add_register_help's
    // action order.
    std::vector<std::string> ids;
    // An empty suffix stays empty instead of becoming the bare prefix, so add_register_help skips
    // that action. For example, prefix "DOK_" with the usual suffixes gives "DOK_SZUKAJ" …
    // "DOK_ZAKONCZ", with the seventh entry empty.
    for (const std::string& s : suffixes) ids.push_back(s.empty() ? s : prefix + s);
    return ids;
}

// The demo's help: every menu entry, register, form and dialog of the main road has a bottom line, and the
// registers, forms and dialogs a text, the registers' and forms' texts with their generated key lists; a general
// record that the module's own overrides and a redirection.
void add_help() {
    // The descriptor of the module's help table, looked up by the module name. The same call is
    // made in prepare before the table is created with DBFOPEN.
    const vk::Value descriptor = vk::startup::module_help_descriptor("DeZIR");
    // Remembers the current work area so it can be selected again once the help table is closed at
    // the end.
    const int previous = vk::dbf::select();
    // Moves to an unused work area so that VEKFOPEN opens the help table there rather than in the
    // area that was current.
    vk::dbf::select(vk::dbf::first_free());
    // VEKFOPEN must return a positive area, and the alias KORAHELP must then be selectable. The
    // "||" means the alias is only tried after the open succeeded. Either failure throws before
    // any record is written.
    if (vk::call_by_name("VEKFOPEN", descriptor, "XP").num_or(0) <= 0 || !vk::dbf::select("KORAHELP"))
        throw std::runtime_error("cannot open the help table");
    // The "$KLAWISZE…" markers stay in the stored text as written. form_keys joins two of them
    // under the heading "Pola wyboru" and is appended to the forms' and dialogs' texts.
    const std::string form_keys = "$KLAWISZEGETA\r\nPola wyboru:\r\n$KLAWISZEDROPDOWNA";
    // The parameter forms: Ctrl+W is Ctrl+End there, the way to the last field.
    const std::string param_keys =
        "Ctrl+W, jak Ctrl+End, przechodzi na ostatnie pole: przycisk Przerwij.\r\n"
        "Bez uprawnień poziomu 0 okno nie ma przycisku OK i niczego nie zapisuje.\r\n" +
        form_keys;
    // Appended to the menu texts. It ends in CR LF like every help text here, so it can follow
    // another text directly.
    const std::string menu_keys =
        "Strzałki i Enter lub cyfra albo litera pozycji - wybór, Esc - powrót.\r\n";
    // The key summary appended to each lookup-list text (groups, cards, departments, persons,
    // document types).
    const std::string list_keys =
        "  Strzałki, PgUp, PgDn, Home, End - przesuwanie po liście\r\n"
        "  Enter lub podwójne kliknięcie     - wybór pozycji\r\n"
        "  Esc                               - rezygnacja\r\n";
    // Appended later to every "w…" range-field record that has no text of its own, after that
    // record's line and a period.
    const std::string range_keys =
        "Pola zakresu ograniczają dane wydruku; puste pole nie ogranicza. Tab\r\n"
        "w polu kodu otwiera listę wyboru. PgDn - wydruk, Esc - powrót.\r\n" +
        form_keys;
    // Lower-case identifiers such as "st_rok" are kept as written here and upper-cased only when
    // stored. The same identifier may appear more than once, as "__KONIEC" does with modules 0 and
    // 14. The storing loop keeps each entry as its own record.
    std::vector<HelpRecord> records = {
        // The menus.
        {"__KONIEC", "Koniec pracy", "", 0},
        {"__KONIEC", "Zakończenie pracy z modułem środków trwałych",
         "Koniec pracy z modułem środków trwałych. Program pyta o potwierdzenie:\r\n"
         "Tak - zakończenie pracy, Nie lub Esc - powrót do menu.\r\n"
         "Przed końcem pracy należy zamknąć ewidencje otwarte w osobnych oknach.\r\n"},
        {"__POWRÓT", "Powrót do poprzedniego menu",
         "Powrót do menu nadrzędnego; to samo robi klawisz Esc.\r\n" + menu_keys},
        {"ST_KST", "Kartoteka czynnych środków trwałych i wartości niematerialnych",
         "Kartoteka środków trwałych: jedna karta na ekranie. Działania ewidencji\r\n"
         "w wierszu u góry: strzałki i Enter lub pierwsza litera działania. F8 -\r\n"
         "kolejna strona danych karty; klawisze funkcyjne ewidencji wymienia pomoc\r\n"
         "(F1) w wierszu działań.\r\n"},
        {"ST_DODAT", "Ubezpieczenia, dokumenty, odpisy i dane roczne wybranego środka", ""},
        {"KD_UBEZP", "Ubezpieczenia wybranego środka trwałego", ""},
        {"KD_DOKUMENTY", "Dokumenty wybranego środka trwałego", ""},
        {"KD_AMORT", "Odpisy amortyzacyjne wybranego środka trwałego", ""},
        {"KD_ROCZ", "Wartości roczne wybranego środka trwałego", ""},
        {"ST_DO", "Ewidencja dokumentów środków trwałych",
         "Ewidencja dokumentów: wszystkie dokumenty albo dokumenty jednej klasy.\r\n" + menu_keys},
        {"ST_DOK", "Wszystkie dokumenty", "Ewidencja wszystkich dokumentów środków trwałych, bez względu na klasę.\r\n"},
        {"ST_DOKPR", "Dokumenty przyjęcia środków (PR)", "Dokumenty przyjęcia (PR): zakładają nowe karty środków trwałych.\r\n"},
        {"ST_DOKRO", "Dokumenty rozchodu i likwidacji (RO)", "Dokumenty rozchodu i likwidacji (RO) środków trwałych.\r\n"},
        {"ST_DOKZW", "Dokumenty zmiany wartości (ZW)", "Dokumenty zmiany wartości (ZW): ulepszenie lub zmniejszenie wartości środka.\r\n"},
        {"ST_DOKKB", "Korekty biegłego (KB)", "Korekty biegłego (KB): zmiana wartości i umorzenia środka.\r\n"},
        {"ST_DOKKU", "Korekty umorzenia (KU)", "Korekty umorzenia (KU) środków trwałych.\r\n"},
        {"ST_DOKMM", "Przeniesienia do innego działu lub osoby (MM)", "Przeniesienia (MM) środka do innego działu lub innej osoby odpowiedzialnej.\r\n"},
        {"ST_DOKZD", "Zmiany danych środka (ZD)", "Zmiany danych środka (ZD): nazwa, grupa, metoda i inne dane karty.\r\n"},
        {"ST_DEKR", "Dekrety księgowe i algorytmy dekretacji", ""},
        {"ST_DOW", "Dowody księgowe z dekretami odpisów", "Dowody księgowe: nagłówek dowodu i jego dekrety. Dowody odpisów tworzy\r\n""zamknięcie okresu z dekretacją bieżącą; Alt+F1 eksportuje dowód, Alt+F2\r\n""sprawdza jego bilans.\r\n"},
        {"ST_DEKRALG", "Algorytmy dekretacji", "Algorytmy dekretacji: tabele wejściowe, rekordy wyjściowe i przypisania pól,\r\n""według których powstają dekrety odpisów i eksport dowodów.\r\n"},
        {"ST_WYDR", "Wydruki i zestawienia", ""},
        {"ST_WKST", "Wydruki z kartoteki środków trwałych", "Wydruki z kartoteki środków trwałych: bilans otwarcia, stan na dzień,\r\n""środki według działu lub osoby, stany umorzenia, nakłady inwestycyjne.\r\n"},
        {"ST_ZZMC", "Zestawienia za miesiąc", "Zestawienia za miesiąc: obrotówka, odpisy amortyzacyjne, podział\r\n""amortyzacji i tabela amortyzacji według kont kosztów.\r\n"},
        {"ST_ZZRK", "Zestawienia za rok", "Zestawienia za rok: tabela umorzeń, obrotówka roczna, podział amortyzacji,\r\n""środki przyjęte, zlikwidowane i całkowicie umorzone w roku.\r\n"},
        {"ST_ZDO", "Zestawienie dokumentów", "Zestawienie dokumentów za okres, według dat, numerów lub klasyfikacji.\r\n"},
        {"ST_WDEKR", "Wydruk dekretów", "Wydruk dekretów z dowodów księgowych.\r\n"},
        {"ST_OKR", "Zamknięcie okresu i roku, zatwierdzenie bilansu otwarcia", ""},
        {"ST_OK_ZBO", "Zatwierdzenie pierwszego bilansu otwarcia", "Zatwierdzenie pierwszego bilansu otwarcia. Po zatwierdzeniu karty nie są\r\n""już dopisywane ani kasowane w kartotece, a zmienia się je tylko dokumentami.\r\n""Zatwierdzenie - zatwierdzenie bilansu, Rezygnacja lub Esc - bez zmian.\r\n"},
        {"ST_OK_AK", "Naliczenie odpisów za okres i przejście do następnego okresu",
         "Zamknięcie okresu nalicza odpisy amortyzacyjne wszystkich czynnych środków\r\n"
         "za bieżący okres (miesiąc, kwartał lub rok wg parametrów), zapisuje je\r\n"
         "w ewidencji odpisów i przechodzi do następnego okresu przetwarzania.\r\n"
         "Kontynuuj - zamknięcie okresu, Rezygnacja lub Esc - powrót bez zmian.\r\n"
         "Zamknięcie można cofnąć funkcją Anulowanie zamknięcia okresu.\r\n"},
        {"ST_OK_AN", "Usunięcie odpisów ostatniego okresu i powrót do niego",
         "Anulowanie zamknięcia okresu usuwa odpisy naliczone za ostatni zamknięty\r\n"
         "okres i przywraca go jako okres przetwarzania.\r\n"
         "Kontynuuj - anulowanie, Rezygnacja lub Esc - powrót bez zmian.\r\n"},
        {"ST_OK_ZAK", "Naliczenie odpisów środków zlikwidowanych", ""},
        {"ST_OK_ZAR", "Usunięcie odpisów środków zlikwidowanych", ""},
        {"ST_OK_RR", "Zamknięcie roku: wartości i metody na następny rok",
         "Zamknięcie roku przenosi wartości i umorzenia środków na następny rok\r\n"
         "obrotowy, zmienia metodę degresywną na liniową, gdy liniowa daje więcej,\r\n"
         "i przechodzi do pierwszego okresu nowego roku.\r\n"
         "Dla środka po jednorazowej premii amortyzacyjnej pyta o metodę, stawkę\r\n"
         "i współczynnik na przyszły rok (Esc pozostawia proponowane wartości).\r\n"
         "Kontynuuj - zamknięcie roku, Rezygnacja lub Esc - powrót bez zmian.\r\n"},
        {"ST_OK_AR", "Cofnięcie zamknięcia roku",
         "Anulowanie zamknięcia roku przywraca ostatni okres poprzedniego roku\r\n"
         "i usuwa dane roczne nowego roku.\r\n"
         "Kontynuuj - anulowanie, Rezygnacja lub Esc - powrót bez zmian.\r\n"},
        {"ST_OK_AMP", "Plan amortyzacji na bieżący rok", ""},
        {"ST_OK_INWENT", "Inwentaryzacja środków trwałych", ""},
        {"ST_PREMIA", "Metoda amortyzacji środka po jednorazowej premii",
         "Środek był amortyzowany jednorazową premią amortyzacyjną. Podaj rodzaj\r\n"
         "amortyzacji, stawkę i współczynnik na przyszły rok dla każdej strony\r\n"
         "(księgowej, podatkowej). Proponowana jest amortyzacja degresywna.\r\n"
         "OK - przyjęcie; Esc - w polach jeszcze nieopuszczonych zostają propozycje.\r\n" +
             form_keys},
        {"AD_WYB_ZDA", "Zmiana oddziału lub zestawu danych", ""},
        {"ST_DRBO", "Wydruk bilansu otwarcia kartoteki", "Bilans otwarcia środków: wartości i umorzenia na początek roku.\r\n"},
        {"ST_DRSA", "Kartoteka środków - stan na dzień", "Stan środków trwałych na wybrany dzień, z wartościami i umorzeniem.\r\n"},
        {"ST_DRDZO", "Kartoteka środków według działu lub osoby",
         "Środki trwałe według działów lub osób odpowiedzialnych.\r\n"},
        {"ST_DRSUM", "Wydruk stanów umorzenia", "Stany umorzenia środków trwałych na wybrany okres.\r\n"},
        {"ST_DRFIN", "Zestawienie nakładów inwestycyjnych", "Nakłady inwestycyjne według źródeł finansowania.\r\n"},
        {"_APAR_KSIEWID", "Parametry przetwarzania: rok, okres, odpisy", help_reference("ST_PARPRZ")},
        {"_APAR_KARTOT", "Parametry kartotek: pola rezerwowe, uporządkowanie, widok",
         "Parametry kartotek: powtarzanie wartości przy wprowadzaniu bilansu otwarcia,\r\n"
         "nazwy pól rezerwowych, uporządkowanie kartoteki i widok ewidencji.\r\n" + form_keys},
        {"_APAR_INWENT", "Parametry inwentaryzacji",
         "Typy dokumentów przyjęcia i likwidacji, które tworzy inwentaryzacja,\r\n"
         "i uporządkowanie kartoteki inwentaryzacji.\r\n" + form_keys},
        {"_APAR_UBEZP", "Parametry ubezpieczeń: przypominanie, terminy składek",
         "Sposoby przypominania o końcach umów i terminach składek, kontrola terminów\r\n"
         "i wyznaczenie nowych terminów płatności.\r\n" + menu_keys},
        {"_APAR_DEKRET", "Parametry dekretowania: dekretacja on-line, algorytmy", help_reference("ST_PARDEK")},
        {"_APAR_DOKNUM", "Numeracja dokumentów w ramach roku (włącz/wyłącz)",
         "Enter włącza [X] lub wyłącza [ ] numerację dokumentów od 1 w każdym roku.\r\n"
         "Zmienić ją może tylko użytkownik o poziomie uprawnień 0.\r\n"},
        {"_APAR_RNRINW", "Numer inwentarzowy do prawej (włącz/wyłącz)",
         "Enter włącza [X] lub wyłącza [ ] dosuwanie numerów inwentarzowych do prawej.\r\n"
         "Zmienić je może tylko użytkownik o poziomie uprawnień 0.\r\n"},
        {"_APAR_FUND", "Obsługa funduszy działalności (włącz/wyłącz)",
         "Enter włącza [X] lub wyłącza [ ] obsługę funduszy działalności: pole\r\n"
         "funduszu na karcie, kartotekę funduszy i podział amortyzacji według nich.\r\n"},
        {"_APAR_PLAN", "Obsługa planu amortyzacji (włącz/wyłącz)",
         "Enter włącza [X] lub wyłącza [ ] plan amortyzacji: dokumenty zmieniają plan\r\n"
         "bieżącego roku, a w operacjach okresowych jest rejestr planu.\r\n"},
        {"_APAR_WYDRUK", "Parametry wydruków: podsumowania, filtr",
         "Podział podsumowań na grupy 0-9 i WNiP oraz dodatkowy filtr we wszystkich\r\n"
         "zakresach wydruków.\r\n" + form_keys},
        // The parameter dialogs, also at the first use.
        {"ST_PARPRZ", "Parametry przetwarzania",
         "Parametry przetwarzania: początek pracy z systemem, początek roku\r\n"
         "finansowego, rok i miesiąc przetwarzania, częstotliwość i sposób liczenia\r\n"
         "odpisów. Okres przetwarzania zmieniają później zamknięcia okresu i roku.\r\n"
         "OK lub PgDn - zapis parametrów, Przerwij lub Esc - rezygnacja.\r\n" + param_keys},
        {"ST_PARDEK", "Parametry dekretowania",
         "Parametry dekretowania: dekretacja on-line (dekrety odpisów przy zamknięciu\r\n"
         "okresu), domyślny symbol operacji dla nowych kart i algorytm eksportu\r\n"
         "dowodów.\r\n"
         "OK lub PgDn - zapis parametrów, Przerwij lub Esc - rezygnacja.\r\n" + param_keys},
        {"st_rok", "Rok rozpoczęcia pracy z systemem", help_reference("ST_PARPRZ")},
        {"st_mcfin", "Miesiąc, od którego zaczyna się rok finansowy (01-12)", help_reference("ST_PARPRZ")},
        {"st_rm", "Rok i miesiąc przetwarzania (RRRR/MM)", help_reference("ST_PARPRZ")},
        {"st_czodpis", "Odpisy miesięczne, kwartalne lub roczne", help_reference("ST_PARPRZ")},
        {"st_umj", "Kiedy umarzać środki umarzane jednorazowo", help_reference("ST_PARPRZ")},
        {"st_splodplis", "Sposób liczenia odpisów (ostatnia rata)", help_reference("ST_PARPRZ")},
        {"st_blanul", "Blokada anulowania zamknięć okresu i roku", help_reference("ST_PARPRZ")},
        {"st_dekret", "Dekretacja odpisów przy zamknięciu okresu", help_reference("ST_PARDEK")},
        {"st_symbum", "Symbol operacji nadawany nowym kartom (Tab - lista)", help_reference("ST_PARDEK")},
        {"st_algexp", "Algorytm eksportu dowodów księgowych (Tab - lista)", help_reference("ST_PARDEK")},
        // The login.
        {"_PASSIDENT", "Identyfikator użytkownika",
         "Wpisz swój identyfikator i naciśnij Enter; program zaproponuje ostatnio\r\n"
         "użyty na tym stanowisku. Użytkownik z hasłem zostanie o nie zapytany.\r\n"
         "Esc - rezygnacja z uruchomienia programu.\r\n" + form_keys},
        // Dialogs and lists of the main road.
        {"ST_GENPLAM", "Generowanie planu amortyzacji",
         "Generowanie planu amortyzacji na bieżący rok obrotowy: plan miesięcznych\r\n"
         "odpisów każdego czynnego środka. Z uwzględnieniem dokumentów - plan ujmuje\r\n"
         "też zmiany z dokumentów roku.\r\n"
         "OK - generowanie, Przerwij lub Esc - rezygnacja.\r\n" + form_keys},
        {"ST_SZUKAJ", "Szukanie środka trwałego",
         "Szukanie kart: wypełnij dowolne pola, puste nie ograniczają szukania.\r\n"
         "Pola od-do podają zakres, w nazwie * i ? zastępują dowolne znaki.\r\n"
         "Tab w polu otwiera listę wartości z kartoteki. Uporządkowanie wybiera\r\n"
         "kolejność listy znalezionych kart. PgDn - szukanie, Esc - rezygnacja.\r\n" + form_keys},
        {"ST_PGRUPA", "Lista grup klasyfikacji",
         "Lista grup klasyfikacji środków trwałych.\r\n" + list_keys},
        {"ST_PKARTA", "Lista środków trwałych",
         "Lista kart środków trwałych; wybrana karta podaje wartość pola.\r\n" + list_keys},
        {"ST_PDZIAL", "Lista działów", "Lista działów (miejsc użytkowania).\r\n" + list_keys},
        {"ST_POSOBA", "Lista osób odpowiedzialnych", "Lista osób odpowiedzialnych.\r\n" + list_keys},
        {"ST_PTYPDOK", "Lista typów dokumentów", "Lista typów dokumentów.\r\n" + list_keys},
        {"ST_DOWOD", "Nagłówek dowodu księgowego",
         "Nagłówek dowodu: numer (niepowtarzalny), dziennik, data wystawienia i data\r\n"
         "do zaksięgowania. PgDn - zapis dowodu, Esc - rezygnacja; dekrety dowodu\r\n"
         "dopisuje się po przejściu do części specyfikacji (F2).\r\n" + form_keys},
        {"ST_DOWPOZ", "Dekret dowodu księgowego",
         "Dekret: numer pozycji i kolumny, konta Wn, Ma i czwarte, wartość, data\r\n"
         "operacji (w miesiącu dowodu) i treść.\r\n"
         "OK - zapis, Przerwij lub Esc - rezygnacja.\r\n" + form_keys},
        {"ST_DOWSZUK", "Szukanie dowodu po numerze",
         "Podaj numer dowodu; program przejdzie do niego lub pozostanie na bieżącym.\r\n" + form_keys},
        {"__WYDRUK", "Gdzie skierować wydruk",
         "Wybór miejsca wydruku (strzałki i Enter lub pierwsza litera):\r\n"
         "  Ekran         - podgląd wydruku na ekranie\r\n"
         "  Drukarka      - wydruk na bieżącej drukarce (jej nazwa w nagłówku okna)\r\n"
         "  Zbiór         - wydruk do zbioru o podanej nazwie\r\n"
         "  Zbiór XML, Zbiór CSV, Excel - eksport do arkusza kalkulacyjnego\r\n"
         "  Drukarki...   - wybór drukarki lub jej ustawienia\r\n"
         "  Dostosowanie... - przypisanie drukarki do tego wydruku\r\n"
         "Po wydruku okno wraca; Esc kończy.\r\n"},
        {"__ARCMCHGR", "Archiwacja: całość lub wybrane grupy danych",
         "Całość - archiwacja wszystkich grup danych zestawu.\r\n"
         "Wybrane grupy danych - lista grup do zaznaczenia: Spacja zaznacza, Enter\r\n"
         "zatwierdza (bez zaznaczenia archiwowana jest grupa podświetlona).\r\n"
         "Esc - rezygnacja z archiwacji.\r\n"},
        {"__ARCDRIVE", "Napęd archiwum",
         "Wybierz napęd, na którym jest lub będzie archiwum (strzałki i Enter).\r\n"
         "Esc - rezygnacja.\r\n"},
        {"__RESFILE", "Zbiór archiwum do odtwarzania",
         "Lista archiwów znalezionych na napędzie: opis i data archiwacji.\r\n"
         "Enter - wybór archiwum do odtwarzania, Esc - rezygnacja.\r\n"},
        {"__RESMCHGR", "Odtwarzanie: zestaw i grupy danych",
         "Wybierz zestaw danych z archiwum lub zaznacz grupy danych do odtworzenia\r\n"
         "(Spacja zaznacza, Enter zatwierdza). Odtworzenie zastępuje bieżące dane\r\n"
         "grupy danymi z archiwum. Esc - rezygnacja.\r\n"},
        {"__ADMINIST", "Parametry, drukarki, klawisze, hasło i obsługa zbiorów", ""},
        // The forms.
        {"ST_KARTA", "Formularz karty środka trwałego",
         "Dopisywanie karty: ekran 1, opis środka i ekran 2. PgDn przechodzi\r\n"
         "z ekranu 1 do opisu, Ctrl+W zapisuje opis i przechodzi do ekranu 2, PgUp\r\n"
         "wraca do ekranu 1, PgDn na ekranie 2 zapisuje kartę, Esc rezygnuje z niej.\r\n"
         "Aktualizacja zmienia pola bieżącego ekranu karty: PgDn - zapis zmian,\r\n"
         "Esc - rezygnacja.\r\n"
         "Tab w polach grupy, działu i osoby otwiera listę wyboru; kod spoza tabeli\r\n"
         "można od razu dopisać do tabeli.\r\n" +
             form_keys},
        {"ST_DOKUMENT", "Formularz dokumentu środka trwałego",
         "Dokument: typ (Tab - lista typów), numer, data i pola klasy dokumentu.\r\n"
         "Tab w polach działu, osoby i grupy otwiera listę wyboru, Spacja rozwija\r\n"
         "listę pola wyboru. PgDn przechodzi do komentarza: Ctrl+W zapisuje komentarz,\r\n"
         "Esc pozostawia go bez zmian, a dokument jest zapisywany w obu przypadkach.\r\n"
         "Esc w polach dokumentu - rezygnacja.\r\n" +
             form_keys},
        // The reports' range dialogs.
        {"wdata", "Data, na którą sporządzany jest wydruk", ""},
        {"wdatap", "Zakres dat przyjęcia środków", ""},
        {"wdataod", "Początek zakresu dat dokumentów", ""},
        {"wdatado", "Koniec zakresu dat dokumentów", ""},
        {"wgrupa", "Zakres grup klasyfikacji (Tab - lista grup)", ""},
        {"wnrinw", "Zakres numerów inwentarzowych (Tab - lista środków)", ""},
        {"wdzial", "Zakres działów (Tab - lista działów)", ""},
        {"wosoba", "Osoba odpowiedzialna (Tab - lista osób)", ""},
        {"wnrewid", "Osoba odpowiedzialna (Tab - lista osób)", ""},
        {"wram", "Rodzaj amortyzacji: księgowa lub podatkowa", ""},
        {"wrok", "Rok, za który sporządzany jest wydruk", ""},
        {"wrokmc", "Rok i miesiąc, za który sporządzany jest wydruk", ""},
        {"wrmod", "Początek zakresu okresów", ""},
        {"wrmdo", "Koniec zakresu okresów", ""},
        {"wlwgg", "Zestawienie według grup lub według działów", ""},
        {"wlspe", "Specyfikacja lub wydruk sumaryczny", ""},
        {"wklasa", "Klasa dokumentów (puste - wszystkie)", ""},
        {"wwgdat", "Kolejność wydruku", ""},
        {"wfiltr", "Dodatkowy warunek wyboru środków", ""},
        {"wstkon", "Stopień kontroli (1-13)", ""},
        {"wtyp", "Sposób nabycia środka", ""},
        {"wzrfinan", "Źródło finansowania", ""},
        {"wpochodz", "Pochodzenie środka", ""},
        {"wfundusz", "Fundusz działalności", ""},
        {"wstan", "Stan środka", ""},
        {"wuporz", "Kolejność wydruku", ""},
        {"wlktore", "Które środki wydrukować", ""},
    };
    // The reports' range dialogs: each field's line, then what every range dialog has.
    for (HelpRecord& r : records)
        if (r.id.starts_with('w') && r.text.empty()) r.text = r.line + ".\r\n" + range_keys;
    // The card register uses its own identifiers (prefix "_L_"), with an entry for every one of
    // the ten actions. That includes the seventh action, which the usual suffix list leaves empty.
    add_register_help(records,
                      {"_L_SZUKAJ", "_L_NASTĘPN", "_L_POPRZED", "_L_DOPISZ", "_L_AKTUALI", "_L_KASUJ", "_L_GRUPA",
                       "_L_WYDRUKU", "_L_F-SPEC", "_L_ZAKOŃCZ"},
                      "Kartoteka",
                      "Kartoteka środków trwałych: jedna karta na ekranie, Następny i Poprzedni\r\n"
                      "przechodzą między kartami. Dopisz zakłada nową kartę, Aktualizuj ją zmienia.\r\n"
                      "Ewidencje karty (dokumenty, odpisy, dane roczne) - klawisze z listy:\r\n");
    // The seventh suffix is empty, so registers built from this list get no record for "funkcje
    // różne ewidencji". That leaves nine records per register.
    const std::vector<std::string> usual = {"SZUKAJ", "NASTEPN", "POPRZED", "DOPISZ", "AKTUALI",
                                            "KASUJ",  "",        "WYDRUK",  "F-SPEC", "ZAKONCZ"};
    // One text shared by the two document registers. Each register adds its own first sentence in
    // front of it.
    const std::string documents =
        "Dopisz - nowy dokument (typ z listy pod Tab), Aktualizuj - zmiana dokumentu\r\n"
        "niezatwierdzonego, Kasuj - usunięcie go.\r\n"
        "Dokumenty zatwierdza zamknięcie okresu.\r\n";
    // Documents of one card, identifiers "DOK_…". The first record holds the text and the key-list
    // marker, and the other eight refer to "#DOK_SZUKAJ".
    add_register_help(records, register_ids("DOK_", usual), "Dokumenty środka",
                      "Dokumenty wybranego środka trwałego.\r\n" + documents);
    // Documents of all cards, identifiers "DOKUM_…", with the same shared text after a different
    // first sentence.
    add_register_help(records, register_ids("DOKUM_", usual), "Dokumenty",
                      "Ewidencja dokumentów wszystkich środków trwałych.\r\n" + documents);
    // The write-off register lists no suffix for adding, changing, deleting or the miscellaneous
    // action. Only search, next, previous, prints, special functions and end get records: six in
    // all.
    add_register_help(records, register_ids("AMORT_", {"SZUKAJ", "NASTEPN", "POPRZED", "", "", "", "", "WYDRUK",
                                                       "F-SPEC", "ZAKONCZ"}),
                      "Odpisy", "Odpisy amortyzacyjne środka naliczone przez zamknięcia okresów.\r\n");
    // Yearly data gets the same six actions as the write-offs, under the prefix "ROCZ_".
    add_register_help(records, register_ids("ROCZ_", {"SZUKAJ", "NASTEPN", "POPRZED", "", "", "", "", "WYDRUK",
                                                      "F-SPEC", "ZAKONCZ"}),
                      "Dane roczne", "Wartości i umorzenia środka w kolejnych latach.\r\n");
    // Insurance contracts use the usual suffixes: nine records, "UBEZ_SZUKAJ" holding the text.
    add_register_help(records, register_ids("UBEZ_", usual), "Ubezpieczenia", "Umowy ubezpieczenia środka.\r\n");
    // The amortisation plan register, prefix "PLAM_", with the usual nine actions.
    add_register_help(records, register_ids("PLAM_", usual), "Plan amortyzacji",
                      "Plan amortyzacji środków na bieżący rok, miesiąc po miesiącu.\r\n");
    // The inventory register, prefix "INW_", with the usual nine actions.
    add_register_help(records, register_ids("INW_", usual), "Inwentaryzacja",
                      "Pozycje inwentaryzacji: stan ewidencyjny i stwierdzony.\r\n");
    // The voucher register spells several suffixes differently from the usual list (NASTEP,
    // AKTUAL, ROZNE, KAS_RR). Its seventh action has a suffix, so all ten actions get records.
    add_register_help(records,
                      register_ids("DOW_", {"SZUKAJ", "NASTEP", "POPRZED", "DOPISZ", "AKTUAL", "KASUJ", "ROZNE",
                                            "WYDRUK", "KAS_RR", "ZAKONCZ"}),
                      "Dowody księgowe",
                      "Dowody księgowe: nagłówek dowodu i jego dekrety; F2 przełącza między nimi.\r\n"
                      "Dowody odpisów tworzy zamknięcie okresu z dekretacją bieżącą.\r\n");
    // Shared by the two algorithm-definition registers below. Like the voucher list, it names all
    // ten actions.
    const std::vector<std::string> definitions = {"SZUKAJ", "NASTEP", "POPRZED", "DOPISZ", "AKTUAL",
                                                  "KASUJ",  "ROZNE",  "WYDRUK",  "KAS_RR", "ZAKONCZ"};
    // Algorithm headers, prefix "EWKS_". The text ends with a colon because the key-list marker
    // follows it directly.
    add_register_help(records, register_ids("EWKS_", definitions), "Algorytmy",
                      "Algorytmy dekretacji: symbol operacji, opis, tabela podstawowa i warunek;\r\n"
                      "w części specyfikacji (F2) tabele wejściowe z relacjami. Rekordy wyjściowe\r\n"
                      "algorytmu i przypisania ich pól - klawisz z listy poniżej.\r\n");
    // Output records of an algorithm, prefix "GENER_", with the same ten suffixes as the headers.
    add_register_help(records, register_ids("GENER_", definitions), "Rekordy wyjściowe",
                      "Rekordy wyjściowe algorytmu: tabela docelowa, akcja i przypisania pól.\r\n");
    // Appends one table record per entry, in list order, with no check for duplicates.
    // Upper-casing the identifier makes "st_rok" findable as "ST_ROK", while the "#" references
    // keep the case help_reference gave them.
    for (const HelpRecord& r : records) {
        vk::dbf::append();
        vk::dbf::put("POLE", vk::Value(vk::text::upper(r.id)));
        vk::dbf::put("SYSTEM", vk::Value(r.module));
        vk::dbf::put("LINIA", vk::Value(r.line));
        vk::dbf::put("TEKST", vk::Value(r.text));
    }
    // A single commit after all the appends, before the table is closed.
    vk::dbf::commit();
    // Closes the help table opened in the free area. The previous area is selected again only
    // after this.
    vk::dbf::close();
    // Restores the work area the caller had current on entry.
    vk::dbf::select(previous);
}

// Adds one record to a catalogue table given by number. It opens the table exclusively, appends,
// commits and closes. Each call opens and closes again, so the callers' many calls cost one open
// per record. Fields not listed keep whatever the append gives them.
void add_record(int table, const Fields& fields) {
    // The catalogue's description of the table: its directory, file name, alias and index files.
    auto d = vk::tables::KORAFILE(table);
    vk::tables::KORAPREPARE(*d);
    // Uses the table's own number as the work area, so the area is fixed by the table rather than
    // found free.
    vk::dbf::select(table);
    // Exclusive and writable, under the catalogue alias. A table that cannot be opened stops the
    // whole preparation with an exception.
    if (!vk::dbf::use(d->dir_source + d->dbf, {.exclusive = true, .read_only = false, .alias = d->alias}))
        throw std::runtime_error("cannot open " + d->dbf);
    // Opens every index file of the table, so that the appended record is also entered into each
    // index.
    for (const auto& index : d->indexes) vk::dbf::add_index(d->dir_source + index.file);
    vk::dbf::append();
    // Fields are written by name in the order given. A name the table lacks is left to
    // vk::dbf::put to handle.
    for (const auto& [name, value] : fields) vk::dbf::put(name, value);
    vk::dbf::commit();
    // Closes only this table's area, leaving other open areas alone.
    vk::dbf::close(table);
}

// A number with two decimals. The card values, depreciation amounts, write-offs and premiums all
// go through it.
vk::Value money(double v) { return vk::Value::number(v, 2); }
// A date from year, month and day, wrapped as a value for a date field.
vk::Value date(int y, int m, int d) { return vk::Value(vk::Date::from_ymd(y, m, d)); }
// Right-aligns s in width characters by padding on the left. For example, right("3", 11) gives ten
// spaces then "3". s must be no longer than width, because the subtraction is unsigned.
std::string right(const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; }

// The posting algorithm of the cards' write-offs: the symbol a new card takes from the module parameters by
// default, so that the cards received after the set-up are posted as the demo's own are.
constexpr const char* kWriteOffAlgorithm = "AMORTYZ.";
// The export algorithm the voucher export runs by default.
constexpr const char* kExportAlgorithm = "EKSPORT-FK";

// Appends one record to an algorithm table opened by name. The table stays open after the call.
// add_algorithms closes all five tables only at its end, so repeated calls reuse the open area.
void define(const char* name, const Fields& fields) {
    // Opens the named algorithm table with the mode "AP" and returns its area. A result of zero or
    // less is a failure.
    const int area = vk::tables::VEKOPEN(name, "AP");
    if (area <= 0) throw std::runtime_error(std::string("cannot open the algorithm table ") + name);
    // Keeps the caller's area, so it can be selected again after the append.
    const int previous = vk::dbf::select();
    vk::dbf::select(area);
    vk::dbf::append();
    for (const auto& [field, value] : fields) vk::dbf::put(field, value);
    vk::dbf::commit();
    // Releases the record lock left by the append, because the table stays open between calls.
    vk::dbf::unlock();
    vk::dbf::select(previous);
}

// The algorithm group: one algorithm that turns a card's write-off, booked by a period close with on-line
// posting, into a decree line of the period's voucher ("AM" + period), the voucher added with the first line;
// and the voucher export. The voucher and its lines are dated the last day of the write-off's month (the
// period's last month, the close's stamp), whenever the close is run.
void add_algorithms() {
    // The fixed-asset data directory as the algorithm records name it, the same path prepare gives
    // class ST_DAT. The doubled backslashes are C++ escapes for single ones.
    const std::string data = "\\TQ\\DANE\\ST\\";
    // Evaluated by the posting engine for each write-off. For RRRRMM "202402" the string is
    // "20240201", which is turned into a date and then moved to the end of its month.
    const char* const posted = "BEOM(STOD(AMORT->RRRRMM+'01'))";
    // Every record of this algorithm carries the same STARTER symbol, which keys its header, input
    // table, output records and field assignments together. Its input alias is AMORT.
    const vk::Value starter(kWriteOffAlgorithm), input("AMORT");
    // The header: one record per algorithm, with its description.
    define("DS", {{"STARTER", starter}, {"OPIS", vk::Value("DEKRET ODPISU AMORTYZACYJNEGO ZA OKRES")}});
    // The algorithm's single input table (column 1), read through the AMORTN index and searched by
    // inventory number followed by period.
    define("DT", {{"STARTER", starter},
                  {"IDTABWE", input},
                  {"NRKOL", vk::Value(1)},
                  {"TABWE", vk::Value(data + "AMORT.DBF")},
                  {"INDEKS", vk::Value(data + "AMORTN.NTX")},
                  {"RELACJA", vk::Value("S")},
                  {"SZUKAJ", vk::Value("AMORT->NRINW+AMORT->RRRRMM")}});
    // Two output records of the write-off algorithm. Each has a number, an alias, a target table,
    // a condition and its field assignments as expression strings. Record 1 (the voucher) has a
    // condition; record 2 (the decree line) has none.
    const struct {
        int record;
        const char *alias, *table, *condition;
        std::vector<std::pair<const char*, const char*>> fields;
    } records[] = {
        {1, "DOWOD", "STDOW.DBF", "NOTDOWDUPL('AM'+AMORT->RRRRMM)",
         {{"NRDOW", "'AM'+AMORT->RRRRMM"}, {"DATA_K", posted}, {"DATA_DOW", posted}}},
        {2, "DEKR", "STDEKR.DBF", "",
         {{"NRDOW", "'AM'+AMORT->RRRRMM"},
          {"KONTO", "'401'"},
          {"KONTOMA", "'071'"},
          {"WARTOSC", "AMORT->WARTOSCK"},
          {"TRESC", "'Amortyzacja '+ALLTRIM(AMORT->NRINW)"},
          {"NR_POZ", "NEXTLP()"},
          {"DATA_OP", posted},
          {"RRRRMM", "AMORT->RRRRMM"}}},
    };
    // For each output record, one DR record describes the target, followed by one DA record per
    // assigned field. All of them are tied to the same starter and input alias.
    for (const auto& r : records) {
        define("DR", {{"STARTER", starter},
                      {"IDTABWE", input},
                      {"REKORD", vk::Value(r.record)},
                      {"TABWE", vk::Value(data + "AMORT.DBF")},
                      {"IDTABWY", vk::Value(r.alias)},
                      {"TABWY", vk::Value(data + r.table)},
                      {"AKCJA", vk::Value("D")},
                      {"WARUNEK", vk::Value(r.condition)}});
        // Restarts for each output record, so NRKOL numbers the fields from 1 within each one. The
        // voucher record gets 1 to 3, and the decree-line record gets 1 to 8.
        int position = 0;
        for (const auto& [field, expression] : r.fields)
            define("DA", {{"STARTER", starter},
                          {"IDTABWE", input},
                          {"REKORD", vk::Value(r.record)},
                          {"NRKOL", vk::Value(++position)},
                          {"POLE", vk::Value(field)},
                          {"ALGORYTM", vk::Value(expression)}});
    }
    // The export (Alt+F1 on the voucher screen): the lines of the voucher the screen stands on, unless it was
    // exported already, appended to the data set's posting package with the voucher's dates and journal.
    const vk::Value exporter(kExportAlgorithm), lines("DEKR");
    // The export algorithm's header, under its own starter symbol. Everything below uses exporter
    // in place of starter.
    define("DS", {{"STARTER", exporter}, {"OPIS", vk::Value("EKSPORT DOWODU DO PACZKI FK")}});
    // The export reads the decree lines through the STPACZ index, searched by the current voucher
    // number. WYRAZENIE keeps only lines of that voucher whose UZ_EXPORT field is still empty.
    define("DT", {{"STARTER", exporter},
                  {"IDTABWE", lines},
                  {"NRKOL", vk::Value(1)},
                  {"TABWE", vk::Value(data + "STDEKR.DBF")},
                  {"INDEKS", vk::Value(data + "STPACZ.NTX")},
                  {"RELACJA", vk::Value("W")},
                  {"SZUKAJ", vk::Value("STDOW->NRDOW")},
                  {"WYRAZENIE", vk::Value("DEKR->NRDOW = STDOW->NRDOW .AND. EMPTY(STDOW->UZ_EXPORT)")}});
    // One output record, appending to PACZFK.DBF. prepare creates that file in the same directory
    // before this runs.
    define("DR", {{"STARTER", exporter},
                  {"IDTABWE", lines},
                  {"REKORD", vk::Value(1)},
                  {"TABWE", vk::Value(data + "STDEKR.DBF")},
                  {"IDTABWY", vk::Value("PACZ")},
                  {"TABWY", vk::Value(data + "PACZFK.DBF")},
                  {"AKCJA", vk::Value("D")}});
    // Numbers the fourteen export fields 1 to 14. The count restarts because this is a different
    // starter.
    int position = 0;
    for (const auto& [field, expression] : std::vector<std::pair<const char*, const char*>>{
             {"NRDOW", "DEKR->NRDOW"},
             {"DATA_K", "STDOW->DATA_K"},
             {"DATA_DOW", "STDOW->DATA_DOW"},
             {"DZIENNIK", "STDOW->DZIENNIK"},
             {"NR_POZ", "DEKR->NR_POZ"},
             {"KOL_POZ", "DEKR->KOL_POZ"},
             {"KONTO", "DEKR->KONTO"},
             {"KONTOMA", "DEKR->KONTOMA"},
             {"KONTO4", "DEKR->KONTO4"},
             {"WARTOSC", "DEKR->WARTOSC"},
             {"TRESC", "DEKR->TRESC"},
             {"DATA_OP", "DEKR->DATA_OP"},
             {"RODZ_POZ", "DEKR->RODZ_POZ"},
             {"NR_UZYTK", "DEKR->NR_UZYTK"}})
        define("DA", {{"STARTER", exporter},
                      {"IDTABWE", lines},
                      {"REKORD", vk::Value(1)},
                      {"NRKOL", vk::Value(++position)},
                      {"POLE", vk::Value(field)},
                      {"ALGORYTM", vk::Value(expression)}});
    // The index lists of output tables: none, but the table is there for the editors.
    if (vk::tables::VEKOPEN("DI", "AP") <= 0) throw std::runtime_error("cannot create the algorithm table DI");
    // Closes the five algorithm tables that define and the DI check left open. DI is opened only
    // so that its table exists; it receives no records.
    for (const char* name : {"DS", "DT", "DR", "DA", "DI"}) vk::tables::VEKCLOSE(name);
}

// A small register: classification groups, departments, persons, and a few active cards with their yearly
// values of the current year and their write-offs of the previous year, one card liquidated in a past year, and
// an insurance contract.
void add_asset_data() {
    // Classification groups: code, name, yearly rate in percent and asset account. The cards below
    // use the same codes and rates.
    const struct {
        const char *group, *name;
        double rate;
        const char* account;
    } groups[] = {{"1010001", "Budynki biurowe", 2.5, "010-1"},
                  {"4870001", "Komputery", 30, "010-4"},
                  {"7420001", "Samochody osobowe", 20, "010-7"},
                  {"8030001", "Meble biurowe", 20, "010-8"}};
    // Table 104 receives the groups, with the rate stored with two decimals.
    for (const auto& g : groups)
        add_record(104, {{"GRUPA", vk::Value(g.group)},
                         {"NAZWA", vk::Value(g.name)},
                         {"STAWKA", vk::Value::number(g.rate, 2)},
                         {"KONTO", vk::Value(g.account)}});
    // Departments go into table 98. All of them share the cost account "501".
    for (const auto& [code, name] : {std::pair{"ADM", "Administracja"}, std::pair{"HAN", "Dział handlowy"},
                                     std::pair{"PROD", "Produkcja"}})
        add_record(98, {{"DZIAL", vk::Value(code)}, {"NAZWA", vk::Value(name)}, {"KONTO", vk::Value("501")}});
    // A fund of activity, listed by the fund register once the module keeps funds (ST_FUND).
    add_record(102, {{"FUNDUSZ", vk::Value("01")}, {"NAZWA", vk::Value("Fundusz podstawowy")},
                     {"KONTO", vk::Value("502")}});
    // Persons go into table 97, their register number right-aligned to six characters. The cards'
    // OSOBA field is padded the same way, so " 1" and the card's person match.
    for (const auto& [number, name] : {std::pair{"1", "Kowalski Jan"}, std::pair{"2", "Nowak Anna"},
                                       std::pair{"3", "Wiśniewski Piotr"}})
        add_record(97, {{"NREWID", vk::Value(right(number, 6))}, {"NAZWISKO", vk::Value(name)}});

    // The current year as text. It is used for the active cards' yearly-value records, so the demo
    // always looks current whenever it is prepared.
    const std::string year = std::to_string(vk::Date::today().year());
    // The cards. An archive mark of "T" marks the liquidated printer; the other four are active.
    // The last column is the accumulated depreciation used for the opening values.
    const struct {
        const char *number, *archive, *group, *name, *department, *person;
        int y, m, d;
        double value, rate, depreciation;
    } cards[] = {
        {"1", " ", "1010001", "BUDYNEK BIUROWY UL. POLNA 5", "ADM", "1", 2015, 3, 1, 1250000, 2.5, 281250},
        {"2", " ", "4870001", "SERWER PLIKÓW", "ADM", "2", 2023, 6, 12, 24600, 30, 11070},
        {"3", " ", "7420001", "SAMOCHÓD OSOBOWY WX 12345", "HAN", "3", 2022, 9, 30, 98000, 20, 45733.33},
        {"4", " ", "8030001", "ZESTAW MEBLI BIUROWYCH", "HAN", "3", 2024, 1, 15, 8400, 20, 1540},
        {"5", "T", "4870001", "DRUKARKA LASEROWA", "PROD", "1", 2016, 2, 1, 3200, 30, 3200},
    };
    // Each card gets a card record and a yearly record. Only the active cards also get twelve
    // write-offs.
    for (const auto& c : cards) {
        // The inventory number is right-aligned to eleven characters. The insurance and the
        // receipt use the same padding to refer to cards 3 and 4.
        const std::string nrinw = right(c.number, 11);
        // For the liquidated card, DATAL is the end of 2023, STAN is "Z", SPLIKW is "F" and SYMBUM
        // is empty, so it is not posted. Active cards get an empty date, blank marks and the
        // write-off algorithm's symbol.
        add_record(103, {{"ARCHIWUM", vk::Value(c.archive)},
                         {"GRUPA", vk::Value(c.group)},
                         {"NRINW", vk::Value(nrinw)},
                         {"NAZWA", vk::Value(c.name)},
                         {"DZIAL", vk::Value(c.department)},
                         {"OSOBA", vk::Value(right(c.person, 6))},
                         {"DATAN", date(c.y, c.m, c.d)},
                         {"DATAP", date(c.y, c.m, c.d)},
                         {"DATAL", *c.archive == 'T' ? date(2023, 12, 31) : vk::Value(vk::Date())},
                         {"STAN", vk::Value(*c.archive == 'T' ? "Z" : " ")},
                         {"SPLIKW", vk::Value(*c.archive == 'T' ? "F" : " ")},
                         {"WARTOSCP", money(c.value)},
                         {"RODZAJ", vk::Value("N")},
                         {"ZRFINAN", vk::Value("W")},
                         {"POCHODZ", vk::Value("K")},
                         {"SEZON", vk::Value(std::string(12, ' '))},
                         {"RODZAMK", vk::Value("L")},
                         {"RODZAMP", vk::Value("L")},
                         {"STAWKAK", vk::Value::number(c.rate, 2)},
                         {"STAWKAP", vk::Value::number(c.rate, 2)},
                         {"WSPOLCZK", vk::Value::number(1, 2)},
                         {"WSPOLCZP", vk::Value::number(1, 2)},
                         {"SYMBUM", vk::Value(*c.archive == 'T' ? "" : kWriteOffAlgorithm)},
                         {"POKAZ_AMP", vk::Value(true)}});
        // Yearly values go into table 96. The liquidated card's year is fixed at "2023", and the
        // active cards get the current year. Every opening and prior-year value equals the initial
        // value, and every opening depreciation equals the card's depreciation column.
        add_record(96, {{"GRUPA", vk::Value(c.group)},
                        {"NRINW", vk::Value(nrinw)},
                        {"ROK", vk::Value(*c.archive == 'T' ? std::string("2023") : year)},
                        {"RODZAMK", vk::Value("L")},
                        {"RODZAMP", vk::Value("L")},
                        {"STAWKAK", vk::Value::number(c.rate, 2)},
                        {"STAWKAP", vk::Value::number(c.rate, 2)},
                        {"WSPOLCZK", vk::Value::number(1, 2)},
                        {"WSPOLCZP", vk::Value::number(1, 2)},
                        {"W_BOK", money(c.value)},
                        {"W_BOP", money(c.value)},
                        {"W_PRZESZK", money(c.value)},
                        {"W_PRZESZP", money(c.value)},
                        {"UM_BOK", money(c.depreciation)},
                        {"UM_BOP", money(c.depreciation)},
                        {"UM_PRZESZK", money(c.depreciation)},
                        {"UM_PRZESZP", money(c.depreciation)}});
        // The liquidated card gets no write-off records.
        if (*c.archive == 'T') continue;
        // The previous year's monthly write-offs, book and tax alike: a twelfth of the year's linear amount.
        const double monthly = static_cast<double>(static_cast<long long>(c.value * c.rate / 12 + 0.5)) / 100;
        // The year before today's, used as the period prefix of all twelve write-offs.
        const std::string previous = std::to_string(vk::Date::today().year() - 1);
        // Months below ten get a leading zero, so RRRRMM is always six characters: month 9 gives
        // "…09" and month 10 gives "…10".
        for (int month = 1; month <= 12; ++month)
            add_record(92, {{"GRUPA", vk::Value(c.group)},
                            {"NRINW", vk::Value(nrinw)},
                            {"RRRRMM", vk::Value(previous + (month < 10 ? "0" : "") + std::to_string(month))},
                            {"RODZAMK", vk::Value("L")},
                            {"RODZAMP", vk::Value("L")},
                            {"STAWKAK", vk::Value::number(c.rate, 2)},
                            {"STAWKAP", vk::Value::number(c.rate, 2)},
                            {"WSPOLCZK", vk::Value::number(1, 2)},
                            {"WSPOLCZP", vk::Value::number(1, 2)},
                            {"WARTOSCK", money(monthly)},
                            {"WARTOSCP", money(monthly)}});
    }
    // The car's insurance for the current year, paid monthly: its next premium due as the register computes it.
    const int this_year = vk::Date::today().year();
    // The contract spans the whole current calendar year.
    const vk::Date start = vk::Date::from_ymd(this_year, 1, 1), end = vk::Date::from_ymd(this_year, 12, 31);
    // Insurance for card 3, padded to eleven like the card itself. The next due date and premium
    // come from the same PODAJTERMIN and PODAJSKLADKE calls with the monthly payment code, so they
    // match what the register would compute.
    add_record(93, {{"NRINW", vk::Value(right("3", 11))},
                    {"DATAOD", vk::Value(start)},
                    {"DATADO", vk::Value(end)},
                    {"NRUMOWY", vk::Value("AC/0001")},
                    {"RODZUMOWY", vk::Value("OC/AC")},
                    {"WARTOSC", money(98000)},
                    {"SKLADKAC", money(1800)},
                    {"PLATNOSC", vk::Value("M")},
                    {"TERMIN", vk::Value(vk::depreciation::PODAJTERMIN("M", start, end))},
                    {"SKLADKA", money(vk::depreciation::PODAJSKLADKE("M", 1800))}});
}

// A form of the form printer: "{" + name + ".DBF" of the lines and "{" + name + ".MEM" of the values placed on
// them (expression, picture, line, column).
struct Placed {
    // The value's expression and display picture. Both are written into the form's memory file
    // separated by byte 1.
    const char *expression, *picture;
    // Line and column of the value on the form, each stored as three zero-padded digits, so 0 to
    // 999.
    int line, column;
};
// Writes a form as two files: a table of its text lines and a memory file of the values placed on
// it. An empty line list and value list still produce both files.
void add_form(const std::string& dir, const std::string& name, const std::vector<std::string>& lines,
              const std::vector<Placed>& values) {
    // Keeps the caller's area, so it can be selected again after the lines table is closed.
    const int previous = vk::dbf::select();
    vk::dbf::select(vk::dbf::first_free(200));
    // For example, dir "\TQ\DANE\FORM\" and name "STPRFOR" give "\TQ\DANE\FORM\{STPRFOR".
    const std::string base = dir + "{" + name;
    // Creating or opening the table can fail. The "||" throws in either case. ZNAKI is part of the
    // structure, but nothing here writes it.
    if (!vk::dbf::create(base + ".DBF", {{"LINIA", 'C', 60, 0}, {"NRLINII", 'N', 3, 0}, {"ZNAKI", 'C', 42, 0}}) ||
        !vk::dbf::use(base + ".DBF", {.exclusive = true, .read_only = false, .alias = "FORM_IN"}))
        throw std::runtime_error("cannot create the form " + base);
    // NRLINII counts from 1 in list order, the same numbering the Placed line values use.
    int n = 0;
    for (const std::string& line : lines) {
        vk::dbf::append();
        vk::dbf::put("LINIA", vk::Value(line));
        vk::dbf::put("NRLINII", vk::Value(++n));
    }
    // One commit for all the lines, then the table is closed before the memory file is written.
    vk::dbf::commit();
    vk::dbf::close();
    vk::dbf::select(previous);
    // Zero-pads to three digits: 7 gives "007" and 22 gives "022".
    auto three = [](int v) {
        const std::string t = std::to_string(v);
        return std::string(3 - t.size(), '0') + t;
    };
    // Four parallel strings built in step, one entry per placed value.
    std::string zm, pi, wi, ko;
    for (const Placed& v : values) {
        // Every expression and picture, the last included, is followed by byte 1. The n-th entry
        // is the n-th piece between separators.
        zm += std::string(v.expression) + '\x01';
        pi += std::string(v.picture) + '\x01';
        // Fixed-width fields need no separator: the n-th value's line starts at offset 3 × (n −
        // 1). For STPRFOR the first two values give "001003" for the lines and "040022" for the
        // columns.
        wi += three(v.line);
        ko += three(v.column);
    }
    // The count is stored as text. F_DR gets three spaces per value, matching the width of F_WI
    // and F_KO. A form with no values gets "0" and empty strings.
    const std::string mem = vk::mem::encode({{"F_ZMMAX", vk::Value(std::to_string(values.size()))},
                                             {"F_ZM", vk::Value(zm)},
                                             {"F_PI", vk::Value(pi)},
                                             {"F_WI", vk::Value(wi)},
                                             {"F_KO", vk::Value(ko)},
                                             {"F_DR", vk::Value(std::string(3 * values.size(), ' '))}});
    // A non-zero result from replace_file means the memory file was not written, which stops the
    // preparation.
    if (vk::os::replace_file(base + ".MEM", mem) != 0) throw std::runtime_error("cannot write the form " + base);
}

// The forms of the set's forms group: a receipt form and a liquidation form of our own, with the demo's receipt
// of the office furniture to print on the first; and the printer test form of the installation.
void add_forms() {
    // Not checked here. A directory that could not be made shows up as a failure of the first
    // add_form.
    std::error_code ec;
    // to_host maps the installation path onto the host directory under the root that main set.
    std::filesystem::create_directories(vk::os::to_host("\\TQ\\DANE\\FORM\\"), ec);
    add_form("\\TQ\\DANE\\FORM\\", "STPRFOR",
             {"PRZYJĘCIE ŚRODKA TRWAŁEGO (OT)      nr", "", "Data przyjęcia:", "Numer inwentarzowy:",
              "Nazwa:", "Wartość początkowa:", "", "Przyjął: ....................   Zatwierdził: ...................."},
             {{"ALLTRIM(NRDOK)", "", 1, 40},
              {"DATADOK", "", 3, 22},
              {"ALLTRIM(NRINW)", "", 4, 22},
              {"KST->NAZWA", "", 5, 22},
              {"WARTOSCK", "@Z 999,999,999.99", 6, 22}});
    add_form("\\TQ\\DANE\\FORM\\", "STROFOR",
             {"LIKWIDACJA ŚRODKA TRWAŁEGO (LT)     nr", "", "Data dokumentu:", "Data likwidacji:",
              "Numer inwentarzowy:", "Nazwa:", "Wartość początkowa:", "Umorzenie:", "",
              "Zlikwidował: ................   Zatwierdził: ..............."},
             {{"ALLTRIM(NRDOK)", "", 1, 40},
              {"DATADOK", "", 3, 22},
              {"DATA", "", 4, 22},
              {"ALLTRIM(NRINW)", "", 5, 22},
              {"KST->NAZWA", "", 6, 22},
              {"WARTOSCK", "@Z 999,999,999.99", 7, 22},
              {"UMORZK", "@Z 999,999,999.99", 8, 22}});
    // The other forms the group requires stay empty until a user designs them.
    for (const char* name : {"STKBFOR", "STKUFOR", "STMMFOR", "STZDFOR", "STZWFOR"})
        add_form("\\TQ\\DANE\\FORM\\", name, {}, {});
    add_form("\\TQ\\INSTAL\\", "frmtest",
             {"Wydruk próbny formularza", "", "Data:", "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789",
              "ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż"},
             {{"DATE()", "", 3, 7}});
    // The receipt holds what it gave the card: its dates, place, person and write-off terms.
    add_record(91, {{"TYPDOK", vk::Value("OT01")},
                    {"NRDOK", vk::Value("1/2024")},
                    {"KLASA", vk::Value("PR")},
                    {"DATADOK", date(2024, 1, 15)},
                    {"DATA", date(2024, 1, 15)},
                    {"DATAN", date(2024, 1, 15)},
                    {"NRINW", vk::Value(right("4", 11))},
                    {"GRUPA", vk::Value("8030001")},
                    {"DZIAL", vk::Value("HAN")},
                    {"OSOBA", vk::Value(right("3", 6))},
                    {"STAN", vk::Value(" ")},
                    {"WARTOSCK", money(8400)},
                    {"WARTOSCP", money(8400)},
                    {"RODZAMK", vk::Value("L")},
                    {"RODZAMP", vk::Value("L")},
                    {"STAWKAK", vk::Value::number(20, 2)},
                    {"STAWKAP", vk::Value::number(20, 2)},
                    {"WSPOLCZK", vk::Value::number(1, 2)},
                    {"WSPOLCZP", vk::Value::number(1, 2)},
                    {"RRRRMM", vk::Value("202401")}});
}

// The menu shell's script (vekst --shell): the module started from the shell, a message to the users working,
// the modules running, the user's mail settings (after which Alt+S sends files by mail) and the end of work.
// The module is the program built beside this installer. It runs in the root of the installation the shell
// runs on ("\" of the shell's drive) with that directory as its root, so that a copy of the installation
// started through the shell works on the copy.
void write_menu_script() {
    // Not checked. If the link cannot be read, self is empty and the program path is just
    // "src/vekst".
    std::error_code ec;
    // On Linux this link names the running executable, which locates the build tree.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Three levels up from the installer, then src. For example, "build/tools/demo/vk_demo" gives
    // "build/src/vekst".
    const std::filesystem::path program = self.parent_path().parent_path().parent_path() / "src" / "vekst";
    // One entry per line. The program path is in double quotes, so a path with spaces stays one
    // argument, and it is followed by "--root .".
    const std::string script = "ACTION;Środki trwałe;S;14;Ewidencja środków trwałych\n\\;\"" +
                               program.string() +
                               "\" --root .;F;F;F\nFUNCTION;;W;MSGS\nFUNCTION;;M;MODULY\nFUNCTION;;P;POCZTA\n"
                               "FUNCTION;;K;ENDMENU\n";
    // Overwrites any earlier script. A non-zero result throws.
    if (vk::os::replace_file("\\TQ\\INSTAL\\wmenu.scr", script) != 0) throw std::runtime_error("cannot write wmenu.scr");
}

// Builds the installation in order: installation tables, the administrator, branch, set, classes
// and links, then the data group's tables, sample data, forms, algorithms, help and printers. Each
// later step relies on tables or directories the earlier ones made.
void prepare() {
    // Creates the files of the installation tables by catalogue number. The first one that fails
    // stops everything.
    for (int n : {3, 9, 13, 20, 21, 22, 23, 24})
        if (!vk::tables::create_table_files(n)) throw std::runtime_error("cannot create table " + std::to_string(n));
    // One mark used for both SETS and GROUPS of the administrator.
    const std::string all_mark = "\x01\xF6\x02";
    // User " 0" in table 3. Its verifier is computed for that user number and an empty password,
    // so the login asks for no password.
    add_record(3, {{"NR_UZYTK", vk::Value(" 0")},
                   {"IDENT", vk::Value("ADMIN")},
                   {"NAZWISKO", vk::Value("Administrator")},
                   {"HASLO", vk::Value(vk::startup::empty_verifier(" 0"))},
                   {"UPR", vk::Value(std::string(20, '0'))},
                   {"SETS", vk::Value(all_mark)},
                   {"GROUPS", vk::Value(all_mark)},
                   {"WYDRUK", vk::Value(std::string(26, '1'))},
                   {"AKTYWNY", vk::Value(true)}});
    // The branch "DEMO" in table 23, with its data path and company data.
    add_record(23, {{"SETGROUP", vk::Value("DEMO")},
                    {"NAME", vk::Value("Oddział demonstracyjny")},
                    {"GROUP", vk::Value(1)},
                    {"PATH", vk::Value("\\TQ\\DANE\\")},
                    {"NAZWA1", vk::Value("Firma Demonstracyjna sp. z o.o.")},
                    {"KOD_POCZ", vk::Value("00-001")},
                    {"MIASTO", vk::Value("Warszawa")},
                    {"NAZWAF1", vk::Value("Firma Demonstracyjna sp. z o.o.")},
                    {"WALUTA", vk::Value("PLN")}});
    // Data set 1 in table 20. SYSTEMS "14" is the module number the help records and the menu
    // script use, and SETGROUP ties the set to the DEMO branch.
    add_record(20, {{"SET", vk::Value(1)},
                    {"NAME", vk::Value("Środki trwałe - demo")},
                    {"SYSTEMS", vk::Value("14")},
                    {"SYMBOL", vk::Value("DEMO")},
                    {"SETGROUP", vk::Value("DEMO")}});
    // Class 1 in table 22: the fixed-asset data group, type ST_DAT, in the directory where
    // add_algorithms' paths look for AMORT.DBF and the others.
    add_record(22, {{"CLASS", vk::Value(1)},
                    {"NAME", vk::Value("Środki trwałe - demo")},
                    {"TYPE", vk::Value("ST_DAT")},
                    {"PATH", vk::Value("\\TQ\\DANE\\ST\\")}});
    // Table 21 links set 1 to class 1. Each class below gets its own link record the same way.
    add_record(21, {{"SET", vk::Value(1)}, {"CLASS", vk::Value(1)}, {"TYPE", vk::Value("ST_DAT")}});
    // Class 2: the posting algorithms, in \TQ\ALG\, which is made just before add_algorithms runs.
    add_record(22, {{"CLASS", vk::Value(2)},
                    {"NAME", vk::Value("Algorytmy dekretacji - demo")},
                    {"TYPE", vk::Value("VK_ALG")},
                    {"PATH", vk::Value("\\TQ\\ALG\\")}});
    // Links set 1 to the algorithm class.
    add_record(21, {{"SET", vk::Value(1)}, {"CLASS", vk::Value(2)}, {"TYPE", vk::Value("VK_ALG")}});
    // Class 3: the forms group, in the directory add_forms writes to.
    add_record(22, {{"CLASS", vk::Value(3)},
                    {"NAME", vk::Value("Formularze - demo")},
                    {"TYPE", vk::Value("ZR_ST0")},
                    {"PATH", vk::Value("\\TQ\\DANE\\FORM\\")}});
    // Links set 1 to the forms class.
    add_record(21, {{"SET", vk::Value(1)}, {"CLASS", vk::Value(3)}, {"TYPE", vk::Value("ZR_ST0")}});

    // The tables of the fixed-asset data group, in the directory the set gives the class.
    vk::tables::SetDescriptor set;
    // An in-memory set that names only classes 1 and 2. It has to be current before KORASETFILES
    // and the algorithm tables' VEKOPEN can resolve their directories.
    set.classes["ST_DAT"] = {"\\TQ\\DANE\\ST\\", 1, "Środki trwałe - demo", "ST_DAT"};
    set.classes["VK_ALG"] = {"\\TQ\\ALG\\", 2, "Algorytmy dekretacji - demo", "VK_ALG"};
    // Takes effect before any call that looks up a class directory. reset_data_sets is called only
    // after the algorithms are written.
    vk::tables::set_current_set(set);
    // The file list of the fixed-asset group for the current set.
    const auto group = vk::tables::KORASETFILES("ST_DAT");
    // A file whose table is not given by number is skipped.
    for (const auto& file : group->files) {
        const int* number = std::get_if<int>(&file.table);
        // A table the catalogue gives no field list is left to its first opening.
        if (number && file.creation != 0) vk::tables::create_table_files(*number);
    }
    // The posting package table comes with a template set: the demo gives it the ledger's package structure, so
    // the group is whole (an archive of it finds every file it requires), with the decree lines' debit and
    // credit accounts, and the width of their accounts for the fields the catalogue sizes after an account.
    auto package = vk::tables::KORAFILE(135);
    // Table 95, the decree lines, whose fields supply the lengths and the account fields of the
    // package.
    const auto lines = vk::tables::KORAFILE(95);
    // If either catalogue entry is missing, the package table is not created and no error is
    // raised.
    if (package && lines) {
        // Returns a copy of the decree-line field with that name. A missing name throws rather
        // than creating a package with a guessed field.
        auto line_field = [&](const std::string& name) {
            const auto it = std::find_if(lines->fields.begin(), lines->fields.end(),
                                         [&](const vk::tables::FieldEntry& f) { return f.name == name; });
            if (it == lines->fields.end()) throw std::runtime_error("no decree-line field " + name);
            return *it;
        };
        // A field sized after another field takes that decree-line field's current length. Its
        // len_of is then cleared, so NEWSTRUCTURE sees a fixed length.
        for (vk::tables::FieldEntry& f : package->fields)
            if (!f.len_of.empty()) {
                f.len = line_field(f.len_of).len;
                f.len_of.clear();
            }
        // Appends copies of the debit and credit account fields, with their conversion removed,
        // after the package's own fields.
        for (const char* account : {"KONTO", "KONTOMA"}) {
            vk::tables::FieldEntry f = line_field(account);
            f.convert = nullptr;
            package->fields.push_back(f);
        }
        // Builds the table structure from the adjusted field list. PACZFK.DBF is the file the
        // export algorithm's output record names.
        const auto fields = vk::tables::NEWSTRUCTURE(package->fields);
        if (!fields || !vk::dbf::create("\\TQ\\DANE\\ST\\PACZFK.DBF", *fields))
            throw std::runtime_error("cannot create the posting package table");
    }
    // The document types of every class, for the document register and the type lookups.
    const struct {
        // Type code, kind, class and name. Each class from the help's document menu (PR, RO, ZW,
        // KB, KU, MM, ZD) gets one type of kind "01".
        const char *type, *kind, *klass, *name;
    } types[] = {{"OT", "01", "PR", "Przyjęcie środka"},  {"LT", "01", "RO", "Likwidacja"},
                 {"ZM", "01", "ZW", "Zmiana wartości"},   {"KB", "01", "KB", "Korekta biegłego"},
                 {"KU", "01", "KU", "Korekta umorzenia"}, {"MT", "01", "MM", "Przemieszczenie"},
                 {"DZ", "01", "ZD", "Zmiana danych"}};
    // Table 99 receives one record per document type.
    for (const auto& t : types)
        add_record(99, {{"TYPDOK", vk::Value(t.type)},
                        {"RODZAJ", vk::Value(t.kind)},
                        {"KLASA", vk::Value(t.klass)},
                        {"NAZWA", vk::Value(t.name)}});
    // The card data comes after the group's tables exist and after the document types it relies
    // on.
    add_asset_data();
    // The forms come after the card data, because add_forms also writes the receipt record for
    // card 4.
    add_forms();
    std::error_code ec;
    // The algorithm directory has to exist before add_algorithms opens its tables. The error is
    // not checked here; an open failure throws in define.
    std::filesystem::create_directories(vk::os::to_host("\\TQ\\ALG\\"), ec);
    add_algorithms();
    // Called once the in-memory set has served the group's tables and the algorithms.
    vk::tables::reset_data_sets();
    // The module's help table, which the module opens at its start.
    if (!vk::call_by_name("DBFOPEN", vk::startup::module_help_descriptor("DeZIR"), "APC").logical_or(false))
        throw std::runtime_error("cannot create the help table");
    // The help table was just created by DBFOPEN above. add_help reopens it in a free area to fill
    // it.
    add_help();
    // This station's login offers the administrator, unless somebody has logged in here before.
    if (!std::filesystem::exists(vk::startup::last_ident_file())) vk::startup::remember_last_ident("ADMIN");
    // The installation's printer list holds the virtual printer, so that no start asks for a printer, with a
    // plain-text driver: lines end in CR LF and pages in a form feed.
    if (vk::os::replace_file(vk::startup::install_dir() + "PRINTERS.CFG",
                             "; Sterowniki drukarek\r\n"
                             "1,2,3,4,1,2\r\n"
                             "Zmiana wiersza,Zmiana strony\r\n"
                             "TEKST,Zwykly tekst,,,13 10,12 13\r\n") != 0)
        throw std::runtime_error("cannot write the printer drivers");
    // The stored configuration of the virtual printer, with its driver set to "TEKST", the driver
    // name defined in the file just written.
    auto printer = vk::printing::WINPRNINITCONFIG(vk::printing::kVirtualPrinter);
    // A missing configuration is not handled here; the check at the ini write throws for it.
    if (printer) printer->at(vk::printing::kPrnDriver) = vk::Value("TEKST");
    // A PDF emulator beside it (not the default), with the box font its frames need in \TQ\BIN\.
    vk::Value pdf = vk::printing::default_printer_record();
    pdf.at(vk::printing::kPrnTarget) = vk::Value(vk::printing::kPdfEmulator);
    pdf.at(vk::printing::kPrnIdent) = vk::Value(std::string(vk::printing::kPdfEmulator) + "-DEMO");
    pdf.at(vk::printing::kPrnKind) = vk::Value(vk::printing::kKindPdf);
    pdf.at(vk::printing::kPrnSize) = vk::Value(10);
    pdf.at(vk::printing::kPrnDefault) = vk::Value(false);
    // create_directories sets this code, and copy_file then overwrites it, clearing it on success.
    // So only the font copy decides the check below.
    std::error_code copied;
    std::filesystem::create_directories(vk::os::to_host("\\TQ\\BIN"), copied);
    // Overwrites an existing font, so running again over a partial installation does not fail on
    // the copy.
    std::filesystem::copy_file(VK_DRAWBOX_FONT, vk::os::to_host("\\TQ\\BIN\\DrawBox.ttf"),
                               std::filesystem::copy_options::overwrite_existing, copied);
    if (copied) throw std::runtime_error("cannot copy the box font DrawBox.ttf");
    // Throws without writing if the virtual printer's record is missing. Otherwise it stores both
    // printers as one array, the virtual printer first.
    if (!printer || !vk::startup::edit_ini_file(vk::startup::kParamValFile, [&](vk::startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", vk::Value::make_array({*printer, pdf}));
        }))
        throw std::runtime_error("cannot store the printer");
}

}  // namespace

// Takes one directory, makes it when missing, and does nothing in it if the users table is already
// there. Otherwise it prepares the installation and the menu script, and returns 1 with a message
// on any failure.
int main(int argc, char** argv) {
    const vk::tool::Usage usage{"vk_demo", "DIR",
                                "Prepares the demo installation in DIR (made when missing); an installation already\n"
                                "there is left as it is."};
    // Parses the command line against the usage text, with 1 as an argument to the parser.
    const vk::tool::Arguments args(argc, argv, usage, 1);
    // Requires exactly one argument after the program name.
    if (argc != 2) usage.fail("the directory is missing");
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    // Creates the root and its TQ\INSTAL directory. Errors are ignored here and show up at the
    // first write.
    std::filesystem::create_directories(root / "TQ" / "INSTAL", ec);
    // From here on, paths starting with "\" are resolved under the given directory.
    vk::os::set_root(root);
    vk::os::change_dir("\\");
    // The existence check happens before anything is written, so an installation already there is
    // left untouched and the tool returns 0.
    if (std::filesystem::exists(vk::os::to_host("\\TQ\\INSTAL\\UZYTK.DBF"))) return 0;
    // Registers the callable functions before any call_by_name lookup that prepare makes.
    vk::register_all_functions();
    try {
        // Turns runtime errors reported through the handler into C++ exceptions, so they reach the
        // catch below. The handler is in place only while the try block runs.
        vk::ErrorHandlerScope handler([](vk::ErrorInfo& e) -> vk::ErrorAnswer { throw vk::RuntimeError(e); });
        prepare();
        // Written after prepare succeeds, so a failed preparation leaves no menu script.
        write_menu_script();
    } catch (const std::exception& e) {
        // The message of whatever exception stopped the preparation, prefixed with the tool's
        // name.
        std::fprintf(stderr, "vk_demo: %s\n", e.what());
        return 1;
    }
    // Reached only when both steps succeeded.
    std::printf("Demo installation prepared in %s: log in as ADMIN, no password.\n", root.c_str());
    return 0;
}
