// A form's controls looked up by name: a name that the form's design does
// not hold, or a control of another class, is a fault that names the name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Forms.h"
#include "tests/support/qt/FormsFixture.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace ui_test {
namespace {

using FindComponentTest = FormsTest;

// The message of the fault that looking the name up as a T raises; empty when
// the lookup succeeds.
template <class T>
std::string LookupFault(const platform::TForm& form, const char* name) {
  try {
    form.FindComponent<T>(name);
  } catch (const std::logic_error& fault) {
    return fault.what();
  }
  return {};
}

TEST_F(FindComponentTest, FindsTheDesignsControlsOfTheirClass) {
  CreateForms();
  EXPECT_EQ(Form1->FindComponent<platform::TButton>("Button1"), Form1->Button1);
  EXPECT_EQ(Form3->FindComponent<platform::TLabel>("Label6"), Form3->Label6);
}

TEST_F(FindComponentTest, ANameOutsideTheDesignThrowsNamingIt) {
  CreateForms();
  const std::string fault = LookupFault<platform::TButton>(*Form1, "Button2");
  EXPECT_NE(fault.find("Button2"), std::string::npos) << fault;
  EXPECT_NE(fault.find(Form1->Name()), std::string::npos) << fault;
}

TEST_F(FindComponentTest, AControlOfAnotherClassThrowsNamingIt) {
  CreateForms();
  const std::string fault = LookupFault<platform::TLabel>(*Form3, "Button1");
  EXPECT_NE(fault.find("Button1"), std::string::npos) << fault;
}

}  // namespace
}  // namespace ui_test
