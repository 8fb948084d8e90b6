# The update key that `make install` ships. A publisher names their own public key with
# -DRIDERIRUV_UPDATE_KEY=<file.pub>; it must be an Ed25519 public key (a private key or another
# kind is refused, so a signing key never lands in a package). Without it the installed folder
# carries the build's sample key, which only the demo's server signs with.
#
# Runs at configure time, and in script mode for its test:
#   cmake -DPUBLISHER_KEY=<file> -DKEY_OUT=<file> -DOPENSSL_PROGRAM=<openssl> -P PublisherKey.cmake
function(take_publisher_key key out)
  execute_process(COMMAND ${OPENSSL_PROGRAM} pkey -pubin -in ${key} -noout -text
                  RESULT_VARIABLE read OUTPUT_VARIABLE text ERROR_QUIET)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "${key} is not a public key in PEM (a private key is never shipped)")
  endif()
  if(NOT text MATCHES "^ED25519 Public-Key")
    message(FATAL_ERROR "${key} is not an Ed25519 public key")
  endif()
  get_filename_component(folder ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  configure_file(${key} ${out} COPYONLY)
  file(CHMOD ${out} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  take_publisher_key(${PUBLISHER_KEY} ${KEY_OUT})
  return()
endif()

set(RIDERIRUV_UPDATE_KEY "" CACHE FILEPATH "the publisher's Ed25519 public key that installed copies check updates with")
if(RIDERIRUV_UPDATE_KEY)
  set(INSTALLED_UPDATE_KEY ${CMAKE_BINARY_DIR}/update-key/publisher/update-key.pub)
  take_publisher_key(${RIDERIRUV_UPDATE_KEY} ${INSTALLED_UPDATE_KEY})
else()
  set(INSTALLED_UPDATE_KEY ${PROGRAM_DIR}/update-key.pub)
endif()
