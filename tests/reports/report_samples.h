// Report records for the export tests, with the values that trip writers up (Turkish letters, "&", "<", ">", "=").
#pragma once

#include "tests/support/db_builder.h"
#include "varnolek/services/report_service.h"

#include <QProcess>
#include <QStringList>

namespace varnolek::testing {

// Seconds and microseconds are fixed and not zero, so a writer's time format shows whether it
// keeps or drops them: sample_time(3, 9, 5) is 3 March 2025, 09:05:05.123456.
inline utils::LocalDateTime sample_time(int day, int hour, int minute) {
    return utils::LocalDateTime(2025, 3, day, hour, minute, 5, 123456);
}

// The two people cover both kinds of missing text: the first has no unit at all, the second has a
// rank that is present but empty.
inline std::vector<services::HoldingsRecord> sample_holdings() {
    using services::HeldItemRecord;
    services::HoldingsRecord a;
    a.personnel_id = 1;
    a.sicil_no = "S-1<2>";
    a.full_name = "Ayşe Çelik & Ortak";
    a.rutbe = "Üstçvş.";
    a.equipment = {HeldItemRecord{10, "TB-001", "Sarsılmaz SAR9", "Tabanca", QString("SN-1"), sample_time(3, 9, 5)},
                   HeldItemRecord{11, "TF-001", "TF-001", "Tüfek", std::nullopt, sample_time(4, 17, 45)}};
    // Set by hand and not derived from the list, so it must be changed together with the items
    // above.
    a.equipment_count = 2;
    services::HoldingsRecord b;
    b.personnel_id = 2;
    b.sicil_no = "S-2";
    b.full_name = "İsmail Öztürk";
    b.rutbe = QString("");
    b.birim = "Ağ & <Bilgi>";
    b.equipment = {HeldItemRecord{12, "TB-002", "Canik", "Tabanca", std::nullopt, sample_time(5, 8, 0)}};
    b.equipment_count = 1;
    return {a, b};
}

// The first record has long and special values, the second an empty serial number and no location.
inline std::vector<services::EquipmentStatusRecord> sample_status() {
    services::EquipmentStatusRecord a;
    a.equipment_id = 1;
    a.barcode = "TB-001";
    a.category = "Tabanca";
    // Lengths count characters, not UTF-8 bytes, so "ı" and "Ç" count as one each. Rewording a
    // marked text changes the length it is there to provide.
    a.name = "Sarsılmaz SAR9 Çift Yönlü Tetik";  // 31 characters
    a.serial_no = "SN-1";
    a.status = "arizali";
    a.location = "Dolap <1> & 2";
    a.holder = "Ütğm. Mehmetcan Gündoğduu";  // 25 characters
    a.holder += "X";                         // the 26th
    a.holder_sicil = "S-7";
    a.accessory_count = 3;
    services::EquipmentStatusRecord b;
    b.equipment_id = 2;
    b.barcode = "TF-001";
    b.category = "Tüfek";
    b.name = "TF-001";
    b.serial_no = QString("");
    b.status = "aktif";
    b.holder = "Depoda";
    b.holder_sicil = "-";
    b.accessory_count = 0;
    return {a, b};
}

// Newest first, the order in which the service returns them.
inline std::vector<services::TransactionRecord> sample_transactions() {
    services::TransactionRecord a;
    a.transaction_id = 5;
    a.timestamp = sample_time(5, 14, 7);
    a.type = "CIKIS";
    a.type_display = "Çıkış";
    a.barcode = "TB-001";
    a.equipment_name = "Sarsılmaz SAR9";
    a.personnel_name = "Çvş. Abdurrahman Şahinoğlu";  // 26 characters
    a.personnel_sicil = "S-1";
    a.operator_name = "Operatör Gülşen Kaya";  // 20 characters
    a.operator_name += "Z";                    // the 21st
    // Text that a spreadsheet would take for a formula if it were written as one; it is a note and
    // has to stay text.
    a.note = "=1+2";
    a.location = "Atış alanı";
    services::TransactionRecord b;
    b.transaction_id = 4;
    b.timestamp = sample_time(4, 9, 0);
    b.type = "GIRIS";
    b.type_display = "Giriş";
    b.barcode = "TF-001";
    b.equipment_name = "TF-001";
    b.personnel_name = "-";
    b.personnel_sicil = "-";
    b.operator_name = "Ali Veli";
    b.note = QString("");
    return {a, b};
}

// The total is 4 + 1 + 0 + 2 = 7, with the 3 "yedek" items outside it, and the categories also add
// up to 7.
inline services::InventorySummary sample_summary() {
    services::InventorySummary s;
    s.total_equipment = 7;
    s.status_counts = {{"aktif", 4}, {"arizali", 1}, {"hurda", 0}, {"kayip", 2}, {"yedek", 3}};
    s.category_counts = {{"Tabanca", 5}, {"Tüfek & <Ağır>", 2}, {"Boş", 0}};
    s.total_personnel = 12;
    s.active_personnel = 10;
    s.equipment_out = 3;
    s.today_checkouts = 6;
    s.today_checkins = 5;
    s.generated_at = utils::LocalDateTime(2025, 3, 1, 8, 30);
    return s;
}

// The standard output of a command-line tool (pdftotext, pdfinfo).
inline QString run_tool(const QString& program, const QStringList& args) {
    // Arguments go to the program as a list without a shell, so paths need no quoting. The exit
    // code is not examined: a tool that cannot start gives an empty string, and callers notice by
    // checking the text.
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace varnolek::testing
