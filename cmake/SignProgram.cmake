# cmake -DOSSLSIGNCODE=... -DCERTIFICATE=... -DKEY=... -DPROGRAM=... -P SignProgram.cmake
# Signs PROGRAM in place, with a SHA-256 Authenticode signature. A program
# that cannot be signed is removed: no later step may take it unsigned, and
# the next build links and signs it again.
execute_process(COMMAND ${OSSLSIGNCODE} sign -certs ${CERTIFICATE} -key ${KEY} -h sha256
                        -in ${PROGRAM} -out ${PROGRAM}.signed
                RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${PROGRAM} ${PROGRAM}.signed)
  message(FATAL_ERROR "osslsigncode could not sign ${PROGRAM}, which is removed")
endif()
file(RENAME ${PROGRAM}.signed ${PROGRAM})
