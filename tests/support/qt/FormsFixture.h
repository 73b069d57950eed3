// The forms' fixture of the shared behaviour tests, under the names the
// tests of this backend alone use.
#pragma once

#include "tests/forms/FormsTest.h"

namespace ui_test {

using forms_test::FormsTest;
using forms_test::MakeMarkedFolder;
using forms_test::PayloadProgram;
using forms_test::ReadBytes;
using forms_test::RootText;

}  // namespace ui_test
