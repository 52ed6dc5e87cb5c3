# The services behind unattended access and the application shell: the
# settings store, running helper programs, property lists, whole-file writes
# and the window's lifecycle.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLMIRA_XCB_CORE REQUIRED IMPORTED_TARGET xcb)

# Property lists, file writes and the configuration folder, also used by the launchctl helper program.
add_library(tolmira_os_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_list.cpp
)
tolmira_warnings(tolmira_os_files)
target_include_directories(tolmira_os_files PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tolmira_os_files PUBLIC Qt6::Core)

target_sources(tolmira_os PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/json_user_defaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_process_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_window_lifecycle.cpp
)
target_link_libraries(tolmira_os PUBLIC tolmira_os_files nlohmann_json::nlohmann_json Qt6::Widgets PkgConfig::TOLMIRA_XCB_CORE)
