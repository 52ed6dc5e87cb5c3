# The relay client: enrollment, the relay WebSocket, dispatch, video pacing,
# input, clipboard and cursor messages. File transfers list their own sources.
target_sources(tolmira_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificate_trust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/enrollment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/enrollment_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_validation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_to_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ping_watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_enrollment_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_relay_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_client_factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unicode_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_relay_client.cpp
)
