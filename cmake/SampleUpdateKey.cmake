# The sample update key that the demo's update server signs its announcements with: made once
# per build folder (never kept in the sources), its public half beside the programs, where
# Refresher checks packages against it. A publisher ships their own public key there instead
# (docs/updater.md).
find_program(OPENSSL_PROGRAM openssl REQUIRED)
set(SAMPLE_UPDATE_KEY ${CMAKE_BINARY_DIR}/update-key/update-key.pem)
if(NOT EXISTS ${SAMPLE_UPDATE_KEY})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/update-key)
  file(CHMOD ${CMAKE_BINARY_DIR}/update-key DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(COMMAND ${OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out ${SAMPLE_UPDATE_KEY} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make the sample update key")
  endif()
  file(CHMOD ${SAMPLE_UPDATE_KEY} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
file(MAKE_DIRECTORY ${PROGRAM_DIR})
execute_process(COMMAND ${OPENSSL_PROGRAM} pkey -in ${SAMPLE_UPDATE_KEY} -pubout -out ${PROGRAM_DIR}/update-key.pub RESULT_VARIABLE exported)
if(NOT exported EQUAL 0)
  message(FATAL_ERROR "cannot export the sample update key's public half")
endif()
# Refresher trusts the key only where no other account can write: the modes are set here,
# whatever the umask.
file(CHMOD ${PROGRAM_DIR}/update-key.pub PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${PROGRAM_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
