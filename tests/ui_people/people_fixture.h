// What the personnel and user screen tests share: the screen tests' database with a signed-in
// administrator, answered prompts, a fixed clock, and readers of the table texts.
#pragma once

#include "tests/support/screen_fixture.h"

namespace varnolek::testing {

using PeopleTest = ScreenTest;

}  // namespace varnolek::testing
