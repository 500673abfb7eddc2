# TESSOVI_SANITIZE: a comma-separated list for -fsanitize (e.g. "address,undefined" or "thread").
set(TESSOVI_SANITIZE "" CACHE STRING "Sanitizers for every target")
if(TESSOVI_SANITIZE)
  add_compile_options(-fsanitize=${TESSOVI_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TESSOVI_SANITIZE})
endif()
