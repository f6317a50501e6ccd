// The input widgets of the screens together: BarcodeScannerWidget, DynamicFormWidget and
// QuickScanWidget (namespace varnolek::ui::widgets).
#pragma once

#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/ui/widgets/dynamic_form.h"
