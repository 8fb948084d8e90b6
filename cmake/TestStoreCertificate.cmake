# The test authority that the demo's and the tests' store server is certified by: made once per
# build folder (never kept in the sources), with a server certificate for 127.0.0.1 and
# localhost. Its certificate goes beside the programs of the build as store-ca.pem, which the
# suite trusts besides the system's authorities; an installed copy never gets it
# (docs/store.md).
set(TEST_STORE_TLS_DIR ${CMAKE_BINARY_DIR}/store-ca)
set(TEST_STORE_CA ${TEST_STORE_TLS_DIR}/ca.pem)
set(TEST_STORE_SERVER_CERT ${TEST_STORE_TLS_DIR}/server.pem)
set(TEST_STORE_SERVER_KEY ${TEST_STORE_TLS_DIR}/server-key.pem)
if(NOT EXISTS ${TEST_STORE_SERVER_CERT})
  file(MAKE_DIRECTORY ${TEST_STORE_TLS_DIR})
  file(CHMOD ${TEST_STORE_TLS_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE ${TEST_STORE_TLS_DIR}/server.ext
       "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
  foreach(step
      "req;-x509;-newkey;ec;-pkeyopt;ec_paramgen_curve:prime256v1;-nodes;-keyout;${TEST_STORE_TLS_DIR}/ca-key.pem;-out;${TEST_STORE_CA};-days;3650;-subj;/CN=RiderIruv test store authority;-addext;basicConstraints=critical,CA:TRUE;-addext;keyUsage=critical,keyCertSign,cRLSign"
      "req;-newkey;ec;-pkeyopt;ec_paramgen_curve:prime256v1;-nodes;-keyout;${TEST_STORE_SERVER_KEY};-out;${TEST_STORE_TLS_DIR}/server.csr;-subj;/CN=127.0.0.1"
      "x509;-req;-in;${TEST_STORE_TLS_DIR}/server.csr;-CA;${TEST_STORE_CA};-CAkey;${TEST_STORE_TLS_DIR}/ca-key.pem;-CAcreateserial;-days;3650;-extfile;${TEST_STORE_TLS_DIR}/server.ext;-out;${TEST_STORE_SERVER_CERT}")
    execute_process(COMMAND ${OPENSSL_PROGRAM} ${step} RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0)
      file(REMOVE ${TEST_STORE_SERVER_CERT})
      message(FATAL_ERROR "cannot make the test store certificate (openssl ${step})")
    endif()
  endforeach()
endif()
configure_file(${TEST_STORE_CA} ${PROGRAM_DIR}/store-ca.pem COPYONLY)
file(CHMOD ${PROGRAM_DIR}/store-ca.pem PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
