# cmake -DCRYPTOR_CLI=<the command> -DHELP2MAN=<help2man> -DOUT=<cryptor.1>
#       -DINCLUDE=<include file> -P man.cmake
# The man page of the command, made by help2man from its --help and
# --version, with a COMMANDS section holding each command's own --help.
set(commands encrypt decrypt password md5 sha1 sha256 hmac crc32 tea-encrypt tea-decrypt)
set(text "[COMMANDS]\n")
foreach(command ${commands})
  execute_process(COMMAND ${CRYPTOR_CLI} ${command} --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CRYPTOR_CLI} ${command} --help failed")
  endif()
  # roff: a backslash is written \e; a line may not open with . or '.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${INCLUDE} "${text}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --source=libcryptor
                        "--name=the formats and digests of libcryptor from the shell"
                        --include=${INCLUDE} --output=${OUT} ${CRYPTOR_CLI}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${CRYPTOR_CLI}")
endif()
