// Every page class of the main window together, for code that wants them all at once.
//
// The main window includes each page's own header instead. Each page joins this list, in the
// order of the names, when it is built: EquipmentPage, HomePage, PersonnelPage, ReportPage,
// SettingsPage, TransactionPage, UserManagementPage.
#pragma once

#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/home_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/pages/report_page.h"
#include "varnolek/ui/pages/settings_page.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/pages/user_management_page.h"
