// Names a widget after the member that holds it, so that tests can find widgets without object names.
//
//   _search_input = new QLineEdit;
//   ui::tag_member(_search_input, "_search_input");
//   // tests: testing::find_member<QLineEdit>(page, "_search_input")
//
// The tag is the dynamic property "member"; it never reaches the style sheet, unlike an object name.
#pragma once

#include <QObject>
#include <QString>

namespace varnolek::ui {

inline constexpr const char* MEMBER_PROPERTY = "member";

template <class T>
T* tag_member(T* object, const char* member) {
    object->setProperty(MEMBER_PROPERTY, QString::fromLatin1(member));
    return object;
}

}  // namespace varnolek::ui
