# The nine plug-in libraries that Vexo.exe imports, in registration order. The
# three cloud plug-ins are compiled into the program instead.
set(VEXO_WINDOWS_PLUGIN_LIBRARIES
  network_status_plugin
  file_dialogs_plugin
  secret_store_plugin
  pdf_render_plugin
  permissions_plugin
  audio_recorder_plugin
  share_plugin
  sqlite_library_plugin
  browser_launch_plugin
)
