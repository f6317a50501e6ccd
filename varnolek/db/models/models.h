// Every table record of the database file, with its enumerations and constant sets.
#pragma once

#include "varnolek/db/models/audit_log.h"
#include "varnolek/db/models/base.h"
#include "varnolek/db/models/equipment.h"
#include "varnolek/db/models/personnel.h"
#include "varnolek/db/models/setting.h"
#include "varnolek/db/models/transaction.h"
#include "varnolek/db/models/user.h"
