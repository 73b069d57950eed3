# Authenticode signing of the Windows program, on request: with
# -DUPDATER_SIGN_CERTIFICATE=<certificate> -DUPDATER_SIGN_KEY=<private key>
# (PEM or DER files, the key unencrypted), every link of a program given to
# updater_sign() is followed by osslsigncode, so that the build folder, the
# install and the zip only ever hold it signed.
set(UPDATER_SIGN_CERTIFICATE "" CACHE FILEPATH "Certificate (chain) that signs the Windows program; empty: unsigned")
set(UPDATER_SIGN_KEY "" CACHE FILEPATH "Private key of UPDATER_SIGN_CERTIFICATE")

function(updater_sign target)
  if(NOT UPDATER_SIGN_CERTIFICATE AND NOT UPDATER_SIGN_KEY)
    return()
  endif()
  if(NOT UPDATER_SIGN_CERTIFICATE OR NOT UPDATER_SIGN_KEY)
    message(FATAL_ERROR "Signing needs both UPDATER_SIGN_CERTIFICATE and UPDATER_SIGN_KEY")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "UPDATER_SIGN_CERTIFICATE signs the Windows build's program; the Linux build has no signature")
  endif()
  foreach(file IN ITEMS "${UPDATER_SIGN_CERTIFICATE}" "${UPDATER_SIGN_KEY}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "Signing: no such file: ${file}")
    endif()
  endforeach()
  find_program(UPDATER_OSSLSIGNCODE osslsigncode)
  if(NOT UPDATER_OSSLSIGNCODE)
    message(FATAL_ERROR "Signing needs osslsigncode (Debian: osslsigncode)")
  endif()
  get_filename_component(certificate "${UPDATER_SIGN_CERTIFICATE}" ABSOLUTE)
  get_filename_component(key "${UPDATER_SIGN_KEY}" ABSOLUTE)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${UPDATER_OSSLSIGNCODE} -DCERTIFICATE=${certificate} -DKEY=${key}
            -DPROGRAM=$<TARGET_FILE:${target}> -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SignProgram.cmake
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
