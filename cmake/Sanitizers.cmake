if(TOLMIRA_SANITIZE)
  add_compile_options(-fsanitize=${TOLMIRA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLMIRA_SANITIZE})
endif()
