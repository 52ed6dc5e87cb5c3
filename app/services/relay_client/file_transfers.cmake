# File transfers in both directions, and the SHA-256 helper they share with the
# chat and files panel.
target_sources(tolmira_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_name_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/incoming_partial_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/incoming_transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outgoing_file_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outgoing_transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../sha256.cpp
)
