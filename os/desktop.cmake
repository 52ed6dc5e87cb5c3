# Operating-system services that need no desktop: the serial work queue and
# the computer name. Part of tolmira_os.
target_sources(tolmira_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/thread_serial_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_computer_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mac_key_positions.cpp
)
find_package(Threads REQUIRED)
target_link_libraries(tolmira_os PUBLIC Threads::Threads)

# The X11 desktop: capture, JPEG, H.264, input, permissions, keep-awake, and
# the factory that makes them all. A separate library, so targets that do not
# touch the desktop do not link X11, x264 or D-Bus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLMIRA_X11 REQUIRED IMPORTED_TARGET
  xcb xcb-shm xcb-damage xcb-xfixes xcb-randr xcb-xtest)
pkg_check_modules(TOLMIRA_CODECS REQUIRED IMPORTED_TARGET libturbojpeg x264)
find_library(TOLMIRA_LIBYUV yuv REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core DBus)

add_library(tolmira_os_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_grabber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_event_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_capture_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_screen_capturer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xtest_input_poster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/turbojpeg_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x264_compression_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_main_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbus_keep_awake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_desktop_services.cpp
)
tolmira_warnings(tolmira_os_desktop)
target_link_libraries(tolmira_os_desktop PUBLIC tolmira_os Qt6::Core Qt6::DBus
  PRIVATE PkgConfig::TOLMIRA_X11 PkgConfig::TOLMIRA_CODECS ${TOLMIRA_LIBYUV})
