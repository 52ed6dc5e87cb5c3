# Writes the bundle's desktop entry at install time, pointing at the program
# where it was installed. Run by `cmake --install` with BUNDLE (the install
# prefix) and OUTPUT (where to write, DESTDIR included).
function(desktop_exec_quoted path out)
  # Inside a quoted Exec argument: \ " ` $ are escaped with a backslash, and
  # the desktop-entry string escaping doubles every backslash again.
  string(REPLACE "\\" "\\\\\\\\" path "${path}")
  string(REPLACE "\"" "\\\\\"" path "${path}")
  string(REPLACE "`" "\\\\`" path "${path}")
  string(REPLACE "$" "\\\\$" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()

desktop_exec_quoted("${BUNDLE}/bin/tolmira-support" exec)
file(WRITE "${OUTPUT}"
"[Desktop Entry]
Type=Application
Version=1.0
Name=Tolmira Support
Comment=Let a technician see and control this computer
Exec=${exec}
Icon=${BUNDLE}/share/icons/hicolor/scalable/apps/com.tolmira.support.svg
Terminal=false
Categories=Network;RemoteAccess;
StartupNotify=true
")
