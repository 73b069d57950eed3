# The forms' behaviour tests, written once and built into each backend's test
# program with that backend's driver and scratch state (tests/support/qt on Qt,
# tests/win32 on Win32): forms_support_sources are the fixture and the
# script, forms_behaviour_sources the tests.
set(forms_dir ${PROJECT_SOURCE_DIR}/tests/forms)
set(forms_support_sources ${forms_dir}/Script.cpp ${forms_dir}/FormsTest.cpp)
set(forms_behaviour_sources ${forms_dir}/MainWindowBehaviour.cpp ${forms_dir}/InstallFolderDialogBehaviour.cpp
                            ${forms_dir}/MessageBoxBehaviour.cpp)
