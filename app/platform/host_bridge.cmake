target_sources(tolmira_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/host_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_reply_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_capabilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/method_channel_host_bridge.cpp
)
