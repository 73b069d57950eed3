# The hardening that Debian's default build flags give every package, for
# every target of the build: stack protector, fortified libc calls, and on
# Linux full RELRO with immediate binding, control-flow protection and stack
# clash probes. The Windows build gets the mingw-w64 forms of the same: the
# stack protector and fortified calls come from libssp, which -static links
# into the program, and the loader's ASLR (64-bit) and no-execute data.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

add_compile_options(-fstack-protector-strong)
# The driver adds libssp on targets whose C library lacks the guard.
add_link_options(-fstack-protector-strong)

# _FORTIFY_SOURCE needs the optimiser (glibc warns without it, which
# -Werror turns into a failure). Level 3 needs __builtin_dynamic_object_size;
# mingw-w64 knows levels 1 and 2 only. The sanitizers' builds go without:
# fortified calls bypass AddressSanitizer's own, stricter checks.
check_cxx_source_compiles("int main() { char b[2]; return static_cast<int>(__builtin_dynamic_object_size(b, 0)); }"
                          UPDATER_HAS_DYNAMIC_OBJECT_SIZE)
if(UPDATER_HAS_DYNAMIC_OBJECT_SIZE AND NOT WIN32)
  set(fortify_level 3)
else()
  set(fortify_level 2)
endif()
if(NOT UPDATER_SANITIZE AND NOT UPDATER_FUZZ)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify_level}>")
endif()

if(WIN32)
  add_link_options(-Wl,--dynamicbase,--nxcompat,--high-entropy-va)
  return()
endif()

add_link_options(-Wl,-z,relro,-z,now)
foreach(flag IN ITEMS -fcf-protection -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "UPDATER_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
