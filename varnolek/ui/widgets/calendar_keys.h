// Date fields whose calendar opens from the keyboard, as on Windows: Alt+Down or F4.
#pragma once

class QDateTimeEdit;

namespace varnolek::ui::widgets {

// Alt+Down and F4 open the calendar of `edit` (a field with a calendar popup) instead of
// changing its value; the calendar takes the keys until a day is chosen or Escape closes it.
void open_calendar_by_keys(QDateTimeEdit* edit);

}  // namespace varnolek::ui::widgets
