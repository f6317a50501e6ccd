// Small pieces the settings page's tabs share: a tab's frame, bold and plain labels, a toned button.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace varnolek::ui::pages::settings_parts {

// The value in bold, its HTML signs escaped.
QString bold(const QString& value);

// A label that shows its text as it is, never as HTML.
QLabel* plain_label(const QString& text);

// An empty tab page with the tabs' margins and spacing; `layout` receives its groups. On a screen
// too short for them the groups scroll inside the tab.
QWidget* tab_frame(QVBoxLayout*& layout);

// A button coloured by the style sheet's `tone` (so that it looks disabled when it is).
QPushButton* toned_button(const QString& caption, int minimum_height, const char* tone, bool enabled = true);

}  // namespace varnolek::ui::pages::settings_parts
