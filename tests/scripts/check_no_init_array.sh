#!/usr/bin/env bash
# Fails when an object file of the core carries load-time code (.init_array or
# .ctors). Usage: check_no_init_array.sh OBJDUMP OBJECT...
set -u
objdump=$1
shift
status=0
for obj in "$@"; do
  if "$objdump" -h "$obj" | grep -qE '\.(init_array|ctors)'; then
    echo "$obj has load-time code"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$# objects, none with load-time code"
exit $status
